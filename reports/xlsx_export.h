#pragma once
// A record file saved as a real Excel workbook (.xlsx): one worksheet, the
// field names in the first row, then one row per record in record order, every
// cell a text cell in the text number format ("@"), so a spreadsheet keeps
// leading zeros, long digit strings and texts beginning with "=" as they are,
// also when such a cell is edited. A photo cell is empty without a photo and
// "[图片 N 字节]" with N bytes; logical values and dates are written as the
// browse grid shows them.
//
// The workbook is written to a temporary file beside the output and takes the
// output's name only when it is complete and on disk: a failure leaves no file
// behind and an older file of that name as it was.

#include "reports/export_sheet.h"
#include "store/record_store.h"

#include <QString>
#include <QStringList>

namespace reports {

// Writes the open record file; true on success, false on any failure.
bool exportXlsx(store::Table source, const QString& outputPath);

// Opens the record file at sourcePath on a connection of its own (the source
// may be open elsewhere in the program) and writes it; false when it cannot be
// opened, or on any other failure.
bool exportXlsxFile(const QString& sourcePath, const QString& outputPath);

// The same with what failed told: fieldNames choose and order the columns by
// stored field name (empty: every field), as writeSpreadsheet() does.
ExportResult writeWorkbook(const QString& sourcePath, const QString& outputPath,
                           const QStringList& fieldNames = {});

}  // namespace reports
