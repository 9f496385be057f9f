#pragma once
// The safety copy: before a restore or a data initialisation replaces or
// empties anything, the data set as it is goes into a backup file in the
// folder "safety" inside the data folder, so that a mistaken restore or
// initialisation can be undone with an ordinary restore. The newest
// kKeptSafetyCopies are kept. The folder is the owner's alone: one that is a
// link or another account's is refused, and it is used through its handle
// from the check to the last rename.

#include "maintenance/unpack.h"

#include <QString>

namespace maintenance {

inline constexpr int kKeptSafetyCopies = 5;

// What the copy is made before; part of its file name.
inline QString beforeRestore() { return QStringLiteral("恢复前"); }
inline QString beforeInitialisation() { return QStringLiteral("初始化前"); }

struct SafetyCopy {
    bool ok = false;  // made, or nothing to save
    QString path;     // the backup file; empty when the data folder held none of the files
    QString error;
    bool madeFolder = false;  // the safety folder was made for this copy
};

// Backs up dataDir's data set as it is (damaged record files too) into
// safetyDir as "yyyyMMdd-HHmmss-<occasion>.wbak", then (with prune) removes
// the oldest such files beyond kKeptSafetyCopies. Other files there are
// left alone. A progress function that throws FormatError cancels the copy.
SafetyCopy makeSafetyCopy(const QString& dataDir, const QString& safetyDir, const QString& occasion,
                          const Progress& progress = {}, bool prune = true);

// Removes the oldest safety copies beyond kKeptSafetyCopies (by the date and
// time in their names); keep stays, whatever the clock says.
void pruneSafetyCopies(const QString& safetyDir, const QString& keep);

// The safety copies in safetyDir, newest first.
QStringList safetyCopies(const QString& safetyDir);

}  // namespace maintenance
