// .xls in the old binary format (BIFF), through FreeXL: the first sheet.
#include "customers/import/sheet.h"

#include <QFile>

#include <cmath>

#include <freexl.h>

namespace customers::import {

namespace {

class Workbook {
public:
    explicit Workbook(const QString& path) {
        if (freexl_open(QFile::encodeName(path).constData(), &handle_) != FREEXL_OK) {
            handle_ = nullptr;
            throw SheetError(QStringLiteral("这个 .xls 文件无法读取（不是完好的 Excel 97-2003 工作簿）。"));
        }
    }
    ~Workbook() {
        if (handle_) freexl_close(handle_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    const void* handle() const { return handle_; }

private:
    const void* handle_ = nullptr;
};

QString doubleText(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

}  // namespace

Sheet readBinaryXls(const QString& path) {
    Workbook book(path);
    unsigned int sheets = 0;
    if (freexl_get_info(book.handle(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw SheetError(QStringLiteral("这个 .xls 文件里没有工作表。"));
    if (freexl_select_active_worksheet(book.handle(), 0) != FREEXL_OK)
        throw SheetError(QStringLiteral("这个 .xls 文件的第一个工作表无法读取。"));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(book.handle(), &rows, &columns) != FREEXL_OK)
        throw SheetError(QStringLiteral("这个 .xls 文件的第一个工作表无法读取。"));
    if (columns > kMaxColumns)
        throw SheetError(QStringLiteral("这个 .xls 文件的第一个工作表有 %1 列，导入最多读 %2 列的表格。")
                             .arg(columns)
                             .arg(kMaxColumns));
    Sheet sheet;
    for (unsigned int r = 0; r < rows; ++r) {
        SheetCells cells;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(book.handle(), r, c, &v) != FREEXL_OK)
                throw SheetError(
                    QStringLiteral("这个 .xls 文件第%1行第%2列无法读取。").arg(r + 1).arg(c + 1));
            QString text;
            switch (v.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = doubleText(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    text = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
                    break;
                default:
                    break;
            }
            addCell(cells, int(r) + 1, c, text);
        }
        addRow(sheet, int(r) + 1, std::move(cells));
    }
    return sheet;
}

}  // namespace customers::import
