#pragma once
// A minimal Excel 97-2003 (.xls) writer for tests only: one compound document
// holding a BIFF8 workbook stream with one worksheet of text cells (through
// the shared string table) and number cells. Debian has no library that writes
// this format, so the import's .xls reader is tested against files made here.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

namespace testsupport {

// A number shown as a date (the built-in format "m/d/yy"): days since the
// start of 1900, as spreadsheets count them.
struct XlsDate {
    double days = 0;
};

// A cell: text, a number, or a date.
using XlsCell = std::variant<QString, double, XlsDate>;

class Biff8Writer {
public:
    // rows[r][c]; an empty text leaves the cell out.
    static QByteArray workbook(const std::vector<std::vector<XlsCell>>& rows,
                               const QString& sheetName = QStringLiteral("Sheet1")) {
        // The shared strings, each once, by their place in the table.
        QStringList strings;
        QHash<QString, std::uint32_t> places;
        int total = 0;
        for (const auto& row : rows)
            for (const XlsCell& c : row)
                if (const QString* s = std::get_if<QString>(&c); s && !s->isEmpty()) {
                    ++total;
                    if (!places.contains(*s)) {
                        places.insert(*s, std::uint32_t(strings.size()));
                        strings << *s;
                    }
                }

        QByteArray globals;
        record(globals, 0x0809, bof(0x0005));
        record(globals, 0x0042, u16(1200));
        // The cell formats: the fifteen style formats and the default cell
        // format every file has (0 .. 15), then one cell format for dates.
        for (int i = 0; i <= kDateXf; ++i) {
            const bool style = i < 15;
            const std::uint16_t format = i == kDateXf ? 14 : 0;
            record(globals, 0x00E0,
                   u16(0) + u16(format) + u16(style ? 0xFFF5 : 0x0001) + u16(0x0020) + u16(0) + u32(0) +
                       u32(0) + u16(0x20C0));
        }
        // A BOUNDSHEET whose position is filled in below.
        QByteArray sheetRecord = u32(0) + QByteArray(1, 0) + QByteArray(1, 0);
        sheetRecord += QByteArray(1, char(sheetName.size())) + characters(sheetName);
        const int boundSheetAt = int(globals.size()) + 4;
        record(globals, 0x0085, sheetRecord);
        // The table in records of at most 8224 bytes: the first SST, then
        // CONTINUE records, each starting with a string of its own.
        QByteArray sst = u32(std::uint32_t(total)) + u32(std::uint32_t(strings.size()));
        std::uint16_t type = 0x00FC;
        for (const QString& s : strings) {
            const QByteArray item = u16(std::uint16_t(s.size())) + characters(s);
            if (sst.size() + item.size() > 8224) {
                record(globals, type, sst);
                type = 0x003C;
                sst.clear();
            }
            sst += item;
        }
        record(globals, type, sst);
        record(globals, 0x000A, {});

        QByteArray sheet;
        record(sheet, 0x0809, bof(0x0010));
        int columns = 0;
        for (const auto& row : rows) columns = std::max(columns, int(row.size()));
        record(sheet, 0x0200,
               u32(0) + u32(std::uint32_t(rows.size())) + u16(0) + u16(std::uint16_t(columns)) + u16(0));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const XlsCell& cell = rows[r][c];
                const bool date = std::holds_alternative<XlsDate>(cell);
                const QByteArray where =
                    u16(std::uint16_t(r)) + u16(std::uint16_t(c)) + u16(date ? kDateXf : 0x0F);
                if (const QString* s = std::get_if<QString>(&cell)) {
                    if (s->isEmpty()) continue;
                    record(sheet, 0x00FD, where + u32(places.value(*s)));
                } else {
                    const double d = date ? std::get<XlsDate>(cell).days : std::get<double>(cell);
                    QByteArray bytes(8, 0);
                    std::memcpy(bytes.data(), &d, 8);
                    record(sheet, 0x0203, where + bytes);
                }
            }
        }
        record(sheet, 0x000A, {});

