#include "maintenance/backup_format.h"

#include <QIODevice>
#include <QThread>

#include <zstd.h>
#define XXH_INLINE_ALL
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <xxhash.h>

namespace maintenance {

namespace {

constexpr char kMagic[8] = {'\x89', 'D', 'V', 'B', 'A', 'K', '\r', '\n'};
constexpr char kEndMark[8] = {'D', 'V', 'B', 'A', 'K', 'E', 'N', 'D'};
constexpr int kChecksumBytes = 16;
constexpr int kBlockChecksumBytes = 8;
constexpr int kHeaderBytes = 24;  // version 2; version 1 has 16
constexpr int kTotalOffset = 16;
// Version 1: decompressed bytes handed on at a time.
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

// XXH3-64 of a block's content, canonical.
std::array<char, kBlockChecksumBytes> blockChecksum(const char* data, std::size_t size) {
    XXH64_canonical_t canonical;
    XXH64_canonicalFromHash(&canonical, XXH3_64bits(data, size));
    std::array<char, kBlockChecksumBytes> c;
    std::memcpy(c.data(), canonical.digest, c.size());
    return c;
}

// The file checksum of version 2: the header, then the digest of the rest.
Checksum fileChecksum(const char* header, const Checksum& rest) {
    char both[kHeaderBytes + kChecksumBytes];
    std::memcpy(both, header, kHeaderBytes);
    std::memcpy(both + kHeaderBytes, rest.data(), rest.size());
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(both, sizeof both));
    Checksum c;
    std::memcpy(c.data(), canonical.digest, c.size());
    return c;
}

// Leaves the chars a buffer grows by as they are: a buffer that is written
// over at once is not cleared first.
template <typename T>
struct Uncleared : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = Uncleared<U>;
    };
    Uncleared() = default;
    template <typename U>
    Uncleared(const Uncleared<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Buffer = std::vector<char, Uncleared<char>>;

// Compression contexts kept between blocks: a new one for every block would
// allocate and clear its tables each time.
class CompressionContexts {
public:
    struct Free {
        void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
    };
    using Context = std::unique_ptr<ZSTD_CCtx, Free>;

    static CompressionContexts& shared() {
        static CompressionContexts contexts;
        return contexts;
    }
    Context take() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!kept_.empty()) {
                Context c = std::move(kept_.back());
                kept_.pop_back();
                return c;
            }
        }
        Context c(ZSTD_createCCtx());
        if (!c) throw std::bad_alloc();
        return c;
    }
    void give(Context c) {
        ZSTD_CCtx_reset(c.get(), ZSTD_reset_session_and_parameters);
        const std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.size() < kMostKept) kept_.push_back(std::move(c));
    }

private:
    static constexpr std::size_t kMostKept = 8;
    std::mutex mutex_;
    std::vector<Context> kept_;
};

// One block of version 2, compressed.
struct Block {
    Buffer compressed;
    quint32 content = 0;
    std::array<char, kBlockChecksumBytes> checksum{};
};

Block compressBlock(const std::vector<char>& content, int level) {
    Block b;
    b.content = quint32(content.size());
    b.checksum = blockChecksum(content.data(), content.size());
    b.compressed.resize(ZSTD_compressBound(content.size()));
    CompressionContexts& contexts = CompressionContexts::shared();
    CompressionContexts::Context cctx = contexts.take();
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level);
    // The block has its own checksum; zstd's would only repeat it.
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 0);
    const std::size_t n =
        ZSTD_compress2(cctx.get(), b.compressed.data(), b.compressed.size(), content.data(), content.size());
    contexts.give(std::move(cctx));
    if (ZSTD_isError(n)) throw FormatError(QStringLiteral("compression failed: %1").arg(zstdError(n)));
    if (n > kMaxBlockBytes2) throw FormatError(QStringLiteral("a block compresses to %1 bytes").arg(n));
    b.compressed.resize(n);
    return b;
}

}  // namespace

// --- Writer -----------------------------------------------------------------

struct BackupWriter::State {
    QIODevice& out;
    int level;
    Hash restHash;  // every byte after the header
    Hash contentHash;
    char header[kHeaderBytes] = {};
    std::vector<char> pending;  // content of the block being filled
    std::deque<std::future<Block>> inFlight;
    std::size_t maxInFlight;
    quint32 entries = 0;
    quint32 entriesWritten = 0;
    bool begun = false;
    bool inEntry = false;
    bool finished = false;
    quint64 remaining = 0;  // content bytes the entry still expects
    quint64 total = 0;
    quint64 written = 0;

