#pragma once
// Environment and fake programs for the utilities tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

namespace utilitiestest {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// An executable shell script at path that appends its name and arguments to
// log when it runs.
inline bool writeFakeProgram(const QString& path, const QString& log) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("#!/bin/sh\necho \"$(/usr/bin/basename \"$0\") $*\" >> '" + log.toUtf8() + "'\n");
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The text of log once a started program has written it (waits up to 10 s).
inline QString waitForLog(const QString& log) {
    for (int i = 0; i < 500; ++i) {
        QFile f(log);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll();
            if (text.endsWith('\n')) return QString::fromUtf8(text).trimmed();
        }
        QThread::msleep(20);
    }
    return {};
}

}  // namespace utilitiestest
