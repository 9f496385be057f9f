#pragma once
// A data folder with every file of the data set: the record files filled
// (a customer with a photo, regions, an operator, a person in charge), the
// settings file with company information, and report templates and MIDI
// files with contents of their own. Helpers hash a folder to show that a
// step changed nothing, or changed exactly what it should, and build backup
// files byte by byte (damaged, foreign, hostile) for the refusal cases.

#include "maintenance/backup_format.h"
#include "maintenance/data_files.h"
#include "platform/core/ini_file.h"
#include "store/folder_change.h"
#include "tests/regions/region_data.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <zstd.h>
#define XXH_INLINE_ALL
#include <cstring>
#include <map>
#include <vector>

#include <xxhash.h>

namespace testsupport {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator g(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char(g.bounded(256));
    return b;
}

// The bytes of the files in a folder together (not those of folders in it).
inline qint64 bytesIn(const QString& folder) {
    qint64 total = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) total += f.size();
    return total;
}

// Every file under dir (relative path -> SHA-256), folders as "name/".
inline std::map<QString, QByteArray> folderHashes(const QString& dir) {
    std::map<QString, QByteArray> hashes;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (it.fileInfo().isDir())
            hashes[rel + QLatin1Char('/')] = QByteArray();
        else
            hashes[rel] = QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256);
    }
    return hashes;
}

// Plants a safety copy as the program makes one, of size bytes in all: a
// folder carrying the program's mark, and a data file beside it.
inline bool plantSafetyCopy(const QString& safetyDir, const QString& name, qint64 size) {
    const QString folder = QDir(safetyDir).filePath(name);
    const QByteArray mark = store::safetyCopyMark(name);
    return size >= mark.size() &&
           writeAll(folder + QLatin1Char('/') + QLatin1String(store::kSafetyCopyMark), mark) &&
           writeAll(folder + QStringLiteral("/khb.edb"), QByteArray(size - mark.size(), 'x'));
}

struct DataSet : RegionData {
    DataSet() {
        fillEveryTable();
        platform::IniFile ini(program.settingsFile());
        ini.write(QStringLiteral("jbxx"), QStringLiteral("gsmc"), QStringLiteral("东方贸易公司"));
        ini.write(QStringLiteral("jbxx"), QStringLiteral("gsdz"), QStringLiteral("某路1号"));
        ini.write(QStringLiteral("jbxx"), QStringLiteral("gsdh1"), QStringLiteral("0571-1234567"));
        ini.write(QStringLiteral("jbxx"), QStringLiteral("lxr"), QStringLiteral("王五"));
        quint32 seed = 1;
        for (const QString& f : maintenance::BackupFileList()) {
            ++seed;
            if (f.endsWith(QLatin1String(".grd")))
                writeAll(run.data(f), R"({"dorvaneGrid": 1, "title": ")" + f.toLatin1() + ' ' +
                                          randomBytes(3000, seed).toHex() +
                                          R"(", "columns": [{"width": 100}], "rows": [{}]})");
            else if (f.endsWith(QLatin1String(".mid")))
                writeAll(run.data(f), "MThd" + randomBytes(5000 + int(seed) * 100, seed));
        }
        program.closeAllTables();
    }
    std::map<QString, QByteArray> dataHashes() const { return folderHashes(run.dataDir()); }
    // The data set's files only.
    std::map<QString, QByteArray> dataSetHashes() const {
        std::map<QString, QByteArray> all = dataHashes(), set;
        for (const QString& f : maintenance::BackupFileList())
            if (all.count(f)) set[f] = all[f];
        return set;
    }
    QString path(const QString& name) const { return run.runDir() + QLatin1Char('/') + name; }
};

// Builds a backup file by hand, so that its parts can be anything: in the
// first format (as older versions of the program wrote it) unless version
// says otherwise.
class RawBackup {
public:
    struct Entry {
        QByteArray name;
        QByteArray content;
        qint64 declaredLength = -1;  // the content's size when negative
        bool rightChecksum = true;
        // Version 2: each block's content size as declared (the true size
        // when negative), and whether the blocks' checksums are right.
        qint64 declaredBlockContent = -1;
        bool rightBlockChecksums = true;
    };
    std::vector<Entry> entries;
    QByteArray magic = QByteArray(
        "\x89"
        "DVBAK\r\n",
        8);
    quint16 version = 1;
    // Version 2: the header's total (the declared lengths added up when negative).
    qint64 declaredTotal = -1;

    void add(const QByteArray& name, const QByteArray& content) { entries.push_back({name, content}); }
    // Every file of the data folder's data set, as a backup holds them.
    void addDataSet(const QString& dataDir) {
        for (const QString& f : maintenance::BackupFileList())
            if (QFile::exists(dataDir + f)) add(maintenance::entryNameOf(f), readAll(dataDir + f));
    }

    QByteArray bytes() const {
        QByteArray out = magic;
        le(out, version, 2);
        le(out, 0, 2);
        le(out, entries.size(), 4);
        if (version >= 2) {
            quint64 total = 0;
            for (const Entry& e : entries) total += lengthOf(e);
            le(out, declaredTotal < 0 ? total : quint64(declaredTotal), 8);
        }
        const QByteArray header = out;
        for (const Entry& e : entries) {
            le(out, quint64(e.name.size()), 2);
            out += e.name;
            le(out, lengthOf(e), 8);
            if (version >= 2) {
                for (qsizetype at = 0; at < e.content.size(); at += maintenance::kBlockContentBytes) {
                    const QByteArray piece = e.content.mid(at, maintenance::kBlockContentBytes);
                    const QByteArray z = compressed(piece);
                    le(out, quint64(z.size()), 4);
                    le(out,
                       e.declaredBlockContent < 0 ? quint64(piece.size()) : quint64(e.declaredBlockContent),
                       4);
                    XXH64_canonical_t c;
                    XXH64_canonicalFromHash(&c, XXH3_64bits(piece.constData(), std::size_t(piece.size())) ^
                                                    (e.rightBlockChecksums ? 0 : 1));
                    out += QByteArray(reinterpret_cast<const char*>(c.digest), 8);
                    out += z;
                }
            } else {
                const QByteArray z = compressed(e.content);
                le(out, quint64(z.size()), 4);
                out += z;
            }
            le(out, 0, 4);
            out += checksum(e.rightChecksum ? e.content : e.content + "x");
        }
        out += QByteArray("DVBAKEND");
        if (version >= 2)
            out += checksum(header + checksum(out.mid(header.size())));
        else
            out += checksum(out);
        return out;
    }

    static QByteArray checksum(const QByteArray& b) {
        XXH128_canonical_t c;
        XXH128_canonicalFromHash(&c, XXH3_128bits(b.constData(), std::size_t(b.size())));
        return QByteArray(reinterpret_cast<const char*>(c.digest), 16);
    }

private:
    static quint64 lengthOf(const Entry& e) {
        return e.declaredLength < 0 ? quint64(e.content.size()) : quint64(e.declaredLength);
    }
    static QByteArray compressed(const QByteArray& content) {
        QByteArray z(int(ZSTD_compressBound(std::size_t(content.size()))), Qt::Uninitialized);
        z.resize(int(ZSTD_compress(z.data(), std::size_t(z.size()), content.constData(),
                                   std::size_t(content.size()), 3)));
        return z;
    }
    static void le(QByteArray& out, quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
    }
};

}  // namespace testsupport