    State(QIODevice& o, int l)
        // One block more than there are workers: the caller reads the next
        // block while every worker compresses.
        : out(o), level(l), maxInFlight(std::size_t(std::clamp(QThread::idealThreadCount(), 1, 4)) + 1) {}
    ~State() {
        // Compressions under way end before what they use goes.
        for (std::future<Block>& f : inFlight)
            if (f.valid()) f.wait();
    }

    void putRaw(const char* data, qint64 size) {
        // A short write is tried again, so that what stopped it (a full
        // disk ...) is told.
        for (qint64 done = 0; done < size;) {
            const qint64 n = out.write(data + done, size - done);
            if (n <= 0)
                throw FormatError(QStringLiteral("cannot write the backup file: %1").arg(out.errorString()));
            done += n;
        }
        written += quint64(size);
    }
    void put(const char* data, qint64 size) {
        putRaw(data, size);
        restHash.add(data, std::size_t(size));
    }
    void putLeValue(quint64 v, int bytes) {
        char b[8];
        putLe(b, v, bytes);
        put(b, bytes);
    }
    // Hands the filled block to a worker; the oldest one goes out when
    // enough are under way.
    void submit() {
        if (pending.empty()) return;
        inFlight.push_back(std::async(std::launch::async, [content = std::move(pending), l = level] {
            return compressBlock(content, l);
        }));
        pending = {};
        pending.reserve(kBlockContentBytes);
        if (inFlight.size() >= maxInFlight) drainOne();
    }
    void drainOne() {
        Block b = inFlight.front().get();
        inFlight.pop_front();
        putLeValue(b.compressed.size(), 4);
        putLeValue(b.content, 4);
        put(b.checksum.data(), b.checksum.size());
        put(b.compressed.data(), qint64(b.compressed.size()));
    }
};

BackupWriter::BackupWriter(QIODevice& out, int level) : s_(std::make_unique<State>(out, level)) {}

BackupWriter::~BackupWriter() = default;

quint64 BackupWriter::written() const { return s_->written; }

void BackupWriter::begin(quint32 entryCount) {
    if (s_->begun) throw FormatError(QStringLiteral("the backup file was begun twice"));
    if (entryCount > kMaxEntries) throw FormatError(QStringLiteral("too many entries"));
    if (s_->out.isSequential())
        throw FormatError(QStringLiteral("the backup file cannot be written in place"));
    s_->begun = true;
    s_->entries = entryCount;
    std::memcpy(s_->header, kMagic, 8);
    putLe(s_->header + 8, kFormatVersion, 2);
    putLe(s_->header + 10, 0, 2);
    putLe(s_->header + 12, entryCount, 4);
    putLe(s_->header + kTotalOffset, 0, 8);  // written again at the end
    s_->putRaw(s_->header, kHeaderBytes);
    s_->pending.reserve(kBlockContentBytes);
}

void BackupWriter::beginEntry(const QByteArray& name, quint64 length) {
    if (!s_->begun || s_->inEntry || s_->finished || s_->entriesWritten == s_->entries)
        throw FormatError(QStringLiteral("an entry out of place"));
    if (name.isEmpty() || name.size() > kMaxNameBytes)
        throw FormatError(QStringLiteral("an entry name of %1 bytes").arg(name.size()));
    if (length > kMaxTotalBytes - s_->total)
        throw FormatError(QStringLiteral("the entries come to more than %1 bytes").arg(kMaxTotalBytes));
    s_->putLeValue(quint64(name.size()), 2);
    s_->put(name.constData(), name.size());
    s_->putLeValue(length, 8);
    s_->total += length;
    s_->contentHash.reset();
    s_->remaining = length;
    s_->inEntry = true;
}

void BackupWriter::write(const char* data, qsizetype size) {
    if (!s_->inEntry) throw FormatError(QStringLiteral("content outside an entry"));
    if (quint64(size) > s_->remaining) throw FormatError(QStringLiteral("the file grew while it was read"));
    s_->remaining -= quint64(size);
    s_->contentHash.add(data, std::size_t(size));
    while (size > 0) {
        const std::size_t room = kBlockContentBytes - s_->pending.size();
        const std::size_t n = std::min(room, std::size_t(size));
        s_->pending.insert(s_->pending.end(), data, data + n);
        data += n;
        size -= qsizetype(n);
        if (s_->pending.size() == kBlockContentBytes) s_->submit();
    }
}

void BackupWriter::endEntry() {
    if (!s_->inEntry) throw FormatError(QStringLiteral("no entry to end"));
    if (s_->remaining != 0) throw FormatError(QStringLiteral("the file shrank while it was read"));
    s_->submit();
    while (!s_->inFlight.empty()) s_->drainOne();
    s_->putLeValue(0, 4);
    const Checksum c = s_->contentHash.digest();
    s_->put(c.data(), c.size());
    s_->inEntry = false;
    ++s_->entriesWritten;
}

