#pragma once
// Runs one of the program's command-line tools to its end and keeps what it
// said: the exit code (-1 when it did not end normally in time) and its
// standard output and error as text.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline CliRun runCli(const QString& program, const QStringList& args, int timeoutMs = 120'000) {
    QProcess p;
    p.start(program, args);
    CliRun r;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace testsupport
