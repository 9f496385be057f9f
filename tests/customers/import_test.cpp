// Importing customers: the sheet readers, the column mapping, duplicates,
// regions, and the all-or-nothing write.
#include "customers/import/customer_import.h"
#include "customers/import/sheet.h"
#include "customers/import/xls_dates.h"
#include "platform/core/encoding.h"
#include "tests/customers/biff8_writer.h"
#include "tests/customers/crafted_sheets.h"
#include "tests/regions/region_data.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

using namespace customers::import;
namespace c = store::customer;

namespace {

// Turns a UTF-8 literal into a QString. The Chinese literals in this file are UTF-8 source text,
// so every expected cell and message goes through here before it is compared.
QString u(const char* s) { return QString::fromUtf8(s); }

// Gives row i of the sheet as a plain list of its cells. at() throws if i is past the end, so the
// tests ASSERT the row count before calling this.
QStringList cellsOf(const Sheet& sheet, std::size_t i) { return sheet.rows.at(i).cells.toList(); }

// Every file of the data folder, by name, byte for byte.
std::map<QString, QByteArray> dataBytes(const QString& folder) {
    // Maps each file name in the folder, hidden files included, to its full contents. A file that
    // cannot be opened stays out of the map, so changedFiles would report it as removed or added.
    std::map<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
    }
    return out;
}

// Names of the files that differ between two looks at a folder.
QStringList changedFiles(const std::map<QString, QByteArray>& before,
                         const std::map<QString, QByteArray>& after) {
    // The first loop finds files that were removed or whose bytes changed; the second finds files
    // that are new. Example: before {a:1, b:2} and after {a:1, b:3, c:4} give "b" then "c".
    QStringList names;
    for (const auto& [name, bytes] : before) {
        const auto it = after.find(name);
        if (it == after.end() || it->second != bytes) names << name;
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name)) names << name;
    return names;
}

// ASSERT_* needs a void function, and a fatal failure here ends only this helper. The size check
// catches a short write that open() alone would not show.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The seven header names of a full customer sheet. fieldForHeader maps each of them to a customer
// field in RowsBecomeCustomersWithShortCodes.
const char* const kHeader = "客户名称,客户地址,联系人,联系电话,手机,地区,备注";

// --- Readers ------------------------------------------------------------------

struct EncodingCase {
    // Names the instance in test output.
    const char* name;
    // Turns the test text into the bytes of one encoding, so one body checks every encoding
    // readCsv must detect by itself.
    QByteArray (*encode)(const QString&);
};

// Fixture for the encoding cases; each parameter gives its own way to encode the same text.
class CsvEncoding : public testing::TestWithParam<EncodingCase> {};

// The third row holds curly quotes, which are not CSV quote characters and must stay inside the
// cell as text.
TEST_P(CsvEncoding, ChineseTextReadsTheSame) {
    const QString text = u("客户名称,地区\r\n北京甲公司,华北\r\n上海“乙”公司,华东\r\n");
    const Sheet sheet = readCsv(GetParam().encode(text));
    ASSERT_EQ(sheet.rows.size(), 3u);
    EXPECT_EQ(cellsOf(sheet, 0), (QStringList{u("客户名称"), u("地区")}));
    EXPECT_EQ(cellsOf(sheet, 1), (QStringList{u("北京甲公司"), u("华北")}));
    EXPECT_EQ(cellsOf(sheet, 2), (QStringList{u("上海“乙”公司"), u("华东")}));
}

// The BOM case checks that readCsv drops the mark; left in, the first cell would begin with U+FEFF
// and no longer equal 客户名称. The GBK case checks that the same Chinese text is told from UTF-8 with
// no charset given.
INSTANTIATE_TEST_SUITE_P(
    Import, CsvEncoding,
    testing::Values(EncodingCase{"utf8", [](const QString& t) { return t.toUtf8(); }},
                    EncodingCase{"utf8_bom",
                                 [](const QString& t) { return QByteArray("\xEF\xBB\xBF") + t.toUtf8(); }},
                    EncodingCase{"gbk", [](const QString& t) { return platform::toGbk(t); }}));

// The first check makes sure the two encodings give different bytes, so the two decodeText calls
// really test detection and do not pass by chance.
TEST(CsvReader, GbkIsToldFromUtf8) {
    const QByteArray gbk = platform::toGbk(u("北京"));
    EXPECT_NE(gbk, u("北京").toUtf8());
    EXPECT_EQ(decodeText(gbk), u("北京"));
    EXPECT_EQ(decodeText(u("北京").toUtf8()), u("北京"));
}

// Row 1 has a quoted comma, doubled quotes and three line breaks (CRLF, bare LF) inside one quoted
// cell. Row 2 has an empty quoted cell, an unquoted cell holding a bare quote, and a quoted cell
// that is only an escaped quote. The second record starts on the fourth physical line yet gets
// number 2, so numbers count records, not lines.
TEST(CsvReader, QuotedCellsKeepCommasQuotesAndLineBreaks) {
    const QByteArray csv =
        "a,\"b,c\",\"say \"\"hi\"\"\",\"line1\r\nline2\nline3\"\r\n"
        "\"\",x\"y,\"\"\"\"\n";
    const Sheet sheet = readCsv(csv);
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(cellsOf(sheet, 0), (QStringList{"a", "b,c", "say \"hi\"", "line1\r\nline2\nline3"}));
    EXPECT_EQ(cellsOf(sheet, 1), (QStringList{"", "x\"y", "\""}));
    EXPECT_EQ(sheet.rows[0].number, 1);
    EXPECT_EQ(sheet.rows[1].number, 2);
}

// A blank line and a line of bare commas both count as empty. They are dropped from rows but still
// counted, so "c,d" keeps its place as record 4.
TEST(CsvReader, EmptyRowsAreLeftOutAndRowsKeepTheirNumbers) {
    const Sheet sheet = readCsv("a,b\r\n\r\n,,\r\nc,d\r\n\r\n");
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[0].number, 1);
    EXPECT_EQ(sheet.rows[1].number, 4);
    EXPECT_EQ(cellsOf(sheet, 1), (QStringList{"c", "d"}));
}

// Texts that repeat down a column, nearly repeat, or come back after many
// others read as written, whichever rows share them.
TEST(CsvReader, RepeatedTextsDownAColumnReadAsWritten) {
    // Each column tests a different pattern of repeats. Column 0 cycles through twelve texts of
    // the same length, column 1 never changes, column 2 cycles through x, xy and yx (same letters,
    // different texts), column 3 is quoted and changes every seven rows, and column 4 alternates a
    // plain cell with an escaped quote. Example r = 13: 华北01, 王经理, xy, 老客户，年底回访1, a"b.
    std::vector<QStringList> rows;
    QByteArray csv;
    for (int r = 0; r < 60; ++r) {
        const QStringList row = {
            QStringLiteral("华北%1").arg(r % 12, 2, 10, QLatin1Char('0')),  // twelve of one length, cycling
            QStringLiteral("王经理"),                                       // the same in every row
            r % 3 == 0 ? QStringLiteral("x") : (r % 3 == 1 ? QStringLiteral("xy") : QStringLiteral("yx")),
            QStringLiteral("老客户，年底回访%1").arg(r / 7),  // quoted, the same for a while
            r % 2 ? QStringLiteral("a\"b") : QStringLiteral("a"),
        };
        // rows keeps the decoded cells, with a quote written once, to compare against what the
        // reader returns.
        rows.push_back(row);
        // The CSV line quotes column 3 and writes column 4's a"b as "a""b". The reader has to undo
        // that escaping to match rows[r].
        csv +=
            (row[0] + u',' + row[1] + u',' + row[2] + QStringLiteral(",\"") + row[3] + QStringLiteral("\",") +
             (r % 2 ? QStringLiteral("\"a\"\"b\"") : QStringLiteral("a")) + QStringLiteral("\r\n"))
                .toUtf8();
    }
    // Each row is compared on its own, and the row index is printed, so a mismatch names the row
    // where it happened.
    const Sheet sheet = readCsv(csv);
    ASSERT_EQ(sheet.rows.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(cellsOf(sheet, r), rows[r]) << r;
}

// A last row with no line break still reads. A quote left open at the end of the file is refused.
// A NUL byte is refused too; the explicit length of 3 is needed because a C string would end at
// the NUL.
TEST(CsvReader, LastRowWithoutLineBreakAndUnendedQuote) {
    EXPECT_EQ(readCsv("a,b").rows.size(), 1u);
    EXPECT_THROW(readCsv("a,\"b\r\nc"), SheetError);
    EXPECT_THROW(readCsv(QByteArray("a\0b", 3)), SheetError);
}

// csvBytes must quote whatever would not read back on its own: commas, quotes, CRLF, bare LF, bare
// CR, and leading or trailing spaces. The two rows have 8 and 2 cells, and each keeps its own
// count. The output starts with a UTF-8 BOM.
TEST(CsvWriter, WhatItWritesReadsBackTheSame) {
    const std::vector<QStringList> rows = {
        {u("名称"), "a,b", "q\"q", "x\r\ny", " lead", "lf\nonly", "cr\ronly", "trail "}, {"", "plain"}};
    const QByteArray bytes = csvBytes(rows);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const Sheet back = readCsv(bytes);
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.rows[0].cells, rows[0]);
    EXPECT_EQ(back.rows[1].cells, rows[1]);
}

