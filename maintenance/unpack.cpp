#include "maintenance/unpack.h"

#include "maintenance/data_files.h"
#include "maintenance/file_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <set>

#include <sys/statvfs.h>
#include <unistd.h>

namespace maintenance {

namespace {

// Reads a backup file entry by entry; what happens to the header's facts
// and to each entry's content is the caller's. An entry longer than its file
// may be is refused before its content is read.
template <typename OnHeader, typename OnEntry>
void readEntries(const QString& path, const Progress& progress, OnHeader onHeader, OnEntry onEntry) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw FormatError(QStringLiteral("%1: cannot be opened: %2").arg(path, in.errorString()));
    const quint64 size = quint64(std::max<qint64>(in.size(), 1));
    BackupReader reader(in);
    const quint32 count = reader.readHeader();
    onHeader(reader);
    std::set<QString> seen;
    int lastPercent = -1;
    auto report = [&] {
        if (!progress) return;
        const int percent = int(100 * reader.consumed() / size);
        if (percent != lastPercent) progress(lastPercent = percent);
    };
    for (quint32 i = 0; i < count; ++i) {
        const BackupReader::Entry entry = reader.nextEntry();
        const EntryName name = checkEntryName(entry.name);
        if (name.kind == EntryName::Unsafe)
            throw FormatError(QStringLiteral("entry %1 has an unsafe name: %2").arg(i + 1).arg(name.reason));
        if (!seen.insert(name.relativePath.toLower()).second)
            throw FormatError(
                QStringLiteral("entry %1 repeats the name %2").arg(i + 1).arg(name.relativePath));
        if (name.kind == EntryName::DataFile && entry.length > maxDataFileBytes(name.dataFile))
            throw FormatError(QStringLiteral("%1 claims %2 bytes, more than the %3 it may have")
                                  .arg(name.dataFile)
                                  .arg(entry.length)
                                  .arg(maxDataFileBytes(name.dataFile)));
        onEntry(reader, entry, name, report);
    }
    reader.finish();
    if (progress) progress(100);
}

// Refuses bytes that would leave less than the margin free on the folder's
// disk.
void checkRoom(const Folder& folder, quint64 bytes, const QString& what) {
    struct statvfs disk {};
    if (::fstatvfs(folder.fd(), &disk) != 0) return;
    const quint64 available = quint64(disk.f_bavail) * quint64(disk.f_frsize);
    if (bytes > available || available - bytes < kDiskMarginBytes)
        throw FormatError(QStringLiteral("%1 needs %2 bytes, the disk has %3 free and keeps %4 of them free")
                              .arg(what)
                              .arg(bytes)
                              .arg(available)
                              .arg(kDiskMarginBytes));
}

bool isRecordFileOrCompanion(const QString& name) {
    for (const DataUnit& u : dataUnits())
        if (u.recordFile && (u.file == name || u.companion == name)) return true;
    return false;
}

}  // namespace

Unpacked unpackBackup(const QString& file, const Folder& folder, const Progress& progress) {
    Unpacked result;
    const auto onHeader = [&folder](const BackupReader& reader) {
        // The whole backup's room is known before anything is written.
        if (const std::optional<quint64> total = reader.declaredTotal())
            checkRoom(folder, *total, QStringLiteral("the backup"));
    };
    readEntries(
        file, progress, onHeader,
        [&](BackupReader& reader, const BackupReader::Entry& entry, const EntryName& name,
            const auto& report) {
            if (name.kind != EntryName::DataFile) {
                reader.readContent([&report](const char*, qsizetype) { report(); });
                result.others << name.relativePath;
                return;
            }
            checkRoom(folder, entry.length, name.relativePath);
            QString error;
            const int fd = createFileAt(folder, name.dataFile, &error);
            if (fd < 0) throw FormatError(error);
            const QString target = folder.filePath(name.dataFile);
            QFile out;
            // Unbuffered: every write reaches the file at once, and one that
            // fails says why (a full disk as such).
            if (!out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                throw FormatError(QStringLiteral("%1: cannot be written: %2").arg(target, out.errorString()));
            }
            qint64 written = 0;
            reader.readContent([&](const char* data, qsizetype size) {
                // A short write is tried again, so that what stopped it (a full
                // disk ...) is told.
                for (qsizetype done = 0; done < size;) {
                    const qint64 n = out.write(data + done, size - done);
                    if (n <= 0)
                        throw FormatError(
                            QStringLiteral("%1: cannot be written: %2").arg(target, out.errorString()));
                    done += n;
                }
                if ((written + size) / kWritebackBytes != written / kWritebackBytes) startWriteback(out);
                written += size;
                report();
            });
            if (!out.flush())
                throw FormatError(QStringLiteral("%1: cannot be written: %2").arg(target, out.errorString()));
            const QString path = folder.handlePath(name.dataFile);
            // What the check reads is what goes to disk; it runs while the
            // sync waits.
            if (isRecordFileOrCompanion(name.dataFile))
                result.integrityChecks.push_back(
                    std::async(std::launch::async, checkRecordFileIntegrity, path, name.dataFile));
            if (!syncFile(out))
                throw FormatError(QStringLiteral("%1: cannot be written: %2").arg(target, out.errorString()));
            out.close();
            result.files[name.dataFile] = path;
        });
    return result;
}