        QByteArray stream = globals;
        const QByteArray position = u32(std::uint32_t(globals.size()));
        stream.replace(boundSheetAt, 4, position);
        stream += sheet;
        return compoundDocument(stream);
    }

private:
    static constexpr std::uint16_t kDateXf = 16;

    static QByteArray u16(std::uint16_t v) {
        return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
    }
    static QByteArray u32(std::uint32_t v) {
        return u16(std::uint16_t(v & 0xFFFF)) + u16(std::uint16_t(v >> 16));
    }
    static QByteArray utf16(const QString& s) {
        QByteArray out;
        for (QChar c : s) out += u16(c.unicode());
        return out;
    }
    // A string's flags and characters: one byte each when they all fit
    // (as spreadsheet programs write them), else UTF-16.
    static QByteArray characters(const QString& s) {
        const bool narrow = std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
        if (!narrow) return QByteArray(1, 1) + utf16(s);
        QByteArray out(1, 0);
        for (QChar c : s) out += char(c.unicode());
        return out;
    }
    static QByteArray bof(std::uint16_t type) {
        return u16(0x0600) + u16(type) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(0x06);
    }
    static void record(QByteArray& out, std::uint16_t type, const QByteArray& data) {
        out += u16(type) + u16(std::uint16_t(data.size())) + data;
    }

    // One stream "Workbook" in a version 3 compound document: the allocation
    // table's sectors first, then the stream's sectors, then the directory.
    // The stream is padded to 4096 bytes so it never goes to the mini stream.
    static QByteArray compoundDocument(QByteArray stream) {
        constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
        if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), 0));
        const std::uint32_t streamSize = std::uint32_t(stream.size());
        while (stream.size() % 512) stream.append('\0');
        const std::uint32_t streamSectors = std::uint32_t(stream.size() / 512);
        // Each table sector holds 128 entries, its own among them.
        const std::uint32_t fatSectors = (streamSectors + 1 + 126) / 127;
        if (fatSectors > 109) return {};  // the header names them all: 7 MB is enough for tests
        const std::uint32_t directorySector = fatSectors + streamSectors;

        QByteArray header;
        header += QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        header += QByteArray(16, 0);
        header += u16(0x003E) + u16(0x0003) + u16(0xFFFE) + u16(0x0009) + u16(0x0006);
        header += QByteArray(6, 0);
        header += u32(0) + u32(fatSectors) + u32(directorySector) + u32(0) + u32(0x1000);
        header += u32(kEnd) + u32(0) + u32(kEnd) + u32(0);
        for (std::uint32_t i = 0; i < 109; ++i) header += u32(i < fatSectors ? i : kFree);

        QByteArray fat;
        for (std::uint32_t i = 0; i < fatSectors; ++i) fat += u32(kFatSector);
        for (std::uint32_t i = 0; i < streamSectors; ++i)
            fat += u32(i + 1 < streamSectors ? fatSectors + i + 1 : kEnd);
        fat += u32(kEnd);  // the directory
        while (fat.size() < qsizetype(fatSectors) * 512) fat += u32(kFree);

        const auto entry = [&](const QString& name, std::uint8_t type, std::uint32_t child,
                               std::uint32_t start, std::uint32_t size) {
            QByteArray e = utf16(name);
            e.append(2, '\0');
            const std::uint16_t nameBytes = std::uint16_t(e.size());
            e.append(QByteArray(64 - e.size(), 0));
            e += u16(nameBytes) + QByteArray(1, char(type)) + QByteArray(1, 1);
            e += u32(kFree) + u32(kFree) + u32(child);
            e += QByteArray(16, 0) + u32(0) + QByteArray(16, 0);
            e += u32(start) + u32(size) + u32(0);
            return e;
        };
        QByteArray directory;
        directory += entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
        directory += entry(QStringLiteral("Workbook"), 2, kFree, fatSectors, streamSize);
        for (int i = 0; i < 2; ++i) {
            QByteArray empty(128, 0);
            const QByteArray ids = u32(kFree) + u32(kFree) + u32(kFree);
            empty.replace(68, 12, ids);
            directory += empty;
        }
        return header + fat + stream + directory;
    }
};

}  // namespace testsupport