// An HTML table saved under an .xls name and encoded as GBK, as its meta tag says. formatOf has to
// recognise it from its content. Named and numeric entities decode, <br> becomes \n, and the CRLF
// and spaces between tags never reach a cell. The last row's "<b" and "&D" are no valid markup and
// must read as written.
TEST(HtmlSheet, ReadsTheProgramsOwnXlsWithBreaksAndReferences) {
    const QString html =
        u("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n<head>\r\n"
          "<meta http-equiv=Content-Type content=\"text/html; charset=GB2312\">\r\n</head>\r\n<body>\r\n"
          "<table x:str border=0>\r\n"
          "<tr height=19 style='mso-height-source:userset;height:14.25pt'>\r\n"
          "<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>客户名称</td>\r\n"
          "<td class=xl24 width=72 style='border-left:none;width:54pt'>备注</td>\r\n</tr>\r\n"
          "<tr height=19 style='mso-height-source:userset;height:14.25pt'>\r\n"
          "<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>A&amp;B &lt;公司&gt;</td>\r\n"
          "<td class=xl24 width=72 "
          "style='border-left:none;width:54pt'>第一行<br>第二行&#20013;&#x6587;</td>\r\n"
          "</tr>\r\n<tr>\r\n<td>a<b</td>\r\n<td>R&D</td>\r\n</tr>\r\n</table>\r\n</body>\r\n</html>\r\n");
    // The reader has to find the GBK charset in the bytes; the text itself is built as Unicode.
    const QByteArray bytes = platform::toGbk(html);
    EXPECT_EQ(formatOf(bytes), SheetFormat::HtmlXls);
    const Sheet sheet = readHtmlSheet(bytes);
    ASSERT_EQ(sheet.rows.size(), 3u);
    EXPECT_EQ(cellsOf(sheet, 0), (QStringList{u("客户名称"), u("备注")}));
    EXPECT_EQ(cellsOf(sheet, 1), (QStringList{u("A&B <公司>"), u("第一行\n第二行中文")}));
    EXPECT_EQ(cellsOf(sheet, 2), (QStringList{"a<b", "R&D"}));
}

// Builds a two-sheet workbook with libxlsxwriter. It returns an empty string on success, or a
// short reason so that ASSERT_EQ prints what went wrong. The first sheet has no cell at column 2,
// row 2 is left out entirely, and a CRLF and an _xHHHH_ escape sit in row 3. The second sheet must
// never be read.
QString writeXlsx(const QString& path, bool constantMemory) {
    lxw_workbook_options options = {};
    // Constant-memory mode writes strings inline rather than into the shared-strings part, so the
    // two parameters cover both ways an .xlsx stores text.
    options.constant_memory = constantMemory ? 1 : 0;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb) return QStringLiteral("no workbook");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "客户");
    worksheet_write_string(ws, 0, 0, "客户名称", nullptr);
    worksheet_write_string(ws, 0, 1, "手机", nullptr);
    worksheet_write_string(ws, 0, 3, "地区", nullptr);
    worksheet_write_string(ws, 1, 0, "北京甲公司", nullptr);
    // An eleven-digit number, stored as a double, that must read back as digits with no exponent
    // and no ".0".
    worksheet_write_number(ws, 1, 1, 13800138000.0, nullptr);
    worksheet_write_string(ws, 1, 3, "华北", nullptr);
    // The _x0041_ here is stored as literal text; the reader must turn it into the character it
    // names, "A" in the expected row.
    worksheet_write_string(ws, 3, 0, "带\r\n换行_x0041_", nullptr);
    worksheet_write_number(ws, 3, 1, 2.5, nullptr);
    worksheet_write_string(ws, 3, 3, "华东", nullptr);
    lxw_worksheet* second = workbook_add_worksheet(wb, "其他");
    worksheet_write_string(second, 0, 0, "不读这一页", nullptr);
    return workbook_close(wb) == LXW_NO_ERROR ? QString() : QStringLiteral("close failed");
}

// The bool parameter is the constant-memory flag passed to writeXlsx.
class XlsxSheet : public testing::TestWithParam<bool> {};

// The gap at column 2 reads as an empty cell. The empty row is left out but the next row keeps
// number 4. Three rows, not four, shows that the second sheet was not read.
TEST_P(XlsxSheet, FirstSheetWithStringsNumbersAndGaps) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("客户.xlsx"));
    ASSERT_EQ(writeXlsx(path, GetParam()), QString());
    const Sheet sheet = readSheet(path);
    ASSERT_EQ(sheet.rows.size(), 3u);
    EXPECT_EQ(cellsOf(sheet, 0), (QStringList{u("客户名称"), u("手机"), "", u("地区")}));
    EXPECT_EQ(cellsOf(sheet, 1), (QStringList{u("北京甲公司"), "13800138000", "", u("华北")}));
    EXPECT_EQ(sheet.rows[2].number, 4);
    EXPECT_EQ(cellsOf(sheet, 2),
              (QStringList{u("带\r\n换行A"), "2.5", "", u("华东")}));  // _xHHHH_ is a character
}

// Shared strings (the default) and inline strings (constant-memory mode).
INSTANTIATE_TEST_SUITE_P(Import, XlsxSheet, testing::Bool());

// A few bytes under an .xlsx name. readSheet must throw SheetError rather than return rows or fail
// some other way.
TEST(XlsxSheet, DamagedArchiveIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.xlsx"));
    writeFile(path, QByteArray("PK\x03\x04garbage", 11));
    EXPECT_THROW(readSheet(path), SheetError);
}

// The test's own BIFF8 writer builds the workbook. An all-empty row is left out, but the row after
// it keeps number 4. The number cell reads as "13800138000", and the text "021-1234" keeps its
// leading zero.
TEST(BinaryXls, FirstSheetTextAndNumbers) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("客户.xls"));
    using testsupport::XlsCell;
    writeFile(path, testsupport::Biff8Writer::workbook({
                        {XlsCell(u("客户名称")), XlsCell(u("联系电话")), XlsCell(u("地区"))},
                        {XlsCell(u("北京甲公司")), XlsCell(13800138000.0), XlsCell(u("华北"))},
                        {XlsCell(QString()), XlsCell(QString()), XlsCell(QString())},
                        {XlsCell(u("上海乙公司")), XlsCell(u("021-1234")), XlsCell(u("华东"))},
                    }));
    const Sheet sheet = readSheet(path);
    ASSERT_EQ(sheet.rows.size(), 3u);
    EXPECT_EQ(cellsOf(sheet, 0), (QStringList{u("客户名称"), u("联系电话"), u("地区")}));
    EXPECT_EQ(cellsOf(sheet, 1), (QStringList{u("北京甲公司"), "13800138000", u("华北")}));
    EXPECT_EQ(sheet.rows[2].number, 4);
    EXPECT_EQ(cellsOf(sheet, 2), (QStringList{u("上海乙公司"), "021-1234", u("华东")}));
}

// A short file under an .xls name that no workbook can be read from. It must end in SheetError.
TEST(BinaryXls, DamagedFileIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.xls"));
    writeFile(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 'x'));
    EXPECT_THROW(readSheet(path), SheetError);
}

// A file that trips a fault in FreeXL's memory handling (found by fuzzing:
// iconv handed a pointer before a buffer). It is read in a process of its
// own and refused like any damaged file, and the reading one goes on.
TEST(BinaryXls, AFileThatBreaksTheLibraryIsRefusedAsDamaged) {
    // The source folder comes from the build. The ASSERT keeps the test from passing quietly when
    // the stored file is missing.
    const QString path = QStringLiteral(DORVANE_SOURCE_DIR "/fuzz/corpus/xls/freexl-stack-underflow.xls");
    ASSERT_TRUE(QFile::exists(path));
    // Reading must throw, and the message must contain 无法读取, the same wording a damaged file gets.
    try {
        readSheet(path);
        ADD_FAILURE() << "read as a sheet";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("无法读取"))) << e.message().toStdString();
    }
    // The reader is whole afterwards.
    QTemporaryDir dir;
    // A good workbook read right after shows that the reader still works in this same process.
    const QString good = dir.filePath(QStringLiteral("good.xls"));
    writeFile(good, testsupport::Biff8Writer::workbook({{testsupport::XlsCell(u("客户名称"))}}));
    EXPECT_EQ(readSheet(good).rows.size(), 1u);
}

// --- What a file may cost ----------------------------------------------------

// An .xlsx of `rows` rows after a header, each with one cell at `column`.
QString writeOneCellPerRow(const QString& path, int rows, int column) {
    // Constant-memory mode keeps libxlsxwriter from holding every row in memory while writing.
    // With 20000 rows of one "x" each, the file stays small however far right the column is.
    lxw_workbook_options options = {};
    options.constant_memory = 1;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "客户名称", nullptr);
    worksheet_write_string(ws, 0, 1, "地区", nullptr);
    // Data rows start at row 1, under the two header cells. The header itself has only columns 0
    // and 1, so only the data cells reach the far column.
    for (int r = 1; r <= rows; ++r) worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(column), "x", nullptr);
    workbook_close(wb);
    return path;
}

