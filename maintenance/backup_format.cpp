#include "maintenance/backup_format.h"

#include <QIODevice>
#include <QThread>

#include <zstd.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace maintenance {

namespace {

constexpr char kMagic[8] = {'\x89', 'D', 'V', 'B', 'A', 'K', '\r', '\n'};
constexpr char kEndMark[8] = {'D', 'V', 'B', 'A', 'K', 'E', 'N', 'D'};
constexpr int kChecksumBytes = 16;
// Decompressed bytes handed on at a time, and the compressed bytes gathered
// into one block.
constexpr std::size_t kPieceBytes = 1u << 20;
// Windows beyond this (a level the writer never uses) are refused, so a
// hostile frame cannot make the reader reserve a large window.
constexpr int kMaxWindowLog = 25;

using Checksum = std::array<char, kChecksumBytes>;

void putLe(char* p, quint64 v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = char((v >> (8 * i)) & 0xff);
}

quint64 getLe(const char* p, int bytes) {
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i) v |= quint64(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// A running XXH3-128.
class Hash {
public:
    Hash() : state_(XXH3_createState()) {
        if (!state_) throw std::bad_alloc();
        reset();
    }
    ~Hash() { XXH3_freeState(state_); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    void reset() { XXH3_128bits_reset(state_); }
    void add(const char* data, std::size_t size) { XXH3_128bits_update(state_, data, size); }
    Checksum digest() const {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_));
        Checksum c;
        std::memcpy(c.data(), canonical.digest, c.size());
        return c;
    }

private:
    XXH3_state_t* state_;
};

QString zstdError(std::size_t code) { return QString::fromLatin1(ZSTD_getErrorName(code)); }

}  // namespace

// --- Writer -----------------------------------------------------------------

struct BackupWriter::State {
    QIODevice& out;
    ZSTD_CCtx* cctx = nullptr;
    Hash fileHash;
    Hash contentHash;
    std::vector<char> block;       // compressed bytes waiting to go out
    std::size_t blockUsed = 0;
    quint32 entries = 0;
    quint32 entriesWritten = 0;
    bool begun = false;
    bool inEntry = false;
    bool finished = false;
    quint64 remaining = 0;         // content bytes the entry still expects
    quint64 written = 0;

    explicit State(QIODevice& o) : out(o), block(kPieceBytes) {}

    void put(const char* data, qint64 size) {
        if (size == 0) return;
        if (out.write(data, size) != size)
            throw FormatError(QStringLiteral("cannot write the backup file: %1").arg(out.errorString()));
        fileHash.add(data, std::size_t(size));
        written += quint64(size);
    }
    void flushBlock() {
        if (blockUsed == 0) return;
        char size[4];
        putLe(size, blockUsed, 4);
        put(size, 4);
        put(block.data(), qint64(blockUsed));
        blockUsed = 0;
    }
    // Feeds input through the compressor; returns what ZSTD_compressStream2 returned last.
    std::size_t compress(const char* data, std::size_t size, ZSTD_EndDirective mode) {
        ZSTD_inBuffer in{data, size, 0};
        std::size_t left = 0;
        do {
            ZSTD_outBuffer outBuf{block.data() + blockUsed, block.size() - blockUsed, 0};
            left = ZSTD_compressStream2(cctx, &outBuf, &in, mode);
            if (ZSTD_isError(left)) throw FormatError(QStringLiteral("compression failed: %1").arg(zstdError(left)));
            blockUsed += outBuf.pos;
            if (blockUsed == block.size()) flushBlock();
        } while (in.pos < in.size || (mode == ZSTD_e_end && left != 0));
        return left;
    }
};

BackupWriter::BackupWriter(QIODevice& out, int level) : s_(std::make_unique<State>(out)) {
    s_->cctx = ZSTD_createCCtx();
    if (!s_->cctx) throw std::bad_alloc();
    ZSTD_CCtx_setParameter(s_->cctx, ZSTD_c_compressionLevel, level);
    // Compression runs in worker threads while this one reads and writes;
    // a library built without them compresses here, with the same result.
    ZSTD_CCtx_setParameter(s_->cctx, ZSTD_c_nbWorkers, std::clamp(QThread::idealThreadCount(), 1, 4));
    // The entry has its own checksum; zstd's would only repeat it.
    ZSTD_CCtx_setParameter(s_->cctx, ZSTD_c_checksumFlag, 0);
}

BackupWriter::~BackupWriter() { ZSTD_freeCCtx(s_->cctx); }

quint64 BackupWriter::written() const { return s_->written; }

