#include "customers/import/xls_dates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace customers::import {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kUnused = 0xFFFFFFFF;

// Little-endian numbers at an offset of some bytes; 0 past their end.
class Bytes {
public:
    Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t size() const { return size_; }
    bool has(std::size_t at, std::size_t n) const { return at <= size_ && n <= size_ - at; }
    const unsigned char* at(std::size_t offset) const { return data_ + offset; }
    std::uint16_t u16(std::size_t at) const {
        return has(at, 2) ? std::uint16_t(data_[at] | data_[at + 1] << 8) : 0;
    }
    std::uint32_t u32(std::size_t at) const {
        return has(at, 4) ? std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16 : 0;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

// --- The compound document -----------------------------------------------------

class CompoundFile {
public:
    explicit CompoundFile(Bytes file) : file_(file) {}

    // The bytes the library reads as the workbook stream; false when it
    // would refuse the file before reading a record.
    bool workbookStream(std::vector<unsigned char>* out) {
        static const unsigned char kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (!file_.has(0, 512) || std::memcmp(file_.at(0), kSignature, sizeof kSignature) != 0) return false;
        const std::uint16_t shift = file_.u16(0x1E);
        if (shift != 9 && shift != 12) return false;
        sectorSize_ = std::size_t(1) << shift;
        if (!readAllocationTable()) return false;

        // The library looks in the directory's first sector only.
        const std::size_t directory = sectorOffset(file_.u32(0x30));
        if (!file_.has(directory, sectorSize_)) return false;
        std::uint32_t rootStart = 0, rootSize = 0, start = kUnused, size = 0;
        for (std::size_t e = 0; e < sectorSize_ / 128 && start == kUnused; ++e) {
            const std::size_t entry = directory + e * 128;
            const std::string name = entryName(entry);
            if (name == "Root Entry") {
                rootStart = file_.u32(entry + 0x74);
                rootSize = file_.u32(entry + 0x78);
            }
            if (name == "Workbook" || name == "Book") {
                start = file_.u32(entry + 0x74);
                size = file_.u32(entry + 0x78);
            }
        }
        if (start == kUnused) return false;

        // A workbook under the mini stream's cut-off is read from the start
        // of the mini stream, whichever mini sector the directory names.
        const std::uint32_t cutOff = file_.u32(0x40) > 0 ? file_.u32(0x38) : 0;
        if (size <= cutOff) {
            if (!chain(rootStart, rootSize, out)) return false;
            recordsBefore_ = size;
            return true;
        }
        chain(start, size, out);
        recordsBefore_ = out->size();
        return true;
    }

    // Records start before this offset of the stream (in the mini stream
    // their bytes may run on past it).
    std::size_t recordsBefore() const { return recordsBefore_; }

private:
    std::size_t sectorOffset(std::uint32_t sector) const { return (std::size_t(sector) + 1) * sectorSize_; }

    // Appends one sector's entries of the allocation table; false when the
    // sector is not in the file.
    bool readTableSector(std::uint32_t sector) {
        const std::size_t at = sectorOffset(sector);
        if (!file_.has(at, sectorSize_)) return false;
        // Entries past the file's last sector lead nowhere: a table sector
        // named again and again adds no more of them here.
        if (next_.size() > file_.size() / sectorSize_) return true;
        for (std::size_t i = 0; i < sectorSize_; i += 4) next_.push_back(file_.u32(at + i));
        return true;
    }

    bool readAllocationTable() {
        for (std::size_t i = 0; i < 109; ++i) {
            const std::uint32_t sector = file_.u32(0x4C + 4 * i);
            if (sector != kUnused && !readTableSector(sector)) return false;
        }
        const std::uint32_t extensionSectors = file_.u32(0x48);
        if (extensionSectors == 0) return true;
        const std::size_t perSector = sectorSize_ / 4;
        std::uint32_t sector = file_.u32(0x44);
        for (std::uint32_t read = 0; read < extensionSectors;) {
            const std::size_t at = sectorOffset(sector);
            if (!file_.has(at, sectorSize_) || read > file_.size() / sectorSize_) return false;
            ++read;
            bool end = false;
            std::uint32_t following = sector;
            for (std::size_t i = 0; i < perSector; ++i) {
                const std::uint32_t v = file_.u32(at + 4 * i);
                if (v == kEndOfChain) {
                    end = true;
                    break;
                }
                if (i == perSector - 1)
                    following = v;
                else if (v != kUnused && !readTableSector(v))
                    return false;
            }
            if (read == extensionSectors || end) return read == extensionSectors;
            sector = following;
        }
        return true;
    }

    // The name of a directory entry, up to its first NUL.
    std::string entryName(std::size_t entry) const {
        std::string name;
        const std::size_t chars = std::min<std::size_t>(file_.u16(entry + 0x40) / 2, 32);
        for (std::size_t i = 0; i < chars; ++i) {
            const std::uint16_t c = file_.u16(entry + 2 * i);
            if (c == 0) break;
            name += c < 0x80 ? char(c) : '?';
        }
        return name;
    }

    // The first `size` bytes along the chain of sectors from start, as far as
    // the chain goes; false when it ends before them.
    bool chain(std::uint32_t start, std::uint32_t size, std::vector<unsigned char>* out) const {
        out->clear();
        std::uint32_t sector = start;
        while (out->size() < size) {
            const std::size_t at = sectorOffset(sector);
            if (!file_.has(at, sectorSize_)) return false;
            const std::size_t n = std::min<std::size_t>(sectorSize_, size - out->size());
            out->insert(out->end(), file_.at(at), file_.at(at) + n);
            if (out->size() >= size) break;
            if (sector >= next_.size() || next_[sector] == kEndOfChain) return false;
            sector = next_[sector];
        }
        return true;
    }

    Bytes file_;
    std::size_t sectorSize_ = 512;
    std::vector<std::uint32_t> next_;  // the allocation table: each sector's next
    std::size_t recordsBefore_ = 0;
};

// --- The records ------------------------------------------------------------------

enum Record : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
};

// The records of the workbook stream in order. Each record's bytes are
// copied over the start of one buffer, as the library does, so that a record
// shorter than its kind is read on through what the records before it left.
class Records {
public:
    Records(const std::vector<unsigned char>& stream, std::size_t headersBefore)
        : stream_(stream), headersBefore_(headersBefore) {}