// The archive's directory says the part named has `size` bytes unpacked,
// whatever it holds.
void claimPartSize(const QString& path, const QByteArray& part, quint32 size) {
    // Reads the whole archive, changes its bytes in memory, and writes them back over the file.
    // Only the directory entries change; the packed data is left as it was.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray zip = f.readAll();
    bool found = false;
    // Visits every directory entry; the search after each match starts 4 bytes on, past the
    // signature just found.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        // Reads a 16-bit little-endian value at offset o of the archive.
        const auto le16 = [&](qsizetype o) { return quint16(uchar(zip[o]) | uchar(zip[o + 1]) << 8); };
        // The 16-bit value at entry+28 gives the length of the name stored at entry+46; entries
        // for other parts are skipped.
        if (zip.mid(at + 46, le16(at + 28)) != part) continue;
        // Writes size as four little-endian bytes at entry+24, the unpacked size the entry claims.
        for (int i = 0; i < 4; ++i) zip[at + 24 + i] = char((size >> (8 * i)) & 0xFF);
        found = true;
    }
    // Fails when no entry has the name, so a changed part name in the writer cannot leave the test
    // checking nothing.
    ASSERT_TRUE(found) << part.constData();
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(zip), zip.size());
}

// One file that is costly to read, with what readSheet must do about it.
struct CostCase {
    // Also becomes the gtest instance name.
    const char* name;
    // Writes the file into the given folder and returns its path.
    QString (*make)(const QString& dir);
    const char* refusal;  // a word of the refusal; nullptr: the file reads
    std::size_t rows;     // rows read when it reads
};

class CostlyFile : public testing::TestWithParam<CostCase> {};

// Each file is refused with a message saying the limit, or read, well within
// the memory and time a file of its size should take.
TEST_P(CostlyFile, RefusedOrReadWithinItsLimits) {
    QTemporaryDir dir;
    const QString path = GetParam().make(dir.path());
    if (GetParam().refusal) {
        try {
            readSheet(path);
            ADD_FAILURE() << "read";
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(u(GetParam().refusal))) << e.what();
        }
    } else {
        EXPECT_EQ(readSheet(path).rows.size(), GetParam().rows);
    }
}

// Writes bytes under name in dir. The path is returned even when the open fails; a later read of
// it would then fail.
QString fileOf(const QString& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

// Appends whole pieces until the length is at least bytes, so the result can run up to one piece
// past it. Example: repeated("a\n", 5) gives "a\na\na\n", 6 bytes. The reserve covers that last
// piece.
QByteArray repeated(const QByteArray& piece, qsizetype bytes) {
    QByteArray out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

// Each case either names a limit in its refusal or must read with the stated row count.
INSTANTIATE_TEST_SUITE_P(
    Import, CostlyFile,
    testing::Values(
        // About 100 KB; read into full rows it took gigabytes.
        CostCase{"xlsx_one_cell_per_row_at_the_last_column",
                 [](const QString& dir) { return writeOneCellPerRow(dir + "/far.xlsx", 20000, 16383); },
                 "最多读 256 列", 0},
        CostCase{
            "xlsx_one_cell_per_row_at_the_last_column_read",
            [](const QString& dir) { return writeOneCellPerRow(dir + "/wide.xlsx", 20000, kMaxColumns - 1); },
            nullptr, 20001},
        CostCase{"xlsx_shared_strings_larger_than_the_limit",
                 [](const QString& dir) {
                     const QString path = dir + "/strings.xlsx";
                     writeXlsx(path, false);
                     claimPartSize(path, "xl/sharedStrings.xml", 500u * 1024 * 1024);
                     return path;
                 },
                 "128 MB", 0},
        CostCase{"xlsx_sheet_larger_than_the_limit",
                 [](const QString& dir) {
                     const QString path = dir + "/sheet.xlsx";
                     writeXlsx(path, true);
                     claimPartSize(path, "xl/worksheets/sheet1.xml", quint32(kMaxFileBytes + 1));
                     return path;
                 },
                 "128 MB", 0},
        CostCase{"csv_header_of_a_million_columns",
                 [](const QString& dir) {
                     return fileOf(
                         dir, "wide.csv",
                         u("客户名称,地区").toUtf8() + QByteArray(1000000, ',') + "x\r\n甲,北京\r\n");
                 },
                 "第1行第1000002列", 0},
        CostCase{"csv_header_with_a_million_empty_columns",
                 [](const QString& dir) {
                     return fileOf(
                         dir, "commas.csv",
                         u("客户名称,地区").toUtf8() + QByteArray(1000000, ',') + "\r\n甲,北京\r\n");
                 },
                 nullptr, 2},
        CostCase{"csv_past_the_row_limit",
                 [](const QString& dir) {
                     return fileOf(dir, "rows.csv", repeated("a\n", 2 * (qsizetype(kMaxRows) + 1)));
                 },
                 "500000 行", 0},
        CostCase{"file_larger_than_the_limit",
                 [](const QString& dir) {
                     // Sparse: it takes no room on the disk.
                     const QString path = fileOf(dir, "big.csv", "a,b\r\n");
                     // resize() extends the file past kMaxFileBytes by one byte. The refusal comes
                     // from the file's size alone.
                     QFile(path).resize(kMaxFileBytes + 1);
                     return path;
                 },
                 "128 MB", 0},
        // 900 KB of empty rows took minutes, each row searched to the end.
        CostCase{"html_empty_rows",
                 [](const QString& dir) {
                     return fileOf(dir, "rows.xls", "<table>" + repeated("<tr></tr>", 900 * 1024));
                 },
                 nullptr, 0},
        CostCase{"html_rows_without_end_tags_or_cells",
                 [](const QString& dir) {
                     return fileOf(dir, "open.xls", "<table>" + repeated("<tr>", 900 * 1024));
                 },
                 nullptr, 0},
        // One cell of every row after it: millions of characters.
        CostCase{"html_cells_without_end_tags",
                 [](const QString& dir) {
                     return fileOf(dir, "cells.xls", "<table>" + repeated("<tr><td>&amp", 900 * 1024));
                 },
                 "导入最多读 32767 个字的单元格", 0},
        CostCase{"html_rows_with_empty_cells",
                 [](const QString& dir) {
                     return fileOf(dir, "empty.xls",
                                   "<table>" + repeated("<tr><td></td><td></td></tr>\r\n", 900 * 1024));
                 },
                 nullptr, 0}),
    [](const testing::TestParamInfo<CostCase>& info) { return std::string(info.param.name); });

// --- Cells and the text of a sheet -------------------------------------------------

// A file whose second row holds one text of `chars` characters in its first
// column.
struct CellLengthCase {
    // Lets the log show which reader the instance is for.
    const char* name;
    // Writes the file at the given path, plus its own extension, with a second row whose first
    // cell holds chars characters.
    QString (*make)(const QString& dir, int chars);
};

// The parameter names the reader and gives the writer of its file.
class CellLength : public testing::TestWithParam<CellLengthCase> {};

// A cell holds at most what a spreadsheet cell holds, whichever reader reads
// it: the longest reads, one character more is refused with the limit.
TEST_P(CellLength, TheLongestCellReadsAndALongerOneIsRefused) {
    QTemporaryDir dir;
    const Sheet sheet = readSheet(GetParam().make(dir.filePath("longest"), kMaxCellChars));
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[1].cells.value(0).size(), kMaxCellChars);
    try {
        readSheet(GetParam().make(dir.filePath("longer"), kMaxCellChars + 1));
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(u("第2行第1列的文字有 32768 个字，导入最多读 32767 个字的单元格。")))
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Import, CellLength,
    testing::Values(CellLengthCase{"csv",
                                   [](const QString& path, int chars) {
                                       // ASCII 'a' is one byte and one character, so here the byte
                                       // count and the character count agree.
                                       const QString file = path + ".csv";
                                       testsupport::writeBytes(file, u("客户名称,地区\r\n").toUtf8() +
                                                                         QByteArray(chars, 'a') +
                                                                         u(",华北\r\n").toUtf8());
                                       return file;
                                   }},
                    CellLengthCase{"html",
                                   [](const QString& path, int chars) {
                                       // The long cell sits in the second <tr>, after a one-cell
                                       // first row.
                                       const QString file = path + ".xls";
                                       testsupport::writeBytes(file, "<table><tr><td>a</td></tr><tr><td>" +
                                                                         QByteArray(chars, 'a') +
                                                                         "</td></tr></table>");
                                       return file;
                                   }},
                    CellLengthCase{"xlsx_shared_string",
                                   [](const QString& path, int chars) {
                                       const QString file = path + ".xlsx";
                                       // 甲 takes three bytes in UTF-8 but one QString character,
                                       // so this case shows the limit counts characters, not
                                       // bytes. The last argument asks for one data row.
                                       testsupport::writeSharedStringXlsx(file, QString(chars, u'甲'), 1);
                                       return file;
                                   }}),
    [](const testing::TestParamInfo<CellLengthCase>& info) { return std::string(info.param.name); });

// The limit is inclusive. kMaxFileBytes − 1 plus 1 reaches exactly kMaxFileBytes and is accepted,
// and the next 1 goes past it and is refused. The message names the row given with the add that
// went over, row 3.
TEST(TextCount, ASheetHoldsNoMoreTextThanTheLargestFile) {
    TextCount text;
    text.add(kMaxFileBytes - 1, 1);
    text.add(1, 2);
    try {
        text.add(1, 3);
        ADD_FAILURE() << "counted";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(u("表格里的文字到第3行超过了 128 MB"))) << e.what();
        EXPECT_TRUE(e.message().contains(u("导入最多读 128 MB 的文字"))) << e.what();
    }
}