void BackupWriter::begin(quint32 entryCount) {
    if (s_->begun) throw FormatError(QStringLiteral("the backup file was begun twice"));
    if (entryCount > kMaxEntries) throw FormatError(QStringLiteral("too many entries"));
    s_->begun = true;
    s_->entries = entryCount;
    char head[16];
    std::memcpy(head, kMagic, 8);
    putLe(head + 8, kFormatVersion, 2);
    putLe(head + 10, 0, 2);
    putLe(head + 12, entryCount, 4);
    s_->put(head, sizeof head);
}

void BackupWriter::beginEntry(const QByteArray& name, quint64 length) {
    if (!s_->begun || s_->inEntry || s_->finished || s_->entriesWritten == s_->entries)
        throw FormatError(QStringLiteral("an entry out of place"));
    if (name.isEmpty() || name.size() > kMaxNameBytes)
        throw FormatError(QStringLiteral("an entry name of %1 bytes").arg(name.size()));
    char size[2];
    putLe(size, quint64(name.size()), 2);
    s_->put(size, 2);
    s_->put(name.constData(), name.size());
    char len[8];
    putLe(len, length, 8);
    s_->put(len, 8);
    ZSTD_CCtx_reset(s_->cctx, ZSTD_reset_session_only);
    ZSTD_CCtx_setPledgedSrcSize(s_->cctx, length);
    s_->contentHash.reset();
    s_->remaining = length;
    s_->inEntry = true;
}

void BackupWriter::write(const char* data, qsizetype size) {
    if (!s_->inEntry) throw FormatError(QStringLiteral("content outside an entry"));
    if (quint64(size) > s_->remaining) throw FormatError(QStringLiteral("the file grew while it was read"));
    s_->remaining -= quint64(size);
    s_->contentHash.add(data, std::size_t(size));
    s_->compress(data, std::size_t(size), ZSTD_e_continue);
}

void BackupWriter::endEntry() {
    if (!s_->inEntry) throw FormatError(QStringLiteral("no entry to end"));
    if (s_->remaining != 0) throw FormatError(QStringLiteral("the file shrank while it was read"));
    s_->compress(nullptr, 0, ZSTD_e_end);
    s_->flushBlock();
    const char end[4] = {0, 0, 0, 0};
    s_->put(end, 4);
    const Checksum c = s_->contentHash.digest();
    s_->put(c.data(), c.size());
    s_->inEntry = false;
    ++s_->entriesWritten;
}

void BackupWriter::finish() {
    if (!s_->begun || s_->inEntry || s_->finished || s_->entriesWritten != s_->entries)
        throw FormatError(QStringLiteral("the backup file ended before its last entry"));
    s_->put(kEndMark, 8);
    const Checksum c = s_->fileHash.digest();
    if (s_->out.write(c.data(), c.size()) != qint64(c.size()))
        throw FormatError(QStringLiteral("cannot write the backup file: %1").arg(s_->out.errorString()));
    s_->written += c.size();
    s_->finished = true;
}

// --- Reader -----------------------------------------------------------------

struct BackupReader::State {
    QIODevice& in;
    ZSTD_DCtx* dctx = nullptr;
    Hash fileHash;
    Hash contentHash;
    std::vector<char> input;
    std::vector<char> output;
    quint32 entries = 0;
    quint32 entriesRead = 0;
    quint64 total = 0;        // declared content bytes so far
    quint64 consumed = 0;
    bool header = false;
    bool entryOpen = false;   // nextEntry() given, readContent() not yet
    quint64 length = 0;

    explicit State(QIODevice& i) : in(i), output(kPieceBytes) {}

    void read(char* data, qint64 size, bool hashed = true) {
        qint64 got = 0;
        while (got < size) {
            const qint64 n = in.read(data + got, size - got);
            if (n < 0) throw FormatError(QStringLiteral("cannot read the backup file: %1").arg(in.errorString()));
            if (n == 0) throw FormatError(QStringLiteral("the backup file ends too early"));
            got += n;
        }
        if (hashed) fileHash.add(data, std::size_t(size));
        consumed += quint64(size);
    }
    quint64 readLe(int bytes) {
        char b[8];
        read(b, bytes);
        return getLe(b, bytes);
    }
};

BackupReader::BackupReader(QIODevice& in) : s_(std::make_unique<State>(in)) {
    s_->dctx = ZSTD_createDCtx();
    if (!s_->dctx) throw std::bad_alloc();
    ZSTD_DCtx_setParameter(s_->dctx, ZSTD_d_windowLogMax, kMaxWindowLog);
}

BackupReader::~BackupReader() { ZSTD_freeDCtx(s_->dctx); }

quint64 BackupReader::consumed() const { return s_->consumed; }

