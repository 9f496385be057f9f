/*
 * Replaces files in a data folder as one change, which a cut-off run leaves either finished or
 * undone. carryOut first checks that the journal reads back. It then writes the journal, moves the
 * old files into the staging folder's replaced subfolder and renames the new files in from
 * staging. Next it runs an optional database half marked with the change's id, rewrites the
 * journal as done, and lets finish make the kept files into a safety copy. settleDataFolder reads
 * a journal left behind and finishes or undoes that change. When the journal still says replacing,
 * it asks the database for the mark. The journal, the staging folder and the database mark
 * together hold the change's state between runs.
 */
#include "store/folder_change.h"

#include "platform/core/durable_file.h"
#include "platform/core/instance_lock.h"
#include "store/database_copy.h"
#include "store/record_store.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace store {

namespace {

using platform::Folder;

// parseJournal refuses any text whose first line differs from this.
constexpr char kFirstLine[] = "dorvane folder change 1";
// A journal is a few hundred bytes; this bounds what is read of one.
constexpr qint64 kMaxJournalBytes = 64 * 1024;
// These bound what a journal may name: at most 256 files, and at most 4096 bytes for each
// hex-coded text.
constexpr int kMaxFiles = 256;
constexpr int kMaxTextBytes = 4096;

// A file name of the data set: one plain part, no hidden file, nothing that
// could reach outside the data folder.
bool isPlainDataName(const QString& name) {
    // One name of at most 64 characters, beginning with a letter or digit, so it can never be ".",
    // "..", a hidden file or a path. The safety folder is excluded, so a change never replaces it.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    return re.match(name).hasMatch() && name != QLatin1String(kSafetyFolderName);
}

bool isStagingName(const QString& name) {
    // Only names of this shape are accepted from a journal, so undo and finish remove nothing but
    // such folders.
    static const QRegularExpression re(QStringLiteral("^\\.restore-[A-Za-z0-9]{12}$"));
    return re.match(name).hasMatch();
}

bool isSafetyCopyName(const QString& name) {
    // Free text is allowed, but no leading dot, control character or separator, so the copy stays
    // one entry inside the safety folder.
    if (name.isEmpty() || name.size() > 128 || name.startsWith(QLatin1Char('.'))) return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

bool isMarkId(const QString& id) {
    // Exactly the shape planChange makes: 16 random bytes as lower-case hex.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re.match(id).hasMatch();
}

// Hex keeps a name with spaces or non-ASCII characters inside one journal field.
QByteArray hexOf(const QString& text) { return text.toUtf8().toHex(); }

// Hex of UTF-8 text without control characters, within kMaxTextBytes.
std::optional<QString> textOfHex(const QByteArray& hex) {
    // Only lower-case hex of even length is accepted, which is what hexOf writes.
    if (hex.size() > 2 * kMaxTextBytes || hex.size() % 2 != 0) return std::nullopt;
    for (const char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(hex);
    const QString text = QString::fromUtf8(bytes);
    // The round trip refuses bytes that are not valid UTF-8, which fromUtf8 would otherwise
    // replace silently.
    if (text.toUtf8() != bytes) return std::nullopt;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return std::nullopt;
    return text;
}

QString kindWord(FolderChange::Kind kind) {
    return kind == FolderChange::Kind::Restore ? QStringLiteral("数据恢复") : QStringLiteral("数据初始化");
}

// Puts the files kept aside back at their names and takes the new ones
// out; then the staging folder and the journal go. False with *error, the
// journal left, when a file could not be put back.
bool undo(const Folder& data, const FolderChange& change, QString* error) {
    // The staging folder may be gone already. The old files then cannot be put back, but the
    // new-only files are still removed.
    const Folder staging = platform::openOwnFolder(data, change.staging, false);
    const Folder aside =
        staging.isOpen() ? platform::openOwnFolder(staging, QLatin1String(kReplacedFolder), false) : Folder();
    bool all = true;
    // Reverse order of the plan, so the last file touched is put back first.
    for (auto it = change.files.rbegin(); it != change.files.rend(); ++it) {
        QString e;
        // An old file is renamed back only when it is in aside. One that step 2 never reached, or
        // only linked, is still at its name.
        if (it->hadOld) {
            if (aside.isOpen() && platform::somethingAt(aside, it->name) &&
                !platform::renameAt(aside, it->name, data, it->name, &e)) {
                all = false;
                if (error) *error = e;
            }
        } else if (it->install && platform::isPlainFileAt(data, it->name) &&
                   !platform::removeTreeAt(data, it->name, &e)) {
            all = false;
            if (error) *error = e;
        }
    }
    if (!platform::syncFolder(data)) {
        all = false;
        if (error) *error = QStringLiteral("%1: cannot be put on disk").arg(data.path());
    }
    // On a failure the journal stays, so the next settlement tries again.
    if (!all) return false;
    platform::removeTreeAt(data, change.staging);
    platform::removeTreeAt(data, QLatin1String(kJournalFile));
    platform::syncFolder(data);
    return true;
}

// Copies the kept files into the safety copy folder when the safety folder
// is on another disk than the data folder.
bool copyKept(const Folder& aside, const Folder& safety, const QString& name, QString* error) {
    // On a failed copy the partial copy is removed, so a later try starts from nothing.
    const Folder to = platform::openOwnFolder(safety, name, true, error);
    if (!to.isOpen()) return false;
    for (const QString& f : platform::namesIn(aside)) {
        if (platform::isPlainFileAt(aside, f) && !platform::copyFileAt(aside, f, to, f, error)) {
            platform::removeTreeAt(safety, name);
            return false;
        }
    }
    return platform::syncFolder(to);
}

// The kept files become the safety copy, then the staging folder and the
// journal go. Whatever of it is done already is not done again. False when
// the safety copy could not be made (the kept files wait in the staging
// folder, the journal stays) or something could not be removed.
bool finish(const Folder& data, const FolderChange& change, QString* error) {
    const Folder staging = platform::openOwnFolder(data, change.staging, false);
    // Runs only while the replaced folder is still in staging. Once it has moved into the safety
    // folder, a repeated finish skips straight to the removals.
    if (staging.isOpen() && !change.safetyCopy.isEmpty() &&
        platform::isFolderAt(staging, QLatin1String(kReplacedFolder))) {
        const Folder safety = platform::openOwnFolder(data, QLatin1String(kSafetyFolderName), true, error);
        if (!safety.isOpen()) return false;
        // Both there: a copy to another disk was cut off; it is made again.
        if (platform::somethingAt(safety, change.safetyCopy) &&
            !platform::removeTreeAt(safety, change.safetyCopy, error))
            return false;
        const QByteArray from = QFile::encodeName(QLatin1String(kReplacedFolder));
        const QByteArray to = QFile::encodeName(change.safetyCopy);
        // Moving the whole folder in one step needs both folders on one file system; EXDEV means
        // they are not, and the files are copied instead.
        if (::renameat(staging.fd(), from.constData(), safety.fd(), to.constData()) == 0) {
            platform::durableStep(QStringLiteral("rename ") + safety.filePath(change.safetyCopy));
        } else if (errno == EXDEV) {
            const Folder aside =
                platform::openOwnFolder(staging, QLatin1String(kReplacedFolder), false, error);
            // The copied originals stay in staging until staging is removed below.
            if (!aside.isOpen() || !copyKept(aside, safety, change.safetyCopy, error)) return false;
        } else {
            if (error)
                *error = QStringLiteral("%1: cannot be moved to %2: %3")
                             .arg(staging.filePath(QLatin1String(kReplacedFolder)),
                                  safety.filePath(change.safetyCopy), platform::systemErrorText(errno));
            return false;
        }
        if (!platform::syncFolder(safety)) {
            if (error) *error = QStringLiteral("%1: cannot be put on disk").arg(safety.path());
            return false;
        }
        platform::syncFolder(staging);
    }
    // The journal is removed only after staging is gone, so a cut-off run still finds its journal.
    const bool removed = platform::removeTreeAt(data, change.staging, error) &&
                         platform::removeTreeAt(data, QLatin1String(kJournalFile), error);
    platform::syncFolder(data);
    // The mark goes last: while the journal is there, it may be what says
    // the change was made.
    if (removed && !change.database.isEmpty()) {
        try {
            removeDatabaseValues(change.database, databaseMarkKey(change.id));
        } catch (const std::exception&) {
            // A mark left behind names a change that is finished; it harms nothing.
        }
    }
    return removed;
}

enum class Mark { Absent, Present, Unknown };

// Unknown means the database could not be asked. Absent and Present mean the database half was not
// committed or was committed.
Mark markIn(const FolderChange& change, QString* error) {
    try {
        return readDatabaseValues(change.database, databaseMarkKey(change.id)).empty() ? Mark::Absent
                                                                                       : Mark::Present;
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return Mark::Unknown;
    }
}

// A journal being written is a new file beside it until it takes its name.
bool isJournalBeingWritten(const QString& name) {
    // A journal is written under its name with a leading dot and a trailing part after '-', and
    // only then renamed.
    return name.startsWith(QLatin1Char('.') + QLatin1String(kJournalFile) + QLatin1Char('-'));
}

bool isLeftOver(const QString& name) {
    return name.startsWith(QLatin1String(kStagingPrefix)) || isJournalBeingWritten(name);
}

// Removes staging folders and journals cut off while being written; returns
// how many staging folders went.
int removeLeftOvers(const Folder& data) {
    // Only the staging folders are counted. Half-written journals are removed without being
    // counted.
    int removed = 0;
    bool any = false;
    for (const QString& name : platform::namesIn(data)) {
        if (name.startsWith(QLatin1String(kStagingPrefix)) && platform::isFolderAt(data, name)) {
            if (platform::removeTreeAt(data, name)) ++removed;
            any = true;
        } else if (isJournalBeingWritten(name) && platform::isPlainFileAt(data, name)) {
            platform::removeTreeAt(data, name);
            any = true;
        }
    }
    if (any) platform::syncFolder(data);
    return removed;
}

}  // namespace

QByteArray safetyCopyMark(const QString& copyName) {
    // A fixed line and the copy's name in hex, left in the kept files so a safety copy can be told
    // apart from other folders.
    return QByteArray("dorvane safety copy\n") + hexOf(copyName) + '\n';
}

QString databaseMarkKey(const QString& id) { return QStringLiteral("journal/") + id; }

// One line per field in a fixed order, with "-" for an empty safety copy or database. Then one
// line per file, for example "file install old khb.edb" for a file replaced by a new one.
QByteArray journalText(const FolderChange& change) {
    QByteArray t = QByteArray(kFirstLine) + '\n';
    t += QByteArray("kind ") + (change.kind == FolderChange::Kind::Restore ? "restore" : "initialisation") +
         '\n';
    t += "id " + change.id.toLatin1() + '\n';
    t += "staging " + change.staging.toLatin1() + '\n';
    t += "safety " + (change.safetyCopy.isEmpty() ? QByteArray("-") : hexOf(change.safetyCopy)) + '\n';
    t += "database " + (change.database.isEmpty() ? QByteArray("-") : hexOf(change.database)) + '\n';
    t += QByteArray("state ") + (change.state == FolderChange::State::Done ? "done" : "replacing") + '\n';
    for (const FolderChange::File& f : change.files)
        t += QByteArray("file ") + (f.install ? "install " : "remove ") + (f.hadOld ? "old " : "new ") +
             f.name.toLatin1() + '\n';
    t += "end\n";
    return t;
}

std::optional<FolderChange> parseJournal(const QByteArray& bytes, QString* why) {
    const auto refuse = [why](const QString& reason) -> std::optional<FolderChange> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (bytes.size() > kMaxJournalBytes) return refuse(QStringLiteral("too long"));
    // A journal cut off while being written lacks the final newline or the "end" line, and is
    // refused.
    if (!bytes.endsWith('\n')) return refuse(QStringLiteral("cut off"));
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    // At least 8 lines: the first line, the six head lines and "end".
    if (lines.size() < 8 || lines.first() != kFirstLine) return refuse(QStringLiteral("not a journal"));
    if (lines.last() != "end") return refuse(QStringLiteral("cut off"));
    FolderChange c;
    const QList<QByteArray> head = {"kind", "id", "staging", "safety", "database", "state"};
    // The six head lines must come in this order, each a word, one space and a value.
    for (int i = 0; i < head.size(); ++i) {
        const QByteArray& line = lines[i + 1];
        const qsizetype space = line.indexOf(' ');
        if (space < 0 || line.left(space) != head[i])
            return refuse(
                QStringLiteral("line %1 is not \"%2\"").arg(i + 2).arg(QString::fromLatin1(head[i])));
        const QByteArray value = line.mid(space + 1);
        switch (i) {
            case 0:
                if (value == "restore")
                    c.kind = FolderChange::Kind::Restore;
                else if (value == "initialisation")
                    c.kind = FolderChange::Kind::Initialisation;
                else
                    return refuse(QStringLiteral("unknown kind"));
                break;
            case 1:
                c.id = QString::fromLatin1(value);
                if (!isMarkId(c.id)) return refuse(QStringLiteral("bad id"));
                break;
            case 2:
                c.staging = QString::fromLatin1(value);
                if (!isStagingName(c.staging)) return refuse(QStringLiteral("bad staging folder name"));
                break;
            case 3:
                if (value != "-") {
                    const std::optional<QString> name = textOfHex(value);
                    if (!name || !isSafetyCopyName(*name))
                        return refuse(QStringLiteral("bad safety copy name"));
                    c.safetyCopy = *name;
                }
                break;
            case 4:
                if (value != "-") {
                    const std::optional<QString> conninfo = textOfHex(value);
                    if (!conninfo || conninfo->isEmpty()) return refuse(QStringLiteral("bad database"));
                    c.database = *conninfo;
                }
                break;
            case 5:
                if (value == "replacing")
                    c.state = FolderChange::State::Replacing;
                else if (value == "done")
                    c.state = FolderChange::State::Done;
                else
                    return refuse(QStringLiteral("unknown state"));
                break;
        }
    }
    // Every line between the head and "end" must be a file line.
    for (qsizetype i = 7; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        if (parts.size() != 4 || parts[0] != "file" || (parts[1] != "install" && parts[1] != "remove") ||
            (parts[2] != "old" && parts[2] != "new"))
            return refuse(QStringLiteral("line %1 is no file").arg(i + 1));
        FolderChange::File f;
        f.install = parts[1] == "install";
        f.hadOld = parts[2] == "old";
        f.name = QString::fromLatin1(parts[3]);
        if (!isPlainDataName(f.name)) return refuse(QStringLiteral("line %1 names no data file").arg(i + 1));
        for (const FolderChange::File& other : c.files)
            if (other.name == f.name) return refuse(QStringLiteral("%1 is named twice").arg(f.name));
        c.files.push_back(f);
        // The test follows the push, so 256 files pass and a 257th refuses the journal.
        if (int(c.files.size()) > kMaxFiles) return refuse(QStringLiteral("too many files"));
    }
    return c;
}

FolderChange planChange(const Folder& data, FolderChange::Kind kind, const QString& staging,
                        const QString& safetyCopy, const QStringList& install, const QStringList& takeOut) {
    FolderChange c;
    c.kind = kind;
    c.staging = staging;
    c.safetyCopy = safetyCopy;
    // 16 random bytes become the 32 hex digits isMarkId expects.
    QByteArray id(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(id.data()), 4);
    c.id = QString::fromLatin1(id.toHex());
    // A file to take out is listed only when something is at its name. A file to install is always
    // listed, with whether it has an old one now.
    for (const QString& name : takeOut)
        if (platform::somethingAt(data, name)) c.files.push_back({name, true, false});
    for (const QString& name : install) c.files.push_back({name, platform::somethingAt(data, name), true});
    return c;
}

ChangeResult carryOut(const Folder& data, const FolderChange& planned,
                      const std::function<void()>& databaseHalf) {
    ChangeResult result;
    // Staging must exist already and hold the new files; only its replaced subfolder is created
    // here.
    const Folder staging = platform::openOwnFolder(data, planned.staging, false, &result.error);
    if (!staging.isOpen()) return result;
    const Folder aside =
        platform::openOwnFolder(staging, QLatin1String(kReplacedFolder), true, &result.error);
    if (!aside.isOpen()) return result;
    // A safety copy only when something is kept: an old file, or what the
    // caller put there (a database's tables as they were).
    FolderChange change = planned;
    // A caller may have put files into aside itself, so an empty plan of old files does not yet
    // mean nothing is kept.
    const bool keeps = !platform::namesIn(aside).isEmpty() ||
                       std::any_of(change.files.begin(), change.files.end(),
                                   [](const FolderChange::File& f) { return f.hadOld; });
    if (!keeps) change.safetyCopy.clear();
    QString why;
    // If the journal would not read back, nothing has been touched yet and the change stops here.
    if (!parseJournal(journalText(change), &why)) {
        result.error = QStringLiteral("the change cannot be journaled: %1").arg(why);
        return result;
    }
    if (!change.safetyCopy.isEmpty() &&
        !platform::writeFileAt(aside, QLatin1String(kSafetyCopyMark), safetyCopyMark(change.safetyCopy),
                               &result.error))
        return result;
    // 1. The journal, before the first file is touched.
    if (!platform::writeFileAt(data, QLatin1String(kJournalFile), journalText(change), &result.error))
        return result;
    // On any later failure the plan is undone. When undoing fails too, dataChanged tells the
    // caller the folder is not as before, and the journal stays for a settlement.
    const auto undone = [&](const QString& error) {
        result.error = error;
        QString e;
        if (!undo(data, change, &e)) {
            result.dataChanged = true;
            result.error += QStringLiteral("; putting back the replaced files failed: ") + e;
        }
        return result;
    };
    // 2. Every old file aside, on disk, before the first new one takes its
    // place. A second name keeps the old file at its name until the new one
    // takes it in one rename; where links cannot be made it is moved aside.
    QString error;
    for (const FolderChange::File& f : change.files) {
        if (!f.hadOld) continue;
        if (!platform::isPlainFileAt(data, f.name))
            return undone(QStringLiteral("%1: is not a file").arg(data.filePath(f.name)));
        // For an install, a link keeps the old file at its name until the rename below replaces
        // it. When the link fails, or for a removal, the file is moved aside.
        if ((!f.install || !platform::linkAt(data, f.name, aside, f.name)) &&
            !platform::renameAt(data, f.name, aside, f.name, &error))
            return undone(error);
    }
    // Both folders are synced before any new file takes a name, so a crash cannot lose an old
    // file.
    if (!platform::syncFolder(aside) || !platform::syncFolder(data))
        return undone(QStringLiteral("%1: cannot be put on disk: %2")
                          .arg(aside.path(), platform::systemErrorText(errno)));
    for (const FolderChange::File& f : change.files)
        if (f.install && !platform::renameAt(staging, f.name, data, f.name, &error)) return undone(error);
    if (!platform::syncFolder(data))
        return undone(QStringLiteral("%1: cannot be put on disk: %2")
                          .arg(data.path(), platform::systemErrorText(errno)));
    // 3. The database half, marked with the change's id. When its answer
    // is lost, the mark tells whether it was made.
    if (databaseHalf) {
        try {
            databaseHalf();
        } catch (const std::exception& e) {
            const QString failure = QString::fromUtf8(e.what());
            QString markError;
            // Absent: the database refused, so the files are undone. Unknown: the journal is left
            // saying replacing, and the next settlement asks again. Present: the half was
            // committed and its answer was lost.
            switch (markIn(change, &markError)) {
                case Mark::Absent:
                    return undone(failure);
                case Mark::Unknown:
                    result.error = failure +
                                   QStringLiteral("; whether the database took the change cannot be told: ") +
                                   markError;
                    result.dataChanged = true;
                    return result;
                case Mark::Present:
                    break;  // made after all
            }
        }
    }
    // 4. Made: the journal says so.
    FolderChange done = change;
    done.state = FolderChange::State::Done;
    // Without a database, a failed write still leaves room to undo. With one, the database is
    // changed, so the change goes on; the mark lets a settlement finish it.
    if (!platform::writeFileAt(data, QLatin1String(kJournalFile), journalText(done), &error) &&
        change.database.isEmpty())
        return undone(error);
    // 5. The kept files become the safety copy.
    result.ok = true;
    if (!change.safetyCopy.isEmpty()) result.safetyCopy = change.safetyCopy;
    if (!finish(data, change, &error)) {
        result.leftovers = true;
        result.error = error;
    }
    return result;
}

// The operator's sentence for a settlement. Blocked gives only its error, and Nothing gives only
// the sentence about removed staging folders, or nothing at all.
QString Settlement::line() const {
    QString text;
    switch (outcome) {
        case Outcome::Finished:
            text = QStringLiteral("上次被中断的%1已经完成").arg(kindWord(kind));
            if (!safetyCopy.isEmpty())
                text += QStringLiteral("，之前的数据保存在安全副本 %1 中").arg(safetyCopy);
            text += QStringLiteral("。");
            break;
        case Outcome::Undone:
            text = QStringLiteral("上次被中断的%1已经撤销，数据仍是%1之前的样子。").arg(kindWord(kind));
            break;
        case Outcome::Blocked:
            return error;
        case Outcome::Nothing:
            break;
    }
    if (stagingRemoved > 0)
        text += (text.isEmpty() ? QStringLiteral("清除了") : QStringLiteral("另清除了")) +
                QStringLiteral(" %1 个未完成的数据恢复留下的临时文件夹。").arg(stagingRemoved);
    return text;
}

Settlement settleDataFolder(const Folder& data) {
    Settlement s;
    if (platform::somethingAt(data, QLatin1String(kJournalFile))) {
        const QString shown = data.filePath(QLatin1String(kJournalFile));
        QByteArray bytes;
        QString why;
        std::optional<FolderChange> change;
        // A journal that is unreadable or refused blocks the folder and touches nothing, since it
        // is unknown which half was done.
        if (platform::readFileAt(data, QLatin1String(kJournalFile), kMaxJournalBytes, &bytes, &why))
            change = parseJournal(bytes, &why);
        if (!change) {
            s.outcome = Settlement::Outcome::Blocked;
            s.error = QStringLiteral(
                          "数据文件夹里记录未完成操作的文件 %1 无法读取（%2），"
                          "不知道上次的数据恢复或初始化进行到哪一步，请从安全副本或备份恢复数据。")
                          .arg(shown, why);
            return s;
        }
        s.kind = change->kind;
        bool made = change->state == FolderChange::State::Done;
        // Only a journal still saying replacing, for a change with a database, needs the mark to
        // tell whether the change was made.
        if (!made && !change->database.isEmpty()) {
            QString error;
            switch (markIn(*change, &error)) {
                case Mark::Present:
                    made = true;
                    break;
                case Mark::Absent:
                    break;
                case Mark::Unknown:
                    s.outcome = Settlement::Outcome::Blocked;
                    s.error = QStringLiteral(
                                  "上次的%1被中断了，共享数据库现在连不上，无法判断数据库里的那一半"
                                  "是否已完成；请在数据库可用后再打开（%2）。")
                                  .arg(kindWord(change->kind), error);
                    return s;
            }
        }
        QString error;
        // The journal decides the direction. A failure blocks the folder and leaves the journal
        // for the next try.
        if (made ? !finish(data, *change, &error) : !undo(data, *change, &error)) {
            s.outcome = Settlement::Outcome::Blocked;
            s.error = QStringLiteral("上次被中断的%1无法%2：%3")
                          .arg(kindWord(change->kind), made ? QStringLiteral("完成") : QStringLiteral("撤销"),
                               error);
            return s;
        }
        s.outcome = made ? Settlement::Outcome::Finished : Settlement::Outcome::Undone;
        if (made) s.safetyCopy = change->safetyCopy;
    }
    // Runs on every path that is not blocked, including one with no journal.
    s.stagingRemoved = removeLeftOvers(data);
    return s;
}

Settlement settleDataFolder(const QString& dataDir) {
    const Folder data = platform::openFolder(dataDir);
    if (!data.isOpen()) return {};
    const bool journal = platform::somethingAt(data, QLatin1String(kJournalFile));
    const QStringList names = platform::namesIn(data);
    const bool staging = std::any_of(names.begin(), names.end(), isLeftOver);
    // The lock is taken only when there is something to settle.
    if (!journal && !staging) return {};
    platform::InstanceLock lock(QStringLiteral(".dorvane"), dataDir);
    if (!lock.acquire()) {
        // Without a journal, staging folders under a lock held elsewhere belong to a restore that
        // is running, so they are left alone.
        if (!journal) return {};  // a restore under way there has its staging folder
        Settlement s;
        s.outcome = Settlement::Outcome::Blocked;
        s.error =
            lock.heldElsewhere()
                ? QStringLiteral(
                      "数据文件夹 %1 里的一次数据恢复或初始化还没有结束（%2 正在使用它），"
                      "请等它结束后再试。")
                      .arg(dataDir, lock.holder().isEmpty() ? QStringLiteral("另一个程序") : lock.holder())
                : QStringLiteral("数据文件夹 %1 里有一次中断的数据恢复或初始化，但无法取得它的锁 %2：%3")
                      .arg(dataDir, lock.path(), lock.error());
        return s;
    }
    const Settlement s = settleDataFolder(data);
    // The lock file is removed only when this call made it.
    if (lock.madeFile()) lock.releaseAndRemove();
    return s;
}

}  // namespace store