// One long text shared by the cells of many rows: a small file, but more
// text than a file of the largest size holds. Each cell that shows it counts.
TEST(SheetText, ASharedTextCountsForEveryCellThatShowsIt) {
    // writeSharedStringXlsx stores text once and makes `within` data rows show it in two cells
    // each.
    QTemporaryDir dir;
    const QString text(kMaxCellChars, u'a');
    // Two cells a row: the rows whose text stays within the limit read.
    const int within = int(kMaxFileBytes / (2 * kMaxCellChars));
    const QString fits = dir.filePath("fits.xlsx");
    ASSERT_TRUE(testsupport::writeSharedStringXlsx(fits, text, within));
    // `within` data rows plus the header.
    EXPECT_EQ(readSheet(fits).rows.size(), std::size_t(within) + 1);

    const QString past = dir.filePath("past.xlsx");
    ASSERT_TRUE(testsupport::writeSharedStringXlsx(past, text, within + 1));
    // One row more still makes a file of under 200 KB. Only counting each cell that shows the text
    // can refuse it.
    EXPECT_LT(QFileInfo(past).size(), 200 * 1024);
    try {
        readSheet(past);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        // Data row within + 1 is file row within + 2, the header being row 1, and that is the row
        // the message names.
        EXPECT_TRUE(e.message().contains(u("表格里的文字到第%1行超过了 128 MB").arg(within + 2))) << e.what();
    }
}

// The same in an .xls: its shared strings come through the reader's process
// cell by cell.
TEST(SheetText, ASharedTextOfAnXlsCountsForEveryCellThatShowsIt) {
    // The same count for a binary .xls, where the text reaches the reader cell by cell from its
    // separate process.
    QTemporaryDir dir;
    const QString text(8000, u'a');  // fits one record of the file
    // With 8000 characters a cell, two cells a row, this is the largest row count that stays
    // within the limit. One row more is refused at file row within + 2.
    const int within = int(kMaxFileBytes / (2 * text.size()));
    const QString past = dir.filePath("past.xls");
    ASSERT_TRUE(testsupport::writeBytes(past, testsupport::sharedStringXls(text, within + 1)));
    try {
        readSheet(past);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(u("表格里的文字到第%1行超过了 128 MB").arg(within + 2))) << e.what();
    }
}

// --- Dates in .xls files -------------------------------------------------------

struct DateCase {
    // Instance name.
    const char* name;
    // The cell's number, as days of the 1900 date system.
    double days;
    // Without text, the file must be refused.
    const char* text;  // how the text read starts; nullptr: refused
};

// Each case gives one cell number shown as a date, and what reading it must give.
class XlsDates : public testing::TestWithParam<DateCase> {};

