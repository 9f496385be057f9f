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

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace customers::import {

// A file that cannot be read as a sheet; what() is UTF-8 text for the user.
class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

struct SheetRow {
    int number = 0;     // row number in the file, from 1
    QStringList cells;  // trailing empty cells may be missing
};

struct Sheet {
    std::vector<SheetRow> rows;  // in file order; rows without any cell left out
};

enum class SheetFormat { Csv, Xlsx, BinaryXls, HtmlXls };

// What the bytes at the start of a file say it is: a ZIP archive is .xlsx, a
// compound document .xls, a text that starts with an HTML tag this program's
// own .xls, anything else CSV.
SheetFormat formatOf(const QByteArray& head);

// Reads the file; throws SheetError.
Sheet readSheet(const QString& path);

// Each reader on its own; throw SheetError.
Sheet readCsv(const QByteArray& bytes);
Sheet readHtmlSheet(const QByteArray& bytes);
Sheet readXlsx(const QString& path);
Sheet readBinaryXls(const QString& path);

// Text of a file in UTF-8 (with or without byte-order mark) or, when it is not
// well-formed UTF-8, GBK.
QString decodeText(const QByteArray& bytes);

// Rows as CSV: UTF-8 with a byte-order mark, CR LF after each row, a cell
// quoted when it holds a comma, a quote, a line break or leading or trailing
// spaces.
QByteArray csvBytes(const std::vector<QStringList>& rows);

}  // namespace customers::import
