// dorvane-backup: backups for cron and scripts, without the program's windows.
//
//   dorvane-backup create DATA_DIR FILE    back up DATA_DIR's data set into FILE
//   dorvane-backup verify FILE             check FILE the way a restore does
//   dorvane-backup restore FILE DATA_DIR   restore DATA_DIR from FILE, all or nothing
//
// Exit code 0 on success; 2 with a message on standard error otherwise.
// restore refuses while the program runs on DATA_DIR.
#include "maintenance/backup.h"
#include "maintenance/restore.h"
#include "maintenance/unpack.h"
#include "platform/core/command_line.h"
#include "platform/core/instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int kFailed = 2;

void say(std::FILE* to, const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), to);
    std::fflush(to);
}

int fail(const QString& text) {
    say(stderr, QStringLiteral("dorvane-backup: ") + text);
    return kFailed;
}

int usage() {
    return fail(
        QStringLiteral("usage: dorvane-backup create DATA_DIR FILE | verify FILE | restore FILE DATA_DIR"));
}

QString joined(const QStringList& names) { return names.join(QStringLiteral(", ")); }

int create(const QString& dataDir, const QString& file) {
    if (!QDir(dataDir).exists()) return fail(QStringLiteral("%1: no such folder").arg(dataDir));
    const maintenance::BackupResult r = maintenance::createBackup(dataDir, file);
    if (!r.ok) return fail(QStringLiteral("no backup made: %1").arg(r.error));
    say(stdout, QStringLiteral("%1: %2 files backed up").arg(file).arg(r.files.size()));
    if (!r.missing.isEmpty())
        say(stderr, QStringLiteral("dorvane-backup: not in %1, so not in the backup: %2")
                        .arg(dataDir, joined(r.missing)));
    return 0;
}

int verify(const QString& file) {
    const maintenance::VerifyResult r = maintenance::verifyBackup(file);
    if (!r.ok) return fail(QStringLiteral("%1: not a sound backup: %2").arg(file, r.error));
    say(stdout, QStringLiteral("%1: sound, %2 files: %3").arg(file).arg(r.files.size()).arg(joined(r.files)));
    return 0;
}

// Why the data folder's lock cannot be taken, in the words of what holds it.
QString lockRefusal(const platform::InstanceLock& lock, const QString& dataDir) {
    if (!lock.heldElsewhere())
        return QStringLiteral("%1: the data folder's lock %2 cannot be taken: %3")
            .arg(dataDir, lock.path(), lock.error());
    if (lock.holder() == QLatin1String("dorvane-backup"))
        return QStringLiteral("%1: another restore is running on this data folder; wait for it to end")
            .arg(dataDir);
    if (lock.holder() == QLatin1String("dorvane-import"))
        return QStringLiteral("%1: an import is running on this data folder; wait for it to end")
            .arg(dataDir);
    return QStringLiteral("%1: the program is running on this data folder; end it first").arg(dataDir);
}

int restore(const QString& file, const QString& dataDir) {
    // The program holds this lock while it runs on the folder. A restore
    // that is refused leaves neither the lock file nor the folder when it
    // made them.
    const bool dataExisted = QFileInfo::exists(dataDir);
    platform::InstanceLock lock(QStringLiteral(".dorvane"), dataDir);
    if (!lock.acquire()) return fail(lockRefusal(lock, dataDir));
    const maintenance::RestoreResult r = maintenance::restoreBackup(file, dataDir);
    if (!r.ok) {
        if (r.dataChanged)
            return fail(
                QStringLiteral("restore failed and the data folder could not be put back as it was: %1. "
                               "The replaced files are in %2; the safety copy is %3")
                    .arg(r.error, r.keptIn, r.safetyCopy));
        if (lock.madeFile()) lock.releaseAndRemove();
        if (!dataExisted) QDir().rmdir(dataDir);  // only when empty
        return fail(QStringLiteral("nothing restored, the data folder is unchanged: %1").arg(r.error));
    }
    say(stdout,
        QStringLiteral("%1: %2 files restored from %3").arg(dataDir).arg(r.restored.size()).arg(file));
    if (!r.safetyCopy.isEmpty())
        say(stdout, QStringLiteral("the data as it was before is in %1").arg(r.safetyCopy));
    if (!r.notInBackup.isEmpty())
        say(stderr, QStringLiteral("dorvane-backup: not in the backup, left as they were: %1")
                        .arg(joined(r.notInBackup)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::keepNewFilesPrivate();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.size() == 3 && args[0] == QLatin1String("create")) return create(args[1], args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("verify")) return verify(args[1]);
    if (args.size() == 3 && args[0] == QLatin1String("restore")) return restore(args[1], args[2]);
    return usage();
}