// A number shown as a date reads as that day, from the first day a
// spreadsheet date can be to the last; a number no day has is refused,
// naming its cell, before the library counts its way towards it.
TEST_P(XlsDates, ADayReadsAsItsDateAndANumberNoDayHasIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("dates.xls");
    ASSERT_TRUE(testsupport::writeBytes(path, testsupport::datesXls(3, GetParam().days)));
    if (GetParam().text) {
        const Sheet sheet = readSheet(path);
        ASSERT_EQ(sheet.rows.size(), 4u);
        // startsWith leaves room for whatever the reader writes after the day.
        EXPECT_TRUE(sheet.rows[3].cells.value(2).startsWith(u(GetParam().text)))
            << sheet.rows[3].cells.value(2).toStdString();
        return;
    }
    try {
        readSheet(path);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(u("这个 .xls 文件第2行第3列按日期显示"))) << e.what();
        EXPECT_TRUE(e.message().contains(u("不是 1900 年到 9999 年之间的哪一天"))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Import, XlsDates,
    testing::Values(DateCase{"a_day_of_this_century", 45000, "2023-03-15"},
                    // (The library takes every fourth year for a leap year, so
                    // that its dates after February 2100 drift; the last day
                    // is read, in its last year.)
                    DateCase{"the_last_day", kLastDay1900, "9999-"},
                    DateCase{"the_day_after_the_last", kLastDay1900 + 1, nullptr},
                    DateCase{"two_thousand_million", 2e9, nullptr},
                    DateCase{"past_every_whole_number", 1e300, nullptr},
                    DateCase{"before_the_first_day", -1, nullptr},
                    DateCase{"no_number", std::numeric_limits<double>::quiet_NaN(), nullptr}),
    [](const testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

// firstImpossibleDate scans the raw workbook bytes with no library. Its sheet, row and column are
// zero-based, so row 1 and column 2 are the row 2 and column 3 of the messages, and days is the
// stored number itself.
TEST(XlsDates, TheFirstImpossibleDateIsFoundInTheWorkbookStream) {
    const QByteArray bytes = testsupport::datesXls(2, 2e9);
    const auto found = firstImpossibleDate(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           std::size_t(bytes.size()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->sheet, 0u);
    EXPECT_EQ(found->row, 1u);
    EXPECT_EQ(found->column, 2u);
    EXPECT_EQ(found->days, 2e9);
    // A number that is no date's in a cell not shown as a date is a number.
    using testsupport::XlsCell;
    // 13800138000 and -5 are in cells not formatted as dates. They read as numbers, so nothing is
    // found.
    const QByteArray numbers =
        testsupport::Biff8Writer::workbook({{XlsCell(u("电话"))}, {XlsCell(13800138000.0)}, {XlsCell(-5.0)}});
    EXPECT_FALSE(firstImpossibleDate(reinterpret_cast<const unsigned char*>(numbers.constData()),
                                     std::size_t(numbers.size())));
    // Given only the first 600 bytes, the scan reads no further than the length it is told, and in
    // this file it finds no date there.
    EXPECT_FALSE(firstImpossibleDate(reinterpret_cast<const unsigned char*>(bytes.constData()), 600));
}

// --- The .xls reader's process ---------------------------------------------------

// Many dates of the last year: each costs the library millions of steps, a
// few thousand of them seconds.
TEST(XlsLimits, AReadPastItsProcessorTimeIsRefused) {
    // 5000 cells on the last day take the library seconds. With cpuSeconds set to 1, the reader's
    // process runs out of processor time, and the message names that one second.
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.xls");
    ASSERT_TRUE(testsupport::writeBytes(path, testsupport::datesXls(5000, kLastDay1900)));
    XlsLimits limits;
    limits.cpuSeconds = 1;
    try {
        readBinaryXls(path, limits);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_EQ(e.message(),
                  u("这个 .xls 文件算了 1 秒还没有读完，导入读一个 .xls 文件最多用 1 秒的处理器时间。"));
    }
}

// Runs step in a child process of its own and gives what it returns.
QByteArray inChild(const std::function<QByteArray()>& step) {
    // Runs step in a child process so that limits set there, such as setrlimit, never reach the
    // test process.
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    // In the child, the read end is closed, step runs, and its result goes down the pipe. _exit
    // skips the exit handlers and test teardown of the copied process.
    if (pid == 0) {
        ::close(fds[0]);
        const QByteArray report = step();
        (void)!::write(fds[1], report.constData(), std::size_t(report.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    char buf[512];
    // Reads until end of file, so a report longer than the buffer arrives whole.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was killed or exited non-zero gives a marker text that the caller's EXPECT
    // cannot mistake for a reader message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child did not finish";
    return report;
}

// The reader itself under a processor limit lower than its own (as the tool
// may be run): its process gets a little less than the limit it inherits and
// is told as a file past its processor time, with the seconds it had.
TEST(XlsLimits, AnInheritedProcessorLimitIsKeptAndTold) {
    // The same slow file as above, read with the default limits inside a child process.
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.xls");
    ASSERT_TRUE(testsupport::writeBytes(path, testsupport::datesXls(5000, kLastDay1900)));
    const QByteArray told = inChild([&]() -> QByteArray {
        // Soft and hard limits of 2 seconds. With 2 seconds inherited, the reader must give its
        // own process 1 second and report that, rather than be killed by the inherited limit.
        const rlimit limit{2, 2};
        if (::setrlimit(RLIMIT_CPU, &limit) != 0) return "no limit";
        try {
            readBinaryXls(path);
            return "read";
        } catch (const SheetError& e) {
            return e.message().toUtf8();
        }
    });
    EXPECT_EQ(QString::fromUtf8(told),
              u("这个 .xls 文件算了 1 秒还没有读完，导入读一个 .xls 文件最多用 1 秒的处理器时间。"));
}

// A pipe in the file's place: the library waits for bytes that never come,
// and the reader ends its process at the deadline.
TEST(XlsLimits, AReadPastItsTimeOnTheClockIsRefused) {
    // A named pipe stands under the .xls name. Nothing ever writes to it, so only the wall-clock
    // limit, seconds = 1, can end the read.
    QTemporaryDir dir;
    const QString path = dir.filePath("pipe.xls");
    // mode 0600: only this user can open the pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    XlsLimits limits;
    limits.seconds = 1;
    try {
        readBinaryXls(path, limits);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_EQ(e.message(), u("这个 .xls 文件读了 1 秒还没有读完，导入读一个 .xls 文件最多用 1 秒。"));
    }
    // readSheet does not wait on a pipe at all.
    try {
        // readSheet has to refuse a file that is not a regular file, with a message saying so,
        // before it tries to read it.
        readSheet(path);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(u("不是一个普通的文件"))) << e.what();
    }
}

// A sheet that says it is as large as an .xls sheet can be: the library asks
// for hundreds of megabytes at once, past the process's memory limit.
TEST(XlsLimits, AReadPastItsMemoryIsRefused) {
    using testsupport::XlsCell;
    // A one-row workbook whose sheet-size record is changed below.
    QByteArray bytes = testsupport::Biff8Writer::workbook({{XlsCell(u("客户名称")), XlsCell(u("地区"))}});
    // The sheet's size: rows 0 .. 65535, columns 0 .. 255.
    const QByteArray dimension("\x00\x02\x0E\x00", 4);
    // The search must find the record past offset 0; the ASSERT stops the test if the writer's
    // output no longer holds it.
    const qsizetype at = bytes.indexOf(dimension);
    ASSERT_GT(at, 0);
    // Replaces the 12 bytes after the 4-byte record header with the size the comment above gives.
    bytes.replace(at + 4, 12, QByteArray("\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x01", 12));
    QTemporaryDir dir;
    const QString path = dir.filePath("large.xls");
    ASSERT_TRUE(testsupport::writeBytes(path, bytes));
    // The default memory limit allows for the large claim, and the one real row reads.
    EXPECT_EQ(readBinaryXls(path).rows.size(), 1u);  // within the usual limit
    XlsLimits limits;
    // At 64 MB the library's allocation for the claimed size goes past the limit, and the message
    // names those 64 MB.
    limits.memoryBytes = 64 * 1024 * 1024;
    try {
        readBinaryXls(path, limits);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_EQ(e.message(),
                  u("读这个 .xls 文件要的内存超过了 64 MB，导入读一个 .xls 文件最多用 64 MB 内存。"));
    }
}

// A read stopped from another thread ends at its next look, for the .xls
// reader while its process still works (a stop looked at only once the
// process is done would come after the reader's time is up, and be told as
// that: the file takes the library seconds of work).
TEST(ReadStop, AStoppedReadEndsWithoutASheet) {
    // 5 × 1024 bytes of five-byte rows make exactly 1024 rows.
    QTemporaryDir dir;
    const QString csv = dir.filePath("rows.csv");
    ASSERT_TRUE(testsupport::writeBytes(csv, repeated("a,b\r\n", 5 * 1024)));
    const QString slow = dir.filePath("slow.xls");
    ASSERT_TRUE(testsupport::writeBytes(slow, testsupport::datesXls(5000, kLastDay1900)));
    ReadStop stop;
    // A ReadStop not yet stopped changes nothing.
    EXPECT_EQ(readSheet(csv, &stop).rows.size(), 1024u);
    // Once stopped, it stays stopped: each later read given it throws ReadStopped.
    stop.stop();
    EXPECT_THROW(readSheet(csv, &stop), ReadStopped);
    XlsLimits limits;
    // Four seconds, longer than this file would take before a stop is seen. A ReadStopped, not a
    // time-limit refusal, shows the stop is looked at while the reader's process still works.
    limits.seconds = 4;
    EXPECT_THROW(readBinaryXls(slow, limits, &stop), ReadStopped);
}

// NUL and the other control characters (tab and line breaks apart) are
// refused from every reader; in .xlsx they come escaped as _xHHHH_ too.
struct ControlCase {
    // Instance name.
    const char* name;
    // _xHHHH_ sequences are literal text here: the .xlsx reader decodes them, and the CSV case
    // turns them into raw bytes.
    const char* cell;  // as written into the file
    // Whether the cell must be refused.
    bool refused;
};

// The parameter gives one cell's text and whether that cell must be refused.
class ControlCharacters : public testing::TestWithParam<ControlCase> {};

// libxlsxwriter stores the cell text as given; the .xlsx reader must then decode the escapes and
// check the characters that result. A refusal names row 2, column 2.
TEST_P(ControlCharacters, InAnXlsxCell) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "客户名称", nullptr);
    worksheet_write_string(ws, 0, 1, "地区", nullptr);
    worksheet_write_string(ws, 1, 0, "甲公司", nullptr);
    worksheet_write_string(ws, 1, 1, GetParam().cell, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    if (GetParam().refused) {
        try {
            readSheet(path);
            ADD_FAILURE() << "read";
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(u("第2行第2列有不能导入的控制字符"))) << e.what();
        }
    } else {
        // Cells that are allowed need only read as non-empty here; the CSV case checks their exact
        // text.
        EXPECT_FALSE(readSheet(path).rows.at(1).cells.value(1).isEmpty());
    }
}

TEST_P(ControlCharacters, InACsvCell) {
    // The same characters, as they are.
    QByteArray cell = GetParam().cell;
    // Builds the escape with four hex digits, upper-cases it, then puts the lowercase x back.
    // Example: code 31 gives "001f", then "_x001f_", then "_X001F_", and finally "_x001F_".
    for (int code = 0; code < 0x20; ++code)
        cell.replace(QStringLiteral("_x%1_")
                         .arg(code, 4, 16, QLatin1Char('0'))
                         .toUpper()
                         .replace("_X", "_x")
                         .toLatin1(),
                     QByteArray(1, char(code)));
    // The cell is quoted, so the CR and LF of the line-break case stay inside it and do not end
    // the row.
    const QByteArray csv = u("客户名称,地区\r\n甲公司,\"").toUtf8() + cell + "\"\r\n";
    if (GetParam().refused)
        EXPECT_THROW(readCsv(csv), SheetError);
    else
        EXPECT_EQ(readCsv(csv).rows.at(1).cells.value(1), QString::fromUtf8(cell));
}

// Tab, CR and LF are the only control characters allowed. NUL, U+0001, ESC and U+001F must each be
// refused, escaped or raw.
INSTANTIATE_TEST_SUITE_P(
    Import, ControlCharacters,
    testing::Values(ControlCase{"carriage_return_and_nul_escaped", "北京_x000D__x0000_", true},
                    ControlCase{"nul_escaped", "北_x0000_京", true},
                    ControlCase{"unit_separator_escaped", "北京_x001F_", true},
                    ControlCase{"start_of_heading", "北京\x01", true},
                    ControlCase{"escape", "\x1b[31m北京", true}, ControlCase{"tab", "北\t京", false},
                    ControlCase{"line_breaks", "北京_x000D__x000A_华北", false},
                    ControlCase{"plain", "北京", false}),
    [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// SheetCells keeps only cells with text. Setting empty text adds nothing, and setting it on a cell
// removes that cell. size() is one past the highest column with text: 201 while column 200 has
// text, then 4 once only column 3 is left. It still compares equal to the dense list.
TEST(SheetCells, KeepOnlyTheCellsWithText) {
    SheetCells cells;
    cells.set(200, u("远"));
    cells.set(3, u("近"));
    cells.set(3, u("改"));
    cells.set(7, QString());
    EXPECT_EQ(cells.entries().size(), 2u);
    EXPECT_EQ(cells.size(), 201);
    EXPECT_EQ(cells.value(3), u("改"));
    EXPECT_EQ(cells.value(4), QString());
    QStringList dense(201);
    dense[3] = u("改");
    dense[200] = u("远");
    EXPECT_EQ(cells, dense);
    cells.set(200, QString());
    EXPECT_EQ(cells.size(), 4);
    // Building from a list also leaves out the empty cells: one entry out of three.
    EXPECT_EQ(SheetCells(QStringList{"", "a", ""}).entries().size(), 1u);
}

// A row with one cell in the last allowed column holds one entry, but reports kMaxColumns as its
// size, and columnCount of the sheet agrees.
TEST(XlsxSheet, FarRightCellsAreKeptAlone) {
    QTemporaryDir dir;
    const Sheet sheet = readSheet(writeOneCellPerRow(dir.filePath("wide.xlsx"), 3, kMaxColumns - 1));
    ASSERT_EQ(sheet.rows.size(), 4u);
    EXPECT_EQ(sheet.rows[1].cells.entries().size(), 1u);
    EXPECT_EQ(sheet.rows[1].cells.size(), kMaxColumns);
    EXPECT_EQ(sheet.rows[1].cells.value(kMaxColumns - 1), "x");
    EXPECT_EQ(columnCount(sheet), kMaxColumns);
}

// --- Mapping ------------------------------------------------------------------

struct HeaderCase {
    // Header text as written in the sheet.
    const char* header;
    // The customer field expected, or kNotImported.
    int field;
};

// Each case pairs one header text with the field it must map to.
class HeaderNames : public testing::TestWithParam<HeaderCase> {};

// Spaces around the name and a trailing full-width colon are ignored. Synonyms map to one field,
// and unknown names map to kNotImported.
TEST_P(HeaderNames, NameToField) { EXPECT_EQ(fieldForHeader(u(GetParam().header)), GetParam().field); }

// 拒绝原因 is the reason column that writeRejectedRows adds, so it is never imported when that file is
// read back.
INSTANTIATE_TEST_SUITE_P(
    Import, HeaderNames,
    testing::Values(HeaderCase{"客户名称", c::Name}, HeaderCase{" 客户名称： ", c::Name},
                    HeaderCase{"地址", c::Address}, HeaderCase{"客户地址", c::Address},
                    HeaderCase{"联系人", c::Contact}, HeaderCase{"联系人电话", c::ContactPhone},
                    HeaderCase{"联系电话", c::ContactPhone}, HeaderCase{"手机", c::ContactMobile},
                    HeaderCase{"联系人手机", c::ContactMobile}, HeaderCase{"电话", c::Phone1},
                    HeaderCase{"公司电话1", c::Phone1}, HeaderCase{"公司电话2", c::Phone2},
                    HeaderCase{"传真", c::Fax}, HeaderCase{"网页", c::Web}, HeaderCase{"电子邮件", c::Email},
                    HeaderCase{"Email", c::Email}, HeaderCase{"E-Mail", c::Email},
                    HeaderCase{"帐号", c::Account}, HeaderCase{"账号", c::Account},
                    HeaderCase{"地区", c::Region}, HeaderCase{"区域", c::Region},
                    HeaderCase{"所属地区", c::Region}, HeaderCase{"邮编", c::PostCode},
                    HeaderCase{"邮政编码", c::PostCode}, HeaderCase{"拼音简码", c::ShortCode},
                    HeaderCase{"备注", c::Remarks}, HeaderCase{"相片", kNotImported},
                    HeaderCase{"拒绝原因", kNotImported}, HeaderCase{"生日", kNotImported}));

// 序号 and 生日 are not fields. A second 客户名称 column also gets kNotImported, so only the first column
// that names a field feeds it.
TEST(Mapping, HeaderNamesAndUnknownColumns) {
    const Sheet sheet = readCsv(u("序号,客户名称,生日,地区,客户名称\r\n1,甲,x,华北,乙\r\n").toUtf8());
    const ColumnMapping m = guessMapping(sheet);
    EXPECT_TRUE(m.hasHeader);
    EXPECT_EQ(m.fields, (std::vector<int>{kNotImported, c::Name, kNotImported, c::Region, kNotImported}));
}

// When no cell names a field, the sheet has no header, and each column takes the field numbered
// after it, from 1. Example: the twelfth column lands on the region field, as
// HeaderlessFileImports shows.
TEST(Mapping, HeaderlessFileTakesTheFieldOrder) {
    const Sheet sheet = readCsv(u("北京甲公司,北京路1号,张三,010-1,139,,,,,,,华北\r\n").toUtf8());
    const ColumnMapping m = guessMapping(sheet);
    EXPECT_FALSE(m.hasHeader);
    ASSERT_EQ(m.fields.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.fields[std::size_t(i)], i + 1);
}

// --- Plans and imports ----------------------------------------------------------

struct ImportData : testsupport::RegionData {
    // Two regions: 华北 at the first level and 北京 under it. A region named in the sheet that is
    // neither of these is new.
    ImportData() {
        addRegion(u("华北"), 1);
        addRegion(u("北京"), 2, u("华北"));
    }
    // Reads the CSV, guesses its mapping and plans it against the tables as they are now. Tables
    // changed after this call are not seen by the plan.
    ImportPlan plan(const QString& csv) {
        const Sheet sheet = readCsv(csv.toUtf8());
        return planImport(sheet, guessMapping(sheet), customers(), regions());
    }
    // By default, duplicates are skipped and new regions are created.
    ImportSummary import(const ImportPlan& p, OnDuplicate d = OnDuplicate::Skip, bool createRegions = true) {
        ImportOptions o;
        o.onDuplicate = d;
        o.createRegions = createRegions;
        return runImport(p, o, customers(), regions());
    }
    // record and f are both 1-based.
    QString text(int record, int f) { return field(store::kCustomerFile, record, f).toString(); }
};

// longName is 200 characters of 甲. The record must keep all of it.
TEST(Import, RowsBecomeCustomersWithShortCodes) {
    ImportData d;
    const QString longName = QString(200, QChar(0x7532));  // 200 × 甲
    const ImportPlan p =
        d.plan(u(kHeader) + u("\r\n北京甲公司,北京路1号,张三,010-1,139001,北京,\"备注一\r\n备注二\"\r\n") +
               longName + u(",,,,,华北,\r\n"));
    // Both regions named already exist, so nothing new is listed.
    EXPECT_TRUE(p.newRegions.isEmpty());
    const ImportSummary s = d.import(p);
    EXPECT_EQ(s.added, 2);
    EXPECT_TRUE(s.rejected.empty());
    ASSERT_EQ(d.customerCount(), 2);
    EXPECT_EQ(d.text(1, c::Name), u("北京甲公司"));
    EXPECT_EQ(d.text(1, c::Address), u("北京路1号"));
    EXPECT_EQ(d.text(1, c::ContactPhone), u("010-1"));
    EXPECT_EQ(d.text(1, c::ContactMobile), u("139001"));
    EXPECT_EQ(d.text(1, c::Region), u("北京"));
    // No short code is given, so it is made from the pinyin initials of the name.
    EXPECT_EQ(d.text(1, c::ShortCode), platform::pinyin::initialsOf(u("北京甲公司")));
    // The quoted remark keeps its CRLF.
    EXPECT_EQ(d.text(1, c::Remarks), u("备注一\r\n备注二"));
    // An added record's photo is empty bytes.
    EXPECT_EQ(d.field(store::kCustomerFile, 1, c::Photo).toByteArray(), QByteArray());
    EXPECT_EQ(d.text(2, c::Name), longName);
    EXPECT_EQ(d.text(2, c::Name).size(), 200);
}

TEST(Import, GivenShortCodeIsKept) {
    ImportData d;
    // A short code given in the sheet is stored instead of one made from the name.
    d.import(d.plan(u("客户名称,地区,拼音简码\r\n北京甲公司,华北,abc\r\n")));
    EXPECT_EQ(d.text(1, c::ShortCode), u("abc"));
}

TEST(Import, HeaderlessFileImports) {
    ImportData d;
    // The twelfth column supplies the region, as the field order makes it.
    const ImportSummary s = d.import(d.plan(u("北京甲公司,北京路1号,张三,010-1,139,,,,,,,华北\r\n")));
    EXPECT_EQ(s.added, 1);
    EXPECT_EQ(d.text(1, c::Region), u("华北"));
    EXPECT_EQ(d.text(1, c::Contact), u("张三"));
}

// Row numbers are the file's, with the header as row 1. Each reason names the first required value
// that is empty.
TEST(Import, RowsWithoutNameOrRegionAreRejectedWithTheirReason) {
    ImportData d;
    const ImportPlan p = d.plan(u("客户名称,地区\r\n,华北\r\n甲公司,\r\n乙公司,华北\r\n"));
    const ImportSummary s = d.import(p);
    EXPECT_EQ(s.added, 1);
    ASSERT_EQ(s.rejected.size(), 2u);
    EXPECT_EQ(s.rejected[0].row, 2);
    EXPECT_EQ(s.rejected[0].reason, u("客户名称为空"));
    EXPECT_EQ(s.rejected[1].row, 3);
    EXPECT_EQ(s.rejected[1].reason, u("所属地区为空"));
}

TEST(Import, MissingNameColumnIsRefused) {
    ImportData d;
    // A sheet with no name column cannot be planned at all, so the plan throws.
    EXPECT_THROW(d.plan(u("地址,地区\r\n北京路,华北\r\n")), SheetError);
}

// New regions are listed once each, in the order first seen, so 西南 appears once and the existing
// 华北 not at all. Each is created at the first level with no parent, and its short code is made
// from pinyin initials. The first one becomes record 3, after the two regions already there.
TEST(Import, NewRegionsAreListedAndCreatedAsFirstLevelWhenAgreed) {
    ImportData d;
    const ImportPlan p = d.plan(u("客户名称,地区\r\n甲,西南\r\n乙,华北\r\n丙,西南\r\n丁,东北\r\n"));
    EXPECT_EQ(p.newRegions, (QStringList{u("西南"), u("东北")}));
    const ImportSummary s = d.import(p);
    EXPECT_EQ(s.added, 4);
    EXPECT_EQ(s.regionsCreated, (QStringList{u("西南"), u("东北")}));
    ASSERT_EQ(d.regionCount(), 4);
    EXPECT_EQ(d.field(store::kRegionFile, 3, store::region::Name).toString(), u("西南"));
    EXPECT_EQ(d.field(store::kRegionFile, 3, store::region::Level).toString(), u("一级子项"));
    EXPECT_EQ(d.field(store::kRegionFile, 3, store::region::Parent).toString(), QString());
    EXPECT_EQ(d.field(store::kRegionFile, 3, store::region::ShortCode).toString(), u("xn"));
}

// With createRegions false, each row naming a missing region is rejected with a reason that names
// it, and no region is added.
TEST(Import, WithoutAgreementRowsOfMissingRegionsAreRejected) {
    ImportData d;
    const ImportSummary s =
        d.import(d.plan(u("客户名称,地区\r\n甲,西南\r\n乙,华北\r\n")), OnDuplicate::Skip, false);
    EXPECT_EQ(s.added, 1);
    ASSERT_EQ(s.rejected.size(), 1u);
    EXPECT_EQ(s.rejected[0].reason, u("所属地区“西南”不存在"));
    EXPECT_EQ(d.regionCount(), 2);
}

// 北京 甲公司 with an inner space and a trailing full-width space still matches 北京甲公司 by name. The
// second row's 联系电话 matches the other record's 公司电话1, so phones are compared across fields.
// existingKey holds record keys, not positions, and existing holds the matched record's values.
TEST(Import, DuplicateByNameWithBlanksAndByPhone) {
    ImportData d;
    d.addCustomer(u("北京甲公司"), u("华北"));
    store::Values other(c::kFieldCount, QString());
    other[c::Name - 1] = u("上海乙公司");
    other[c::Region - 1] = u("华北");
    other[c::Phone1 - 1] = u("021-5555");
    other[c::Photo - 1] = QByteArray();
    d.customers().append(other);
    const ImportPlan p = d.plan(
        u("客户名称,联系电话,地区\r\n北京 甲公司　,,华北\r\n丙公司,021-5555,华北\r\n丁公司,,华北\r\n"));
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[0].existingKey, d.customers().keyOf(1));
    EXPECT_EQ(p.rows[0].duplicateReason, u("客户名称相同"));
    EXPECT_EQ(p.rows[0].existing.at(0).toString(), u("北京甲公司"));
    EXPECT_EQ(p.rows[1].existingKey, d.customers().keyOf(2));
    EXPECT_EQ(p.rows[1].duplicateReason, u("电话相同：021-5555"));
    EXPECT_FALSE(p.rows[2].isDuplicate());
    EXPECT_EQ(p.duplicates(), 2);
}

// Rows are checked against earlier rows of the file too. 乙公司 shares the mobile 139 with row 2, and
// 甲 公司 matches row 2's name once its space is dropped. earlierRow gives that file row. With Skip,
// only the first 甲公司 is added.
TEST(Import, DuplicateOfAnEarlierRowOfTheFile) {
    ImportData d;
    const ImportPlan p =
        d.plan(u("客户名称,手机,地区\r\n甲公司,139,华北\r\n乙公司,139,华北\r\n甲 公司,,华北\r\n"));
    EXPECT_EQ(p.rows[1].earlierRow, 2);
    EXPECT_EQ(p.rows[2].earlierRow, 2);
    const ImportSummary s = d.import(p, OnDuplicate::Skip);
    EXPECT_EQ(s.added, 1);
    EXPECT_EQ(s.skipped, 2);
}

struct ChoiceCase {
    OnDuplicate choice;
    // Counts the import must report, and the customer count after it.
    int added, updated, skipped, count;
    const char* address;  // of record 1 afterwards
};

// Each case is one duplicate choice and what it must lead to.
class DuplicateChoice : public testing::TestWithParam<ChoiceCase> {};

// Before the import, record 1's address is 北京甲公司路1号, as the Skip and Add cases expect. Add leaves
// it and appends a second record. Update takes the row's address and region.
TEST_P(DuplicateChoice, SkipAddOrUpdate) {
    ImportData d;
    d.addCustomer(u("北京甲公司"), u("华北"), u("old"), QByteArray("photo"));
    const ImportPlan p = d.plan(u("客户名称,客户地址,联系人,地区\r\n北京甲公司,新地址,,北京\r\n"));
    const ImportSummary s = d.import(p, GetParam().choice);
    EXPECT_EQ(s.added, GetParam().added);
    EXPECT_EQ(s.updated, GetParam().updated);
    EXPECT_EQ(s.skipped, GetParam().skipped);
    EXPECT_EQ(d.customerCount(), GetParam().count);
    EXPECT_EQ(d.text(1, c::Address), u(GetParam().address));
    // An update keeps what the row leaves empty, and the photo.
    EXPECT_EQ(d.text(1, c::Contact), QString());
    EXPECT_EQ(d.field(store::kCustomerFile, 1, c::Photo).toByteArray(), QByteArray("photo"));
}

// Skip, Add and Update, each against the same existing customer.
INSTANTIATE_TEST_SUITE_P(Import, DuplicateChoice,
                         testing::Values(ChoiceCase{OnDuplicate::Skip, 0, 0, 1, 1, "北京甲公司路1号"},
                                         ChoiceCase{OnDuplicate::Add, 1, 0, 0, 2, "北京甲公司路1号"},
                                         ChoiceCase{OnDuplicate::Update, 0, 1, 0, 1, "新地址"}));

// An import that takes the plan's values (the command line's) writes what
// one that copies them writes, updates of rows added by the same file and
// rows naming new regions included.
TEST(Import, TakingThePlanWritesWhatCopyingItWrites) {
    // The two ImportData copies start alike. One import is given the plan as a named const value,
    // the other as a temporary, so the import may take its values over. The cases cover an update
    // of a row added earlier in the same file, a new region, a rejected row, and duplicates by
    // phone.
    const struct {
        const char* csv;
        OnDuplicate choice;
    } cases[] = {
        {"客户名称,客户地址,手机,地区\r\n甲,A,139,华北\r\n甲,B,,华北\r\n乙,C,139,北京\r\n丙,,,新区\r\n,D,,"
         "华北\r\n",
         OnDuplicate::Update},
        {"客户名称,客户地址,手机,地区\r\n甲,A,139,华北\r\n甲,B,,华北\r\n乙,C,139,北京\r\n", OnDuplicate::Add},
        {"客户名称,客户地址,手机,地区\r\n北京甲公司,新,,北京\r\n丁,E,138,华北\r\n戊,F,138,华北\r\n",
         OnDuplicate::Update},
        {"客户名称,客户地址,手机,地区\r\n北京甲公司,新,,北京\r\n丁,E,138,华北\r\n", OnDuplicate::Skip},
    };
    for (const auto& c : cases) {
        ImportData copied, taken;
        for (ImportData* d : {&copied, &taken}) d->addCustomer(u("北京甲公司"), u("华北"), u("old"));
        ImportOptions o;
        o.onDuplicate = c.choice;
        o.createRegions = true;
        const ImportPlan plan = copied.plan(u(c.csv));
        const ImportSummary a = runImport(plan, o, copied.customers(), copied.regions());
        const ImportSummary b = runImport(taken.plan(u(c.csv)), o, taken.customers(), taken.regions());
        // Identical summary texts and identical fields, record by record, mean the two paths wrote
        // the same thing.
        EXPECT_EQ(a.text(), b.text()) << c.csv;
        // Guards against a case that writes nothing and would pass anyway.
        EXPECT_GT(a.added + a.updated, 0) << c.csv;
        ASSERT_EQ(copied.customerCount(), taken.customerCount()) << c.csv;
        for (int r = 1; r <= copied.customerCount(); ++r)
            for (int f = 1; f <= c::kFieldCount; ++f)
                EXPECT_EQ(copied.field(store::kCustomerFile, r, f), taken.field(store::kCustomerFile, r, f))
                    << c.csv << " record " << r << " field " << f;
        // The plan copied from still holds its values.
        for (const RowPlan& row : plan.rows) EXPECT_EQ(row.values.size(), std::size_t(c::kFieldCount));
    }
}

// An empty cell in the row keeps the old 张三. The address is replaced, and the region is taken from
// the row.
TEST(Import, UpdateKeepsNonEmptyOldValuesAndTakesTheRegion) {
    ImportData d;
    store::Values v(c::kFieldCount, QString());
    v[c::Name - 1] = u("北京甲公司");
    v[c::Contact - 1] = u("张三");
    v[c::Region - 1] = u("华北");
    v[c::Photo - 1] = QByteArray();
    d.customers().append(v);
    d.import(d.plan(u("客户名称,联系人,客户地址,地区\r\n北京甲公司,,新地址,北京\r\n")), OnDuplicate::Update);
    EXPECT_EQ(d.text(1, c::Contact), u("张三"));
    EXPECT_EQ(d.text(1, c::Address), u("新地址"));
    EXPECT_EQ(d.text(1, c::Region), u("北京"));
}

// rows[1].choice overrides the default Skip for that row alone. 乙 is updated to B, and 甲 keeps the
// address the fixture gave it.
TEST(Import, PerRowChoiceWinsOverTheDefault) {
    ImportData d;
    d.addCustomer(u("甲"), u("华北"));
    d.addCustomer(u("乙"), u("华北"));
    ImportPlan p = d.plan(u("客户名称,客户地址,地区\r\n甲,A,华北\r\n乙,B,华北\r\n"));
    p.rows[1].choice = OnDuplicate::Update;
    const ImportSummary s = d.import(p, OnDuplicate::Skip);
    EXPECT_EQ(s.skipped, 1);
    EXPECT_EQ(s.updated, 1);
    EXPECT_EQ(d.text(1, c::Address), u("甲路1号"));
    EXPECT_EQ(d.text(2, c::Address), u("B"));
}

// The plan and the import both leave the customer and region cursors where they were, though the
// import updates one record, adds another, and creates the region 西南.
TEST(Import, CursorsStayWhereTheProgramHadThem) {
    ImportData d;
    d.addCustomer(u("甲"), u("华北"));
    d.addCustomer(u("乙"), u("华北"));
    d.customers().goTo(1);
    d.regions().goTo(2);
    const ImportPlan p = d.plan(u("客户名称,客户地址,地区\r\n乙,新,华北\r\n丙,丙路,西南\r\n"));
    EXPECT_EQ(d.customers().position(), 1);
    const ImportSummary s = d.import(p, OnDuplicate::Update);
    EXPECT_EQ(s.updated, 1);
    EXPECT_EQ(s.added, 1);
    EXPECT_EQ(d.customers().position(), 1);
    EXPECT_EQ(d.regions().position(), 2);
}

// Closing all tables first makes the snapshot the bytes on disk. The progress callback stops the
// import once done reaches 500 of the 1001 rows. The import then reports cancelled, counts nothing
// added, and leaves every file in the data folder as it was, new regions included.
TEST(Import, CancelledImportChangesNoFile) {
    ImportData d;
    d.fillEveryTable();
    d.program.closeAllTables();
    const auto before = dataBytes(d.run.dataDir());
    QString csv = u("客户名称,地区\r\n");
    for (int i = 0; i < 1000; ++i) csv += u("客户%1,新地区%2\r\n").arg(i).arg(i % 3);
    csv += u("北京甲公司,华北\r\n");
    const ImportPlan p = d.plan(csv);
    ImportOptions o;
    o.onDuplicate = OnDuplicate::Update;
    o.createRegions = true;
    int asked = 0;
    o.progress = [&](int done, int total) {
        ++asked;
        EXPECT_LE(done, total);
        return done < 500;
    };
    const ImportSummary s = runImport(p, o, d.customers(), d.regions());
    EXPECT_TRUE(s.cancelled);
    EXPECT_GT(asked, 0);
    EXPECT_EQ(s.added, 0);
    d.program.closeAllTables();
    EXPECT_EQ(changedFiles(before, dataBytes(d.run.dataDir())), QStringList());
}

// The plan is made while the customer table holds two records. A second RecordStore then clears
// that table, so updating record 1 of the plan fails inside the write. The StoreError must leave
// the files exactly as the clearing left them.
TEST(Import, FailedImportChangesNoFile) {
    ImportData d;
    d.fillEveryTable();
    d.program.closeAllTables();
    const auto before = dataBytes(d.run.dataDir());
    // A plan made for a customer table that has since lost its records: the
    // update of record 1 fails inside the write.
    const ImportPlan p = d.plan(u("客户名称,地区\r\n新客户,新地区\r\n北京甲公司,华北\r\n"));
    ASSERT_GT(p.rows[1].existingKey, 0);
    store::Values gone;
    {
        // Another program empties the customer table under the plan.
        store::RecordStore other;
        store::Table t = other.open(d.run.data(store::kCustomerFile));
        ASSERT_EQ(t.count(), 2);
        t.goTo(1);
        gone = t.readAll();
        t.clear();
    }
    const auto emptied = dataBytes(d.run.dataDir());
    EXPECT_THROW(d.import(p, OnDuplicate::Update, true), store::StoreError);
    d.program.closeAllTables();
    EXPECT_EQ(changedFiles(emptied, dataBytes(d.run.dataDir())), QStringList());
    // Only the customer table's two files were changed, and only by the other program's clearing.
    EXPECT_EQ(changedFiles(before, emptied),
              (QStringList{QStringLiteral("khb.edb"), QStringLiteral("khb.edt")}));
}

// The preview's plan, then customers deleted in the program before 导入: an
// update goes to the customer the row matched, wherever it is now, and a row
// whose match is gone is added instead of overwriting whoever took its place.
TEST(Import, UpdatesGoToTheMatchedCustomerAfterOthersWereDeleted) {
    // Three customers, then a plan that updates 乙 and 丙. Removing 甲 moves the other two up one
    // place, and 乙 is then removed as well.
    ImportData d;
    for (const char* name : {"甲公司", "乙公司", "丙公司"}) d.addCustomer(u(name), u("北京"));
    const ImportPlan p = d.plan(u("客户名称,客户地址,地区\r\n乙公司,乙新址,北京\r\n丙公司,丙新址,北京\r\n"));
    ASSERT_EQ(p.rows.size(), 2u);
    store::Table t = d.customers();
    ASSERT_TRUE(t.removeKey(t.keyOf(1)));  // 甲公司: 乙 and 丙 move up
    ASSERT_TRUE(t.removeKey(t.keyOf(1)));  // 乙公司 itself
    // Updates find their record by key, not position. 丙, now record 1, is updated. 乙's key is
    // gone, so its row is added as record 2.
    const ImportSummary s = d.import(p, OnDuplicate::Update);
    EXPECT_EQ(s.updated, 1);
    EXPECT_EQ(s.added, 1);
    ASSERT_EQ(d.customerCount(), 2);
    EXPECT_EQ(d.text(1, c::Name), u("丙公司"));
    EXPECT_EQ(d.text(1, c::Address), u("丙新址"));
    EXPECT_EQ(d.text(2, c::Name), u("乙公司"));
    EXPECT_EQ(d.text(2, c::Address), u("乙新址"));
}

// writeRejectedRows writes the header plus a 拒绝原因 column, with a UTF-8 BOM, and quotes "无名,路" so
// that it reads back as one cell. The corrected rows import again: the reason column maps to
// kNotImported, and default options are used. Together with 丙公司 from the first import, that makes
// three customers.
TEST(Import, RejectedRowsFileCanBeImportedAgain) {
    ImportData d;
    const ImportPlan p =
        d.plan(u("客户名称,客户地址,地区\r\n,\"无名,路\",华北\r\n乙公司,乙路,\r\n丙公司,丙路,华北\r\n"));
    const ImportSummary s = d.import(p);
    ASSERT_EQ(s.rejected.size(), 2u);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rejected.csv"));
    ASSERT_TRUE(writeRejectedRows(path, p, s));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    Sheet back = readCsv(bytes);
    ASSERT_EQ(back.rows.size(), 3u);
    EXPECT_EQ(back.rows[0].cells, (QStringList{u("客户名称"), u("客户地址"), u("地区"), u("拒绝原因")}));
    EXPECT_EQ(back.rows[1].cells, (QStringList{"", u("无名,路"), u("华北"), u("客户名称为空")}));
    EXPECT_EQ(back.rows[2].cells, (QStringList{u("乙公司"), u("乙路"), "", u("所属地区为空")}));
    // Corrected and imported again.
    back.rows[1].cells.set(0, u("甲公司"));
    back.rows[2].cells.set(2, u("北京"));
    const ColumnMapping m = guessMapping(back);
    EXPECT_EQ(m.fieldOf(3), kNotImported);
    const ImportSummary again =
        runImport(planImport(back, m, d.customers(), d.regions()), {}, d.customers(), d.regions());
    EXPECT_EQ(again.added, 2);
    EXPECT_TRUE(again.rejected.empty());
    EXPECT_EQ(d.customerCount(), 3);
}

// When the folder does not exist, the write returns false, and no folder is made along the way.
TEST(Import, RejectedRowsFileInAFolderThatIsNotThereFails) {
    ImportData d;
    const ImportPlan p = d.plan(u("客户名称,地区\r\n,华北\r\n"));
    const ImportSummary s = d.import(p);
    QTemporaryDir dir;
    EXPECT_FALSE(writeRejectedRows(dir.filePath(QStringLiteral("no/such/x.csv")), p, s));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

// The counts of the summary text. Rejections are counted by entries in rejected. The regions part,
// after a semicolon, appears only once regionsCreated has a name.
TEST(Import, SummaryText) {
    ImportSummary s;
    s.added = 3;
    s.updated = 1;
    s.skipped = 2;
    s.rejected.push_back({});
    EXPECT_EQ(s.text(), u("新增 3 个客户，更新 1 个，跳过 2 个，拒绝 1 行。"));
    s.regionsCreated << u("西南");
    EXPECT_EQ(s.text(), u("新增 3 个客户，更新 1 个，跳过 2 个，拒绝 1 行；新建一级地区 1 个。"));
}

}  // namespace
