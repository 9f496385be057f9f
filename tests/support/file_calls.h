#pragma once
// The syncs and renames a test program makes, in order, for tests that check
// that a file is on disk before it takes its final name.
//
// Linking this file into a test program puts its own fsync, fdatasync,
// rename, renameat and renameat2 in place of the C library's (the program's
// definitions come first, for its shared libraries too). They do the same
// work and, while a FileCallLog is alive, note each call with the full paths
// involved.

#include <QString>

#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

struct FileCall {
    enum Kind { Sync, Rename };
    Kind kind = Sync;
    QString path;  // the file synced, or the name a rename took the file from
    QString to;    // the name a rename gave it
};

class FileCallLog {
public:
    FileCallLog();
    ~FileCallLog();
    FileCallLog(const FileCallLog&) = delete;
    FileCallLog& operator=(const FileCallLog&) = delete;

    std::vector<FileCall> calls() const;
};

// Success when a file was renamed to target and that file (under the name
// it had then) was synced after it was last renamed to the name it was
// renamed from, and before that rename.
::testing::AssertionResult syncedBeforeRenamedTo(const std::vector<FileCall>& calls, const QString& target);

}  // namespace testsupport