quint32 BackupReader::readHeader() {
    if (s_->header) throw FormatError(QStringLiteral("the header was read twice"));
    char magic[8];
    s_->read(magic, 8);
    if (std::memcmp(magic, kMagic, 8) != 0) throw FormatError(QStringLiteral("not a backup file"));
    const quint64 version = s_->readLe(2);
    if (version != kFormatVersion)
        throw FormatError(QStringLiteral("a backup file of an unknown format version %1").arg(version));
    if (s_->readLe(2) != 0) throw FormatError(QStringLiteral("a backup file of an unknown kind"));
    s_->entries = quint32(s_->readLe(4));
    if (s_->entries > kMaxEntries) throw FormatError(QStringLiteral("too many entries (%1)").arg(s_->entries));
    s_->header = true;
    return s_->entries;
}

BackupReader::Entry BackupReader::nextEntry() {
    if (!s_->header || s_->entryOpen || s_->entriesRead == s_->entries)
        throw FormatError(QStringLiteral("no further entry"));
    Entry e;
    const int nameSize = int(s_->readLe(2));
    if (nameSize == 0 || nameSize > kMaxNameBytes)
        throw FormatError(QStringLiteral("an entry name of %1 bytes").arg(nameSize));
    e.name.resize(nameSize);
    s_->read(e.name.data(), nameSize);
    e.length = s_->readLe(8);
    if (e.length > kMaxTotalBytes || s_->total + e.length > kMaxTotalBytes)
        throw FormatError(QStringLiteral("the entries claim more than %1 bytes").arg(kMaxTotalBytes));
    s_->total += e.length;
    s_->length = e.length;
    s_->entryOpen = true;
    return e;
}

void BackupReader::readContent(const Sink& sink) {
    if (!s_->entryOpen) throw FormatError(QStringLiteral("no entry to read"));
    s_->entryOpen = false;
    ZSTD_DCtx_reset(s_->dctx, ZSTD_reset_session_only);
    s_->contentHash.reset();
    quint64 produced = 0;
    bool frameEnded = false;   // the stream so far ends at the end of a frame
    bool anyBlock = false;
    for (;;) {
        const quint64 size = s_->readLe(4);
        if (size == 0) break;
        if (size > kMaxBlockBytes) throw FormatError(QStringLiteral("a block of %1 bytes").arg(size));
        anyBlock = true;
        s_->input.resize(std::size_t(size));
        s_->read(s_->input.data(), qint64(size));
        ZSTD_inBuffer in{s_->input.data(), std::size_t(size), 0};
        for (;;) {
            const std::size_t before = in.pos;
            ZSTD_outBuffer out{s_->output.data(), s_->output.size(), 0};
            const std::size_t r = ZSTD_decompressStream(s_->dctx, &out, &in);
            if (ZSTD_isError(r))
                throw FormatError(QStringLiteral("damaged compressed data: %1").arg(zstdError(r)));
            if (out.pos == 0 && in.pos == before) break;  // nothing more from this block
            frameEnded = r == 0;
            if (out.pos > 0) {
                produced += out.pos;
                if (produced > s_->length)
                    throw FormatError(
                        QStringLiteral("an entry inflates beyond its length of %1 bytes").arg(s_->length));
                s_->contentHash.add(s_->output.data(), out.pos);
                sink(s_->output.data(), qsizetype(out.pos));
            }
            // With room left in the output, everything this input gives is out.
            if (in.pos == in.size && out.pos < out.size) break;
        }
    }
    if (!anyBlock || !frameEnded) throw FormatError(QStringLiteral("an entry's compressed data is cut short"));
    if (produced != s_->length)
        throw FormatError(QStringLiteral("an entry holds %1 bytes instead of %2").arg(produced).arg(s_->length));
    Checksum stored;
    s_->read(stored.data(), stored.size());
    if (stored != s_->contentHash.digest()) throw FormatError(QStringLiteral("an entry's checksum does not match"));
    ++s_->entriesRead;
}

void BackupReader::finish() {
    if (!s_->header || s_->entryOpen || s_->entriesRead != s_->entries)
        throw FormatError(QStringLiteral("the backup file was not read to its end"));
    char mark[8];
    s_->read(mark, 8);
    if (std::memcmp(mark, kEndMark, 8) != 0) throw FormatError(QStringLiteral("the backup file's end mark is missing"));
    const Checksum expected = s_->fileHash.digest();
    Checksum stored;
    s_->read(stored.data(), stored.size(), false);
    if (stored != expected) throw FormatError(QStringLiteral("the backup file's checksum does not match"));
    char extra;
    if (s_->in.read(&extra, 1) != 0) throw FormatError(QStringLiteral("bytes follow the end of the backup file"));
}

}  // namespace maintenance
