// dorvane-backup: backups for cron and scripts, without the program's windows.
//
//   dorvane-backup create DATA_DIR FILE    back up DATA_DIR's data set into FILE
//   dorvane-backup verify FILE             check FILE the way a restore does
//   dorvane-backup restore FILE DATA_DIR   restore DATA_DIR from FILE, all or nothing
//
// Exit code 0 on success; 2 with a message on standard error otherwise.
// restore refuses while the program runs on DATA_DIR. --help and --version
// answer as every tool of the program does.
#include "maintenance/backup.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "maintenance/unpack.h"
#include "platform/core/command_line.h"
#include "platform/core/instance_lock.h"
#include "store/folder_change.h"
#include "store/tables.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFailed = 2;

constexpr std::string_view kUsage =
    "用法：dorvane-backup create 数据文件夹 备份文件\n"
    "      dorvane-backup verify 备份文件\n"
    "      dorvane-backup restore 备份文件或安全副本文件夹 数据文件夹\n"
    "\n"
    "不开程序窗口做备份和恢复，供定时任务和脚本使用。\n"
    "  create   把数据文件夹里的数据（记录文件、khda.ini、报表模板、音乐）备份成一个文件（.wbak）\n"
    "  verify   像恢复那样检查备份文件：格式、每个校验和、每个记录文件\n"
    "  restore  用备份文件恢复数据文件夹：整个备份检查无误才动数据，要么全部恢复，要么什么也不改；\n"
    "           被替换的数据文件原样留作安全副本（数据文件夹里 safety 文件夹中的一个文件夹，\n"
    "           用它恢复即可撤销这次恢复；保留最新的至多五份，合计不超过 khda.ini 里 [safety] 的\n"
    "           SizeBudgetMB 兆字节，没有写时为 2048）。\n"
    "           程序正在使用这个数据文件夹时拒绝恢复。\n"
    "\n"
    "成功时退出码为 0；失败时在标准错误上说明原因，退出码为 2。\n";

void say(std::FILE* to, const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), to);
    std::fflush(to);
}

int fail(const QString& text) {
    say(stderr, QStringLiteral("dorvane-backup: ") + text);
    return kFailed;
}

QString joined(const QStringList& names) { return names.join(QStringLiteral(", ")); }

// What a restore or an initialisation cut off in the data folder left is
// settled before its files are read; false when it cannot be now.
bool settled(const QString& dataDir) {
    const store::Settlement s = store::settleDataFolder(dataDir);
    if (!s.line().isEmpty()) say(stderr, QStringLiteral("dorvane-backup: ") + s.line());
    return !s.blocked();
}

int create(const QString& dataDir, const QString& file) {
    if (!QDir(dataDir).exists()) return fail(QStringLiteral("%1: no such folder").arg(dataDir));
    if (!settled(dataDir)) return kFailed;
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
    if (!r.settled.isEmpty()) say(stderr, QStringLiteral("dorvane-backup: ") + r.settled);
    if (!r.ok) {
        if (r.dataChanged)
            return fail(
                QStringLiteral("restore failed and the data folder could not be put back as it was: %1. "
                               "The replaced files are in %2; the next opening of the data folder finishes "
                               "or undoes the restore")
                    .arg(r.error, r.keptIn));
        if (lock.madeFile()) lock.releaseAndRemove();
        if (!dataExisted) QDir().rmdir(dataDir);  // only when empty
        return fail(QStringLiteral("nothing restored, the data folder is unchanged: %1").arg(r.error));
    }
    say(stdout,
        QStringLiteral("%1: %2 files restored from %3").arg(dataDir).arg(r.restored.size()).arg(file));
    if (!r.safetyCopy.isEmpty()) {
        say(stdout, QStringLiteral("the data as it was before is in %1").arg(r.safetyCopy));
        say(stdout,
            QStringLiteral("safety copies kept: %1, together %2 (budget %3, %5 in section [%4] of %6)")
                .arg(r.keptCopies.count)
                .arg(maintenance::sizeText(r.keptCopies.bytes),
                     maintenance::sizeText(r.safetyLimits.budgetBytes),
                     QLatin1String(maintenance::kSafetySection), QLatin1String(maintenance::kSafetyBudgetKey),
                     QLatin1String(store::kSettingsFile)));
    }
    if (!r.notInBackup.isEmpty())
        say(stderr, QStringLiteral("dorvane-backup: not in the backup, left as they were: %1")
                        .arg(joined(r.notInBackup)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::keepNewFilesPrivate();
    const platform::CommandLineTool tool("dorvane-backup", kUsage);
    const std::vector<std::string> given(argv + 1, argv + argc);
    if (const auto answered = tool.answerHelpOrVersion(given, stdout)) return *answered;
    if (const auto option = tool.unknownOption(given))
        return tool.refuse("未知的选项：" + platform::shownArgument(*option), stderr);
    QStringList args;
    bool afterDashes = false;
    for (const std::string& a : given) {
        if (a == "--" && !afterDashes)
            afterDashes = true;
        else
            args << QString::fromLocal8Bit(a.c_str());
    }
    if (args.isEmpty()) return tool.refuse("需要一个命令：create、verify 或 restore", stderr);
    const QString command = args.takeFirst();
    if (command == QLatin1String("create")) {
        if (args.size() != 2) return tool.refuse("create 需要数据文件夹和备份文件两个参数", stderr);
        return create(args[0], args[1]);
    }
    if (command == QLatin1String("verify")) {
        if (args.size() != 1) return tool.refuse("verify 需要一个备份文件", stderr);
        return verify(args[0]);
    }
    if (command == QLatin1String("restore")) {
        if (args.size() != 2) return tool.refuse("restore 需要备份文件和数据文件夹两个参数", stderr);
        return restore(args[0], args[1]);
    }
    return tool.refuse("未知的命令：" + platform::shownArgument(command.toStdString()) +
                           "（只有 create、verify 和 restore）",
                       stderr);
}