    bool next() {
        if (at_ + 4 > headersBefore_ || at_ + 4 > stream_.size()) return false;
        type_ = std::uint16_t(stream_[at_] | stream_[at_ + 1] << 8);
        size_ = std::uint16_t(stream_[at_ + 2] | stream_[at_ + 3] << 8);
        if (type_ == 0 && size_ == 0) return false;  // another way to end the stream
        at_ += 4;
        if (size_ > stream_.size() - at_) return false;
        std::copy_n(stream_.begin() + std::ptrdiff_t(at_), size_, buffer_.begin());
        at_ += size_;
        return true;
    }
    std::uint16_t type() const { return type_; }
    std::size_t size() const { return size_; }
    Bytes bytes() const { return Bytes(buffer_.data(), buffer_.size()); }

private:
    const std::vector<unsigned char>& stream_;
    std::size_t headersBefore_;
    std::size_t at_ = 0;
    std::uint16_t type_ = 0;
    std::uint16_t size_ = 0;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(0x10000 + 16, 0);
};

// A format of the file's own that the library may take for a date: its text
// has an m and a y or a d, wherever they stand.
bool looksLikeDate(const Bytes& record, bool biff8) {
    bool y = false, m = false, d = false;
    const auto look = [&](std::uint32_t c) {
        y = y || c == 'y' || c == 'Y';
        m = m || c == 'm' || c == 'M';
        d = d || c == 'd' || c == 'D';
    };
    if (biff8) {
        const std::size_t chars = record.u16(2);
        const std::uint8_t flags = record.has(4, 1) ? *record.at(4) : 0;
        std::size_t at = 5 + ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
        const std::size_t width = (flags & 0x01) ? 2 : 1;
        for (std::size_t i = 0; i < chars && record.has(at, width); ++i, at += width)
            look(width == 2 ? record.u16(at) : *record.at(at));
    } else {
        // A length byte and the characters in the file's code page; the
        // library's reading of them is taken in too.
        for (std::size_t at = 2; at < 2 + 1 + 256 && record.has(at, 1); ++at) look(*record.at(at));
    }
    return m && (y || d);
}

// An RK number: 30 bits of a whole number or the top of a double, either
// perhaps in hundredths.
double rkValue(std::uint32_t rk) {
    double v;
    if (rk & 0x02) {
        v = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

}  // namespace

std::optional<ImpossibleDate> firstImpossibleDate(const unsigned char* data, std::size_t size) {
    CompoundFile file(Bytes(data, size));
    std::vector<unsigned char> stream;
    if (!file.workbookStream(&stream)) return std::nullopt;

    // First the formats, the cell formats and the date system, wherever they
    // stand: the library reads the stream twice when a sheet does not say its
    // size first, and then knows them all.
    bool biff8 = false;
    bool from1904 = false;
    std::vector<std::uint16_t> cellFormats;  // by cell format (XF) number: its format
    std::set<std::uint16_t> dateFormats;     // the file's own formats that may be dates
    {
        Records records(stream, file.recordsBefore());
        if (!records.next() || records.type() != kBof) return std::nullopt;
        const std::uint16_t version = records.bytes().u16(0);
        if (version != 0x0500 && version != 0x0600) return std::nullopt;
        biff8 = version == 0x0600;
        while (records.next()) {
            const Bytes r = records.bytes();
            if (records.type() == kDateMode)
                from1904 = r.u16(0) != 0;
            else if (records.type() == kXf)
                cellFormats.push_back(r.u16(2));
            else if (records.type() == kFormat && looksLikeDate(r, biff8))
                dateFormats.insert(r.u16(0));
        }
    }
    const auto isDate = [&](std::uint16_t xf) {
        if (xf >= cellFormats.size()) return false;
        const std::uint16_t format = cellFormats[xf];
        if ((format >= 14 && format <= 17) || format == 22) return true;                     // built-in dates
        if ((format >= 18 && format <= 21) || (format >= 45 && format <= 47)) return false;  // times
        return dateFormats.count(format) > 0;
    };
    const double lastDay = from1904 ? kLastDay1904 : kLastDay1900;
    const auto impossible = [&](double v) { return !(v >= 0 && v < lastDay + 1); };

    Records records(stream, file.recordsBefore());
    unsigned beginnings = 0;  // the workbook's own part, then one per sheet
    while (records.next()) {
        const Bytes r = records.bytes();
        const auto found = [&](unsigned column, double v) {
            return ImpossibleDate{beginnings >= 2 ? beginnings - 2 : 0, r.u16(0), column, v};
        };
        switch (records.type()) {
            case kBof:
                ++beginnings;
                break;
            case kNumber: {
                double v;
                std::memcpy(&v, r.at(6), sizeof v);
                if (isDate(r.u16(4)) && impossible(v)) return found(r.u16(2), v);
                break;
            }
            case kRk: {
                const double v = rkValue(r.u32(6));
                if (isDate(r.u16(4)) && impossible(v)) return found(r.u16(2), v);
                break;
            }
            case kMulRk: {
                unsigned column = r.u16(2);
                for (std::size_t at = 4; at + 6 < records.size(); at += 6, ++column) {
                    const double v = rkValue(r.u32(at + 2));
                    if (isDate(r.u16(at)) && impossible(v)) return found(column, v);
                }
                break;
            }
            default:
                break;
        }
    }
    return std::nullopt;
}

}  // namespace customers::import
