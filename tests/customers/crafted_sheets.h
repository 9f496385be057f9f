#pragma once
// Small spreadsheets that ask a reader for much, made by the tests: .xlsx
// parts written straight into a ZIP archive (libzip, so that nothing checks
// them on the way), .xls through Biff8Writer.

#include "tests/customers/biff8_writer.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>
#include <vector>

#include <zip.h>

namespace testsupport {

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A ZIP archive of the parts given (name, content), compressed.
inline bool writeZip(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& parts) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    for (const auto& [name, content] : parts) {
        zip_source_t* source = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(z, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0) {
            if (source && index < 0) zip_source_free(source);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;  // the parts are read here: they live until then
}

// An .xlsx whose first row names 客户名称 and 地区 and whose next `rows` rows
// show one shared string, `text`, in both columns.
inline bool writeSharedStringXlsx(const QString& path, const QString& text, int rows) {
    QByteArray strings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    strings += "<si><t>" + QStringLiteral("客户名称").toUtf8() + "</t></si>";
    strings += "<si><t>" + QStringLiteral("地区").toUtf8() + "</t></si>";
    strings += "<si><t>" + text.toUtf8() + "</t></si></sst>";
    QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>";
    for (int r = 2; r <= rows + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>2</v></c><c r=\"B" + n +
                 "\" t=\"s\"><v>2</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    return writeZip(path, {{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheet}});
}

// An .xls whose first row names 客户名称, 地区 and 备注 and whose next `rows`
// rows each hold a customer, a region and, as a date, the number `days`.
inline QByteArray datesXls(int rows, double days) {
    std::vector<std::vector<XlsCell>> cells;
    cells.push_back({XlsCell(QStringLiteral("客户名称")), XlsCell(QStringLiteral("地区")),
                     XlsCell(QStringLiteral("备注"))});
    for (int r = 0; r < rows; ++r)
        cells.push_back({XlsCell(QStringLiteral("客户%1").arg(r)), XlsCell(QStringLiteral("华北")),
                         XlsCell(XlsDate{days})});
    return Biff8Writer::workbook(cells);
}

// An .xls whose first row names 客户名称 and 地区 and whose next `rows` rows
// show one shared string, `text`, in both columns.
inline QByteArray sharedStringXls(const QString& text, int rows) {
    std::vector<std::vector<XlsCell>> cells;
    cells.push_back({XlsCell(QStringLiteral("客户名称")), XlsCell(QStringLiteral("地区"))});
    for (int r = 0; r < rows; ++r) cells.push_back({XlsCell(text), XlsCell(text)});
    return Biff8Writer::workbook(cells);
}

}  // namespace testsupport
