#pragma once
// The safety copies: a restore or an initialisation keeps the very files it
// replaces in the folder "safety" inside the data folder, as a folder of data
// files "yyyyMMdd-HHmmss-<occasion>" (see store/folder_change.h). A mistaken
// restore or initialisation is undone with an ordinary restore of the copy.
// Copies that earlier versions made before an initialisation are backup
// files of the same names with ".wbak".
//
// The copies kept are the newest ones, at most kKeptSafetyCopies of them and
// together within a size budget (the settings file's [safety] SizeBudgetMB,
// 2048 MB when it names none); the newest is always kept, whatever its size.
// Only what this program made counts as a copy, and only that is ever
// removed: a folder that carries the program's mark naming it, or a backup
// file. Anything else there, whatever its name, is left as it is and counts
// for nothing.
//
// The safety folder is the owner's alone: one that is a link or another
// account's is refused. It is reached through the data folder's handle.

#include "maintenance/file_tools.h"

#include <QString>
#include <QStringList>

namespace maintenance {

inline constexpr int kKeptSafetyCopies = 5;

// The size budget's place in the data folder's settings file (khda.ini), in
// whole megabytes (MiB), and its value when the file names none or a value
// that is not a whole number of 0 or more.
inline constexpr char kSafetySection[] = "safety";
inline constexpr char kSafetyBudgetKey[] = "SizeBudgetMB";
inline constexpr qint64 kDefaultSafetyBudgetMB = 2048;

struct SafetyLimits {
    int count = kKeptSafetyCopies;
    qint64 budgetBytes = kDefaultSafetyBudgetMB << 20;
};

// The limits that hold for the data folder: its settings file's budget.
SafetyLimits safetyLimitsFor(const QString& dataDir);
SafetyLimits safetyLimitsIn(const Folder& data);

// The safety copies left after pruning, and their bytes together.
struct KeptCopies {
    int count = 0;
    qint64 bytes = 0;
};

// For the user, e.g. "保留的 3 份安全副本共占 1.2 GB（上限 2 GB）".
QString keptCopiesText(const KeptCopies& kept, const SafetyLimits& limits);
// A size as the user reads it: "820 B", "12 KB", "350 MB", "1.2 GB".
QString sizeText(qint64 bytes);

// What the copy is made before; part of its name.
inline QString beforeRestore() { return QStringLiteral("恢复前"); }
inline QString beforeInitialisation() { return QStringLiteral("初始化前"); }

// The data folder's safety folder, opened through its handle as the
// account's own (made when missing and make is set).
Folder openSafetyFolder(const Folder& data, bool make, QString* error = nullptr);
// A name for a copy made now ("20250102-030405-恢复前", or with a count when
// two are made in one second: "20250102-030405-2-恢复前"), not used yet in
// safety.
QString newSafetyCopyName(const Folder& safety, const QString& occasion);
// Whether name in safety is a safety copy this program made (see above).
bool isSafetyCopy(const Folder& safety, const QString& name);

// Removes the oldest safety copies (by the date and time in their names)
// beyond the limits: newest first, a copy stays while the copies kept are
// fewer than limits.count and their sizes together stay within
// limits.budgetBytes; from the first one that does not, every older one goes.
// keepName (when given) stays and is counted first, whatever the clock says;
// else the newest stays, whatever its size. Returns what is left.
KeptCopies pruneSafetyCopies(const Folder& safety, const QString& keepName, const SafetyLimits& limits);
// The same for the safety folder at safetyDir; keep is a copy's path.
KeptCopies pruneSafetyCopies(const QString& safetyDir, const QString& keep, const SafetyLimits& limits = {});

// The safety copies in safetyDir, newest first.
QStringList safetyCopies(const QString& safetyDir);

}  // namespace maintenance
