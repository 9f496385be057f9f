#pragma once
// What the store tests look at from outside the store: SQLite's own integrity
// check of a file, and a folder's files (bytes and modification times) before
// and after an operation.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <filesystem>
#include <map>

#include <sqlite3.h>

namespace storetest {

// "ok" for a sound file. openFlags: SQLITE_OPEN_READWRITE lets SQLite roll a
// hot journal back first, as the store would on its next open.
inline QString integrityCheck(const QString& path, int openFlags = SQLITE_OPEN_READONLY) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, openFlags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open");
    }
    sqlite3_stmt* stmt = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            result += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    } else {
        result = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

struct FileState {
    QByteArray bytes;
    std::filesystem::file_time_type modified;
    bool operator==(const FileState& o) const { return bytes == o.bytes && modified == o.modified; }
};

// Every file of the folder, hidden ones too, by name.
inline std::map<QString, FileState> snapshot(const QString& folder) {
    std::map<QString, FileState> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        out[name] = {f.readAll(), std::filesystem::last_write_time(QFile::encodeName(path).toStdString())};
    }
    return out;
}

}  // namespace storetest
