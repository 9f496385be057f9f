#pragma once
// Record files of the data folder named by their full path, as a grid's
// SourceFile names them.

#include "program/program.h"

#include <QString>

namespace reports {

// True when path names a file directly in the program's data folder.
bool isDataFile(const app::Program& program, const QString& path);
// True when path and the data file `fileName` are the same file.
bool isDataFile(const app::Program& program, const QString& path, const char* fileName);

// The open table of the data file at path (opened first when needed). A file
// that does not exist gives a handle on no file (nothing to show). Throws
// StoreError for a path outside the data folder and TableUnavailable for a
// file that cannot be opened.
store::Table openDataFile(app::Program& program, const QString& path);

}  // namespace reports
