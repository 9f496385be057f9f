#pragma once
// Stopping a long operation at each of its durable steps in turn, as a kill
// or a power cut would, and reading what it left in a data folder.
//
// The operation runs in a child process with the durable step hook set: at
// step `at` the child ends at once (_exit), leaving the disk exactly as that
// step left it. The caller then opens the data folder as the program does
// and checks that it holds the old set or the new set, whole.

#include "maintenance/data_files.h"
#include "platform/core/folder.h"
#include "store/folder_change.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// How the child ended.
enum class Stop {
    AtStep,    // at the step asked for
    Finished,  // the operation ended before it got there
    Failed,    // the child crashed or the operation threw
};

inline constexpr int kStoppedAtStep = 77;

// Runs op in a child stopped right after durable step `at` (from 1). step
// (when given) learns which step that was.
inline Stop runStoppedAt(int at, const std::function<void()>& op, QString* step = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0) return Stop::Failed;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int n = 0;
        platform::setDurableStepHook([&](const QString& what) {
            if (++n != at) return;
            const QByteArray text = what.toUtf8();
            (void)!::write(fds[1], text.constData(), std::size_t(text.size()));
            ::_exit(kStoppedAtStep);
        });
        try {
            op();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray said;
    char buffer[512];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (step) *step = QString::fromUtf8(said);
    if (!WIFEXITED(status)) return Stop::Failed;
    if (WEXITSTATUS(status) == kStoppedAtStep) return Stop::AtStep;
    return WEXITSTATUS(status) == 0 ? Stop::Finished : Stop::Failed;
}

// Every file under dir (relative path -> SHA-256), but the lock file and
// what is in the safety folder; folders as "name/".
inline std::map<QString, QByteArray> dataState(const QString& dir) {
    std::map<QString, QByteArray> state;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (rel == QLatin1String(".dorvane.lock") || rel == QLatin1String(store::kSafetyFolderName) ||
            rel.startsWith(QLatin1String(store::kSafetyFolderName) + QLatin1Char('/')))
            continue;
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            state[rel + QLatin1Char('/')] = QByteArray();
        } else {
            QFile f(path);
            state[rel] = f.open(QIODevice::ReadOnly)
                             ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                             : QByteArray("unreadable");
        }
    }
    return state;
}

// Copies the tree at from into to (made), files and folders only.
inline bool copyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

}  // namespace testsupport