void BackupWriter::finish() {
    if (!s_->begun || s_->inEntry || s_->finished || s_->entriesWritten != s_->entries)
        throw FormatError(QStringLiteral("the backup file ended before its last entry"));
    s_->put(kEndMark, 8);
    putLe(s_->header + kTotalOffset, s_->total, 8);
    const qint64 end = s_->out.pos();
    if (!s_->out.seek(kTotalOffset) || s_->out.write(s_->header + kTotalOffset, 8) != 8 || !s_->out.seek(end))
        throw FormatError(QStringLiteral("cannot write the backup file: %1").arg(s_->out.errorString()));
    const Checksum c = fileChecksum(s_->header, s_->restHash.digest());
    s_->putRaw(c.data(), c.size());
    s_->finished = true;
}

// --- Reader -----------------------------------------------------------------

struct BackupReader::State {
    QIODevice& in;
    ZSTD_DCtx* dctx = nullptr;
    Hash fileHash;  // version 1: from the first byte; version 2: after the header
    Hash contentHash;
    char headerBytes[kHeaderBytes] = {};
    Buffer input;
    Buffer output;
    quint16 version = 0;
    quint32 entries = 0;
    quint32 entriesRead = 0;
    std::optional<quint64> declaredTotal;
    quint64 total = 0;  // declared content bytes so far
    quint64 consumed = 0;
    bool header = false;
    bool entryOpen = false;  // nextEntry() given, readContent() not yet
    quint64 length = 0;

    explicit State(QIODevice& i) : in(i) {}

