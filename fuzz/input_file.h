#pragma once
// For readers that take a path: the input written to a file of its own in
// the temporary folder, the same file for every input of one run, removed
// at the end of the run.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace fuzzing {

// The run's input file, removed when the run ends (a crash leaves it, with
// the input that crashed).
struct RunFile {
    QString path;
    ~RunFile() { ::unlink(QFile::encodeName(path).constData()); }
};

inline QString inputFile(const QByteArray& bytes, const char* suffix) {
    static const RunFile file{
        QDir::tempPath() +
        QStringLiteral("/dorvane-fuzz-%1%2").arg(::getpid()).arg(QString::fromLatin1(suffix))};
    const QString& path = file.path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) ::abort();
    return path;
}

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace fuzzing
