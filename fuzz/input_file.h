#pragma once
// For readers that take a path: the input written to a file of its own in
// the temporary folder, the same file for every input of one run.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace fuzzing {

inline QString inputFile(const QByteArray& bytes, const char* suffix) {
    static const QString path =
        QDir::tempPath() +
        QStringLiteral("/dorvane-fuzz-%1%2").arg(::getpid()).arg(QString::fromLatin1(suffix));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) ::abort();
    return path;
}

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace fuzzing