    void read(char* data, qint64 size, bool hashed = true) {
        qint64 got = 0;
        while (got < size) {
            const qint64 n = in.read(data + got, size - got);
            if (n < 0)
                throw FormatError(QStringLiteral("cannot read the backup file: %1").arg(in.errorString()));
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

    void readBlocks1(const Sink& sink, quint64& produced);
    void readBlocks2(const Sink& sink, quint64& produced);
    [[noreturn]] void beyondLength() const {
        throw FormatError(QStringLiteral("an entry inflates beyond its length of %1 bytes").arg(length));
    }
};

BackupReader::BackupReader(QIODevice& in) : s_(std::make_unique<State>(in)) {
    s_->dctx = ZSTD_createDCtx();
    if (!s_->dctx) throw std::bad_alloc();
    ZSTD_DCtx_setParameter(s_->dctx, ZSTD_d_windowLogMax, kMaxWindowLog);
}

BackupReader::~BackupReader() { ZSTD_freeDCtx(s_->dctx); }

quint64 BackupReader::consumed() const { return s_->consumed; }

quint16 BackupReader::version() const { return s_->version; }

std::optional<quint64> BackupReader::declaredTotal() const { return s_->declaredTotal; }

quint32 BackupReader::readHeader() {
    if (s_->header) throw FormatError(QStringLiteral("the header was read twice"));
    char* h = s_->headerBytes;
    // Version 2 leaves the header out of the running hash.
    s_->read(h, 16, false);
    if (std::memcmp(h, kMagic, 8) != 0) throw FormatError(QStringLiteral("not a backup file"));
    const quint64 version = getLe(h + 8, 2);
    if (version < kFirstFormatVersion || version > kFormatVersion)
        throw FormatError(QStringLiteral("a backup file of an unknown format version %1").arg(version));
    s_->version = quint16(version);
    if (version == 1) s_->fileHash.add(h, 16);
    if (getLe(h + 10, 2) != 0) throw FormatError(QStringLiteral("a backup file of an unknown kind"));
    s_->entries = quint32(getLe(h + 12, 4));
    if (s_->entries > kMaxEntries)
        throw FormatError(QStringLiteral("too many entries (%1)").arg(s_->entries));
    if (version >= 2) {
        s_->read(h + 16, 8, false);
        const quint64 total = getLe(h + kTotalOffset, 8);
        if (total > kMaxTotalBytes)
            throw FormatError(QStringLiteral("the entries claim more than %1 bytes").arg(kMaxTotalBytes));
        s_->declaredTotal = total;
        s_->output.resize(kBlockContentBytes);
    } else {
        s_->output.resize(kPieceBytes);
    }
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
    if (s_->declaredTotal && s_->total + e.length > *s_->declaredTotal)
        throw FormatError(QStringLiteral("the entries claim more than the %1 bytes the header gives")
                              .arg(*s_->declaredTotal));
    s_->total += e.length;
    s_->length = e.length;
    s_->entryOpen = true;
    return e;
}

void BackupReader::State::readBlocks1(const Sink& sink, quint64& produced) {
    ZSTD_DCtx_reset(dctx, ZSTD_reset_session_only);
    bool frameEnded = false;  // the stream so far ends at the end of a frame
    bool anyBlock = false;
    for (;;) {
        const quint64 size = readLe(4);
        if (size == 0) break;
        if (size > kMaxBlockBytes) throw FormatError(QStringLiteral("a block of %1 bytes").arg(size));
        anyBlock = true;
        input.resize(std::size_t(size));
        read(input.data(), qint64(size));
        ZSTD_inBuffer inBuf{input.data(), std::size_t(size), 0};
        for (;;) {
            const std::size_t before = inBuf.pos;
            ZSTD_outBuffer out{output.data(), output.size(), 0};
            const std::size_t r = ZSTD_decompressStream(dctx, &out, &inBuf);
            if (ZSTD_isError(r))
                throw FormatError(QStringLiteral("damaged compressed data: %1").arg(zstdError(r)));
            if (out.pos == 0 && inBuf.pos == before) break;  // nothing more from this block
            frameEnded = r == 0;
            if (out.pos > 0) {
                produced += out.pos;
                if (produced > length) beyondLength();
                contentHash.add(output.data(), out.pos);
                sink(output.data(), qsizetype(out.pos));
            }
            // With room left in the output, everything this input gives is out.
            if (inBuf.pos == inBuf.size && out.pos < out.size) break;
        }
    }
    if (!anyBlock || !frameEnded)
        throw FormatError(QStringLiteral("an entry's compressed data is cut short"));
}

void BackupReader::State::readBlocks2(const Sink& sink, quint64& produced) {
    for (;;) {
        const quint64 size = readLe(4);
        if (size == 0) break;
        if (size > kMaxBlockBytes2) throw FormatError(QStringLiteral("a block of %1 bytes").arg(size));
        const quint64 content = readLe(4);
        if (content == 0 || content > kBlockContentBytes)
            throw FormatError(QStringLiteral("a block of %1 bytes of content").arg(content));
        if (content > length - produced) beyondLength();
        std::array<char, kBlockChecksumBytes> stored;
        read(stored.data(), stored.size());
        input.resize(std::size_t(size));
        read(input.data(), qint64(size));
        // The output has room for the content the block claims and no
        // more: a block that would give more fails here.
        const std::size_t r =
            ZSTD_decompressDCtx(dctx, output.data(), std::size_t(content), input.data(), std::size_t(size));
        if (ZSTD_isError(r))
            throw FormatError(QStringLiteral("damaged compressed data: %1").arg(zstdError(r)));
        if (r != content)
            throw FormatError(QStringLiteral("a block holds %1 bytes instead of %2").arg(r).arg(content));
        if (blockChecksum(output.data(), r) != stored)
            throw FormatError(QStringLiteral("a block's checksum does not match"));
        produced += r;
        contentHash.add(output.data(), r);
        sink(output.data(), qsizetype(r));
    }
}

void BackupReader::readContent(const Sink& sink) {
    if (!s_->entryOpen) throw FormatError(QStringLiteral("no entry to read"));
    s_->entryOpen = false;
    s_->contentHash.reset();
    quint64 produced = 0;
    if (s_->version == 1)
        s_->readBlocks1(sink, produced);
    else
        s_->readBlocks2(sink, produced);
    if (produced != s_->length)
        throw FormatError(
            QStringLiteral("an entry holds %1 bytes instead of %2").arg(produced).arg(s_->length));
    Checksum stored;
    s_->read(stored.data(), stored.size());
    if (stored != s_->contentHash.digest())
        throw FormatError(QStringLiteral("an entry's checksum does not match"));
    ++s_->entriesRead;
}

void BackupReader::finish() {
    if (!s_->header || s_->entryOpen || s_->entriesRead != s_->entries)
        throw FormatError(QStringLiteral("the backup file was not read to its end"));
    if (s_->declaredTotal && s_->total != *s_->declaredTotal)
        throw FormatError(QStringLiteral("the entries hold %1 bytes, the header gives %2")
                              .arg(s_->total)
                              .arg(*s_->declaredTotal));
    char mark[8];
    s_->read(mark, 8);
    if (std::memcmp(mark, kEndMark, 8) != 0)
        throw FormatError(QStringLiteral("the backup file's end mark is missing"));
    const Checksum expected =
        s_->version == 1 ? s_->fileHash.digest() : fileChecksum(s_->headerBytes, s_->fileHash.digest());
    Checksum stored;
    s_->read(stored.data(), stored.size(), false);
    if (stored != expected) throw FormatError(QStringLiteral("the backup file's checksum does not match"));
    char extra;
    if (s_->in.read(&extra, 1) != 0)
        throw FormatError(QStringLiteral("bytes follow the end of the backup file"));
}

}  // namespace maintenance
