#pragma once
// The safety copy: before a data initialisation empties anything, the data
// set as it is goes into a backup file in the folder "safety" inside the data
// folder; a restore keeps the very files it replaces there, as a folder of
// data files. Either way a mistaken restore or initialisation can be undone
// with an ordinary restore of the copy (a backup file or such a folder). The
// copies kept are the newest ones, at most kKeptSafetyCopies of them and
// together within a size budget (the settings file's [safety] SizeBudgetMB,
// 2048 MB when it names none); the newest is always kept, whatever its size.
// The folder is the owner's alone: one that is a link or another account's
// is refused, and it is used through its handle from the check to the last
// rename.

#include "maintenance/unpack.h"

#include <QString>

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

// The safety copies left after pruning, and their bytes together.
struct KeptCopies {
    int count = 0;
    qint64 bytes = 0;
};

// For the user, e.g. "保留的 3 份安全副本共占 1.2 GB（上限 2 GB）".
QString keptCopiesText(const KeptCopies& kept, const SafetyLimits& limits);
// A size as the user reads it: "820 字节", "12 KB", "350 MB", "1.2 GB".
QString sizeText(qint64 bytes);

// What the copy is made before; part of its file name.
inline QString beforeRestore() { return QStringLiteral("恢复前"); }
inline QString beforeInitialisation() { return QStringLiteral("初始化前"); }

struct SafetyCopy {
    bool ok = false;  // made, or nothing to save
    QString path;     // the backup file; empty when the data folder held none of the files
    QString error;
    bool madeFolder = false;  // the safety folder was made for this copy
    KeptCopies kept;          // after pruning (with prune), the new copy included
    SafetyLimits limits;      // those the pruning kept to
};

// Backs up dataDir's data set as it is (damaged record files too) into
// safetyDir as "yyyyMMdd-HHmmss-<occasion>.wbak", then (with prune) removes
// the oldest such files beyond safetyLimitsFor(dataDir). Other files there
// are left alone. A progress function that throws FormatError cancels the
// copy.
SafetyCopy makeSafetyCopy(const QString& dataDir, const QString& safetyDir, const QString& occasion,
                          const Progress& progress = {}, bool prune = true);

// Keeps the folder name in parent (files a restore replaced, on the data
// folder's disk) as a new safety copy "yyyyMMdd-HHmmss-<occasion>" in
// safetyDir: renamed there in one step, or, when safetyDir is on another
// disk, copied there file by file and left where it was. parent's handle
// reaches the folder either way. Nothing is pruned.
SafetyCopy keepAsSafetyCopy(const Folder& parent, const QString& name, const QString& safetyDir,
                            const QString& occasion);
// Removes the safety copy at copy (a backup file or a folder), as when the
// step it was made for changed nothing after all.
void dropSafetyCopy(const QString& copy);

// Removes the oldest safety copies (by the date and time in their names)
// beyond the limits: newest first, a copy stays while the copies kept are
// fewer than limits.count and their sizes together stay within
// limits.budgetBytes; from the first one that does not, every older one goes.
// keep (when given) stays and is counted first, whatever the clock says; else
// the newest stays, whatever its size. Returns what is left.
KeptCopies pruneSafetyCopies(const QString& safetyDir, const QString& keep, const SafetyLimits& limits = {});

// The safety copies in safetyDir (backup files and folders), newest first.
QStringList safetyCopies(const QString& safetyDir);

}  // namespace maintenance