Unpacked copyDataFolder(const QString& sourceDir, const Folder& folder, const Progress& progress) {
    Unpacked result;
    QString error;
    const Folder source = openFolder(sourceDir, &error);
    if (!source.isOpen()) throw FormatError(error);
    // The data set's files found there, each opened (no link followed, no
    // waiting on a pipe), a plain file within its bound as its handle tells;
    // what is copied is what was checked, and no byte more.
    struct Opened {
        QString name;
        int fd = -1;
        qint64 size = 0;
    };
    std::vector<Opened> opened;
    struct CloseAll {
        std::vector<Opened>& files;
        ~CloseAll() {
            for (const Opened& o : files) ::close(o.fd);
        }
    } closeAll{opened};
    quint64 total = 0;
    for (const DataUnit& u : dataUnits()) {
        for (const QString& name : {u.file, u.recordFile ? u.companion : QString()}) {
            if (name.isEmpty() || !somethingAt(source, name)) continue;
            Opened o{name};
            o.fd = openPlainFileAt(source, name, &o.size, &error);
            if (o.fd < 0) throw FormatError(error);
            opened.push_back(o);
            if (quint64(o.size) > maxDataFileBytes(name))
                throw FormatError(QStringLiteral("%1 has %2 bytes, more than the %3 it may have")
                                      .arg(source.filePath(name))
                                      .arg(o.size)
                                      .arg(maxDataFileBytes(name)));
            total += quint64(o.size);
        }
    }
    checkRoom(folder, total, source.path());
    quint64 done = 0;
    int lastPercent = -1;
    const auto advance = [&](qint64 bytes) {
        done += quint64(bytes);
        if (!progress) return;
        const int percent = int(100 * done / std::max<quint64>(total, 1));
        if (percent != lastPercent) progress(lastPercent = percent);
    };
    for (const Opened& o : opened) {
        if (!platform::copyOpenFile(o.fd, o.size, source.filePath(o.name), folder, o.name, &error, advance))
            throw FormatError(error);
        const QString path = folder.handlePath(o.name);
        if (isRecordFileOrCompanion(o.name))
            result.integrityChecks.push_back(
                std::async(std::launch::async, checkRecordFileIntegrity, path, o.name));
        result.files[o.name] = path;
    }
    if (progress) progress(100);
    return result;
}

void checkUnpacked(Unpacked& unpacked) {
    // Every check has ended before this returns or throws, so that the
    // caller may remove the files.
    std::optional<FormatError> integrity;
    for (std::future<void>& check : unpacked.integrityChecks) {
        try {
            check.get();
        } catch (const FormatError& e) {
            if (!integrity) integrity = e;
        }
    }
    unpacked.integrityChecks.clear();
    if (unpacked.files.empty()) throw FormatError(QStringLiteral("the backup holds none of the data files"));
    for (const DataUnit& u : dataUnits()) {
        if (!u.recordFile) continue;
        const auto main = unpacked.files.find(u.file);
        const bool hasCompanion = unpacked.files.count(u.companion) > 0;
        if (main == unpacked.files.end()) {
            if (hasCompanion)
                throw FormatError(
                    QStringLiteral("%1 comes without its record file %2").arg(u.companion, u.file));
            continue;
        }
        checkRecordFile(main->second, u.file);
    }
    for (const DataUnit& u : dataUnits()) {
        const auto plain = unpacked.files.find(u.file);
        if (!u.recordFile && plain != unpacked.files.end()) checkPlainDataFile(plain->second, u.file);
    }
    if (integrity) throw *integrity;
}

QStringList readThrough(const QString& file, const Progress& progress) {
    QStringList files;
    readEntries(
        file, progress, [](const BackupReader&) {},
        [&](BackupReader& reader, const BackupReader::Entry&, const EntryName& name, const auto& report) {
            reader.readContent([&report](const char*, qsizetype) { report(); });
            if (name.kind == EntryName::DataFile) files << name.dataFile;
        });
    return files;
}

VerifyResult verifyBackup(const QString& file, const QString& scratchDir, const Progress& progress) {
    VerifyResult result;
    const QString base = scratchDir.isEmpty() ? QDir::tempPath() : scratchDir;
    QTemporaryDir scratch(base + QStringLiteral("/dorvane-verify-XXXXXX"));
    if (!scratch.isValid()) {
        result.error = QStringLiteral("%1: no temporary folder can be made there").arg(base);
        return result;
    }
    try {
        QString error;
        const Folder folder = openFolder(scratch.path(), &error);
        if (!folder.isOpen()) throw FormatError(error);
        Unpacked unpacked = unpackBackup(file, folder, progress);
        checkUnpacked(unpacked);
        for (const auto& [name, path] : unpacked.files) result.files << name;
        result.ok = true;
    } catch (const FormatError& e) {
        result.error = e.message();
    }
    removeTree(scratch.path());
    return result;
}

}  // namespace maintenance
