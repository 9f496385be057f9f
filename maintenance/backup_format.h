#pragma once
// The backup file (".wbak"): the files of one backup in a single file, each
// compressed on its own, with checksums that let a reader prove the whole
// file is as it was written before anything is taken from it.
//
// Layout, integers little-endian:
//
//   header   magic       8 bytes   89 44 56 42 41 4B 0D 0A  ("\x89DVBAK\r\n")
//            version     u16       kFormatVersion
//            reserved    u16       0
//            count       u32       number of entries, at most kMaxEntries
//   count entries, each:
//            name size   u16       1 .. kMaxNameBytes
//            name        GBK text, the file's path under the folder that
//                        holds the staging folder, "\" separated: "bak\khb.edb"
//            length      u64       the file's size in bytes
//            blocks      the file's bytes as one zstd stream (one or more
//                        frames), cut into blocks: u32 size (1 ..
//                        kMaxBlockBytes) followed by that many bytes; a u32 0
//                        ends the entry
//            checksum    16 bytes  XXH3-128 of the file's bytes (canonical
//                        form, big-endian)
//   trailer  end mark    8 bytes   "DVBAKEND"
//            checksum    16 bytes  XXH3-128 of every byte of the file before it
//   nothing follows.
//
// The magic's first byte and its CR LF catch a file mangled as text. A
// reader refuses an entry whose content inflates beyond its length, and a
// total length beyond kMaxTotalBytes.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QIODevice;

namespace maintenance {

inline constexpr quint16 kFormatVersion = 1;
inline constexpr quint32 kMaxEntries = 4096;
inline constexpr int kMaxNameBytes = 1024;
inline constexpr quint32 kMaxBlockBytes = 4u << 20;
inline constexpr quint64 kMaxTotalBytes = quint64(1) << 40;  // 1 TiB
// The compression level of the backups the operator makes.
inline constexpr int kDefaultLevel = 3;

// Why a backup file cannot be written or read. The message is for the log
// and the command line; windows tell the operator their own texts.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Writes a backup file to out (open for writing), entry by entry. Every step
// throws FormatError when out fails or the entries do not add up.
class BackupWriter {
public:
    BackupWriter(QIODevice& out, int level = kDefaultLevel);
    ~BackupWriter();
    BackupWriter(const BackupWriter&) = delete;
    BackupWriter& operator=(const BackupWriter&) = delete;

    void begin(quint32 entryCount);
    // Starts an entry of length bytes; write() must then give exactly that many.
    void beginEntry(const QByteArray& name, quint64 length);
    void write(const char* data, qsizetype size);
    void endEntry();
    // After the last entry: the trailer.
    void finish();
    // Bytes written to out so far.
    quint64 written() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Reads a backup file from in (open for reading) and checks it on the way.
// Every step throws FormatError for a file that is not a backup of this
// format, damaged or cut short.
class BackupReader {
public:
    struct Entry {
        QByteArray name;   // GBK, as stored
        quint64 length = 0;
    };
    using Sink = std::function<void(const char* data, qsizetype size)>;

    explicit BackupReader(QIODevice& in);
    ~BackupReader();
    BackupReader(const BackupReader&) = delete;
    BackupReader& operator=(const BackupReader&) = delete;

    // Magic and version; returns the entry count.
    quint32 readHeader();
    // The next entry's name and length (then readContent() must follow).
    Entry nextEntry();
    // Inflates the entry's content and hands it to sink piece by piece; then
    // checks its length and checksum. Content is handed on before the
    // checksum is known: a caller keeps it apart until the whole file is
    // checked.
    void readContent(const Sink& sink);
    // The trailer: the whole file's checksum, and nothing after it.
    void finish();
    // Bytes read from in so far.
    quint64 consumed() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace maintenance
