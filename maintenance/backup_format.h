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
//            total       u64       the entries' lengths added up, at most
//                                  kMaxTotalBytes
//   count entries, each:
//            name size   u16       1 .. kMaxNameBytes
//            name        GBK text, the file's path under the folder that
//                        holds the staging folder, "\" separated: "bak\khb.edb"
//            length      u64       the file's size in bytes
//            blocks      the file's bytes cut into pieces of
//                        kBlockContentBytes (the last one shorter), each
//                        compressed on its own as one zstd frame:
//                          u32 size     of the compressed bytes, 1 .. kMaxBlockBytes2
//                          u32 content  bytes the block inflates to, 1 .. kBlockContentBytes
//                          8 bytes      XXH3-64 of those bytes (canonical form, big-endian)
//                          the compressed bytes
//                        a u32 0 ends the entry (an empty file has no block)
//            checksum    16 bytes  XXH3-128 of the file's bytes (canonical
//                        form, big-endian)
//   trailer  end mark    8 bytes   "DVBAKEND"
//            checksum    16 bytes  XXH3-128 of the header's 24 bytes followed
//                        by the XXH3-128 (canonical form) of every byte
//                        between the header and this checksum
//   nothing follows.
//
// The writer learns the total only at the end (files may change size
// between the plan and their locks) and puts it into the header then; the
// file checksum is made so that this needs no second reading.
//
// The magic's first byte and its CR LF catch a file mangled as text. A
// reader knows before it inflates a block how much it gives and checks it
// against its checksum at once, so damaged or hostile content stops at the
// first block that is wrong, never after inflating a whole entry; an entry
// that would grow beyond its length, and lengths beyond kMaxTotalBytes or
// the header's total, are refused before their content is read.
//
// Version 1, which the program wrote before, is still read: its header has
// no total, and an entry's blocks are one zstd stream (one or more frames)
// cut into pieces of u32 size (1 .. kMaxBlockBytes) and bytes, without
// content sizes or checksums of their own; the entry's checksum after the
// end mark is all that is checked, when the whole entry is inflated; the
// file's checksum is XXH3-128 of every byte before it.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QIODevice;

namespace maintenance {

inline constexpr quint16 kFormatVersion = 2;
// The oldest version still read.
inline constexpr quint16 kFirstFormatVersion = 1;
inline constexpr quint32 kMaxEntries = 4096;
inline constexpr int kMaxNameBytes = 1024;
// Version 1: the compressed bytes of one block.
inline constexpr quint32 kMaxBlockBytes = 4u << 20;
// Version 2: what one block holds, and the most its compressed bytes may
// take (what zstd may need for content that does not compress, with room).
inline constexpr quint32 kBlockContentBytes = 4u << 20;
inline constexpr quint32 kMaxBlockBytes2 = kBlockContentBytes + (64u << 10);
// Far beyond any data set the program keeps (100,000 customers with photos
// take about 2 GB), and a bound on what a reader may be asked to inflate.
inline constexpr quint64 kMaxTotalBytes = quint64(32) << 30;  // 32 GiB
// The compression level of the backups the operator makes.
inline constexpr int kDefaultLevel = 3;
// The level of a safety copy, made while the operator waits for a restore
// or an initialisation: one of zstd's fast levels, which spends a third
// less time on photos that do not compress and still halves text.
inline constexpr int kSafetyCopyLevel = -3;

// Why a backup file cannot be written or read. The message is for the log
// and the command line; windows tell the operator their own texts.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Writes a backup file to out (open for writing and able to seek: the
// header's total is written last), entry by entry. Every step throws
// FormatError when out fails or the entries do not add up. Blocks are
// compressed in worker threads while the caller reads on.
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
        QByteArray name;  // GBK, as stored
        quint64 length = 0;
    };
    using Sink = std::function<void(const char* data, qsizetype size)>;

    explicit BackupReader(QIODevice& in);
    ~BackupReader();
    BackupReader(const BackupReader&) = delete;
    BackupReader& operator=(const BackupReader&) = delete;

    // Magic and version; returns the entry count.
    quint32 readHeader();
    // The version the header gave.
    quint16 version() const;
    // The entries' lengths added up, as the header gives them; nothing for
    // a version that does not tell.
    std::optional<quint64> declaredTotal() const;
    // The next entry's name and length (then readContent() must follow).
    Entry nextEntry();
    // Inflates the entry's content and hands it to sink piece by piece; then
    // checks its length and checksum. Each piece's own checksum is checked
    // before it is handed on (version 2), but the entry's and the file's
    // only at the end: a caller keeps the content apart until the whole file
    // is checked.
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
