#pragma once
// Spreadsheets read for the customer import: every sheet becomes rows of text
// cells, whatever file it came from.
//
//  - CSV: UTF-8 with or without a byte-order mark, or GBK (a file that is not
//    well-formed UTF-8 is read as GBK); RFC 4180 quoting (commas, doubled
//    quotes and line breaks inside quoted cells).
//  - .xlsx: the first sheet; shared strings, inline strings, numbers.
//  - .xls in the old binary format (BIFF, read through FreeXL): the first
//    sheet.
//  - .xls as this program writes it: an HTML table in GBK, "<br>" for a line
//    break inside a cell, HTML character references.
//
// The format is told by the file's first bytes, not by its name. Plain code:
// no widgets.
//
// What a file may cost is bounded, whatever it says about itself: a file (and
// each part of an .xlsx) of at most kMaxFileBytes, at most kMaxRows rows with
// text and no text past column kMaxColumns; rows keep only the cells that hold
// text, so a cell far to the right costs no more than one at the left. A cell
// holds at most kMaxCellChars characters, as in a spreadsheet program, and a
// sheet no more text than a file of kMaxFileBytes could: the texts an .xlsx
// or .xls shares between cells count once for every cell that shows them, and
// are counted before they are taken in. Text with NUL or another control
// character (tab and line breaks apart) is refused. Past a limit the file is
// refused with a message naming it. The .xls reader's own process runs within
// a time and a memory limit besides (XlsLimits).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

namespace customers::import {

// A file that cannot be read as a sheet; what() is UTF-8 text for the user.
class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A read stopped through ReadStop; nothing of the file is kept.
class ReadStopped : public std::exception {
public:
    const char* what() const noexcept override { return "read stopped"; }
};

// Lets another thread stop a read: once stop() is called, the reader throws
// ReadStopped at its next look (at the end of each row, and several times a
// second while the .xls reader waits for its process).
class ReadStop {
public:
    void stop() { stopped_.store(true, std::memory_order_relaxed); }
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> stopped_{false};
};

// Limits of what an import reads (see above).
inline constexpr int kMaxColumns = 256;  // the widest sheet the old .xls format holds
inline constexpr int kMaxRows = 500000;
inline constexpr qint64 kMaxFileBytes = 128ll * 1024 * 1024;
inline constexpr int kMaxCellChars = 32767;  // the longest text a spreadsheet cell holds

// What the .xls reader's process may use before the file is refused: seconds
// of processor time and on the clock, and memory (address space) beyond what
// the process starts with; 0 memory: no limit of its own.
struct XlsLimits {
    int cpuSeconds = 30;
    int seconds = 60;
    qint64 memoryBytes = 1024ll * 1024 * 1024;
};

// The cells of a row that hold text, by column (from 0). Copies share the
// cells until one of them changes, so a plan that keeps every row's cells
// costs no copy of them.
class SheetCells {
public:
    SheetCells() = default;
    SheetCells(const QStringList& cells);  // NOLINT: a row as a list of cells converts

    // One past the last column with text.
    int size() const { return cells_.empty() ? 0 : cells_.back().first + 1; }
    bool isEmpty() const { return cells_.empty(); }
    // The text of a column; empty when it holds none.
    QString value(int column) const;
    // Sets a column's text; an empty text takes the cell out.
    void set(int column, const QString& text);
    // Room for this many cells without growing.
    void reserve(int cells) { cells_.reserve(qsizetype(cells)); }
    // The cells from column 0 to the last with text.
    QStringList toList() const;
    // The cells with text, in column order.
    const QList<std::pair<int, QString>>& entries() const { return cells_; }

    friend bool operator==(const SheetCells& a, const SheetCells& b) { return a.cells_ == b.cells_; }
    friend bool operator==(const SheetCells& a, const QStringList& b) { return a.toList() == b; }

private:
    QList<std::pair<int, QString>> cells_;
};

struct SheetRow {
    int number = 0;    // row number in the file, from 1
    SheetCells cells;  // the cells with text
};

struct Sheet {
    std::vector<SheetRow> rows;  // in file order; rows without any cell left out
};

enum class SheetFormat { Csv, Xlsx, BinaryXls, HtmlXls };

// What the bytes at the start of a file say it is: a ZIP archive is .xlsx, a
// compound document .xls, a text that starts with an HTML tag this program's
// own .xls, anything else CSV.
SheetFormat formatOf(const QByteArray& head);

// Reads the file; throws SheetError, or ReadStopped once stop asks for it.
Sheet readSheet(const QString& path, const ReadStop* stop = nullptr);

// Each reader on its own; throw SheetError (and ReadStopped).
Sheet readCsv(const QByteArray& bytes, const ReadStop* stop = nullptr);
Sheet readHtmlSheet(const QByteArray& bytes, const ReadStop* stop = nullptr);
Sheet readXlsx(const QString& path, const ReadStop* stop = nullptr);
Sheet readBinaryXls(const QString& path, const XlsLimits& limits = {}, const ReadStop* stop = nullptr);

// Refuses (SheetError) a cell's text that holds NUL or a control character
// other than tab, line feed and carriage return; row and column from 1.
void requirePlainText(const QString& text, int row, int column);

// Refuses (SheetError) a file or part larger than kMaxFileBytes; what names it
// in the message.
void requireReadableSize(qint64 bytes, const QString& what);

// Adds a row's cell while a sheet is read: empty text is left out, text past
// kMaxColumns, longer than kMaxCellChars or with a control character is
// refused (SheetError).
void addCell(SheetCells& cells, int row, int column, const QString& text);

// Refuses (SheetError) a cell of more than kMaxCellChars characters; row and
// column from 1.
void requireCellLength(qint64 chars, int row, int column);

// The text a sheet's cells show, counted cell by cell before each is taken
// in: past kMaxFileBytes characters (a file of the largest size holds no
// more) the file is refused (SheetError). A reader whose cells may share one
// text (.xlsx, .xls) counts every cell with it; the text of a CSV or HTML
// file is no longer than the file.
class TextCount {
public:
    void add(qint64 chars, int row);

private:
    qint64 chars_ = 0;
};

// Adds a row to a sheet when it has a cell; refuses more than kMaxRows.
// Throws ReadStopped once stop asks for it.
void addRow(Sheet& sheet, int number, SheetCells cells, const ReadStop* stop = nullptr);

// Text of a file in UTF-8 (with or without byte-order mark) or, when it is not
// well-formed UTF-8, GBK.
QString decodeText(const QByteArray& bytes);

// Rows as CSV: UTF-8 with a byte-order mark, CR LF after each row, a cell
// quoted when it holds a comma, a quote, a line break or leading or trailing
// spaces.
QByteArray csvBytes(const std::vector<QStringList>& rows);

}  // namespace customers::import
