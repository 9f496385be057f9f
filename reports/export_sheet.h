#pragma once
// The spreadsheet export: a record file saved as the HTML text that
// spreadsheet programs open as a worksheet, under the extension ".xls".
//
// The file is GBK text with CR LF line ends: the 208 header lines of the
// worksheet, a row of field names, one row per record with one cell per
// field in field order, and the footer. Every cell has the class xl24, which
// the first rule of the header's style sheet gives the text number format
// (mso-number-format "\@"; first, as LibreOffice reads no rule after the
// header's "<!-table" one):
// a spreadsheet keeps each cell as the text stored, so postcodes keep their
// leading zeros, long account numbers their digits, and a text beginning with
// "=" is never taken for a formula.
//
// Cell texts are made safe for HTML: "&", "<", ">" and the double quote become
// entities, and a character GBK lacks becomes a numeric reference (&#N;), so
// the file stays GBK throughout. A line break (CR LF, LF or CR) is written as
// the reference &#10;: a spreadsheet keeps it inside its cell, where a <br>
// tag would start a new row in those that ignore the header's br rule (as
// LibreOffice does). A blank next to another blank or at either end of a
// cell is written &#32;, which HTML does not fold away. A byte-array cell (the
// photo) is empty without bytes and "[图片 N 字节]" with N bytes; logical
// values are 是 / 否 and dates yyyy-MM-dd hh:mm:ss, as the browse grid shows
// them.
//
// The source is read through a connection of the writer's own, a record at
// a time (the store reads its records in batches), and each row is written
// as it is read: nothing collects the table in memory. The rows go to a
// temporary file beside the output, which takes the output's name only once
// everything is written; a failed or stopped export leaves no file behind
// and an older file of that name as it was.

#include "store/record_store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace reports {

// How far a long export has come. advance() is called after the header and
// after every record row; the receiver decides how often to act on it (the
// windows run pending events at most every 50 ms). Returning false stops the
// export.
class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    virtual bool advance(int recordsDone, int recordCount) = 0;
};

enum class ExportStatus {
    Written,            // the whole file is in place
    SourceUnavailable,  // the record file is missing, damaged or unreadable
    UnknownField,       // a field name the record file does not have
    WriteFailed,        // the output could not be written (folder, disk full ...)
    Stopped,            // the progress receiver stopped it
};

struct ExportResult {
    ExportStatus status = ExportStatus::Written;
    QString detail;   // what failed, in plain words, for the command line
    int records = 0;  // rows written
    bool ok() const { return status == ExportStatus::Written; }
};

// Writes the record file at sourcePath as a spreadsheet file at outputPath.
// fieldNames chooses and orders the columns by stored field name; empty
// means every field in field order.
ExportResult writeSpreadsheet(const QString& sourcePath, const QString& outputPath,
                              const QStringList& fieldNames = {}, ExportProgress* progress = nullptr);

// The writer the three export buttons share: every field; true on success.
inline bool ExportSheet(const QString& sourcePath, const QString& outputPath,
                        ExportProgress* progress = nullptr) {
    return writeSpreadsheet(sourcePath, outputPath, {}, progress).ok();
}

// The columns fieldNames choose from layout, as field numbers (from 1) in the
// order given; every field in field order when fieldNames is empty. An
// UnknownField result names a field the layout lacks.
ExportResult chooseFields(const store::Layout& layout, const QStringList& fieldNames,
                          const QString& sourcePath, std::vector<int>* fields);

// The header lines, each without its line end, in GBK.
inline constexpr std::size_t kSheetHeaderLineCount = 208;
const std::vector<QByteArray>& sheetHeaderLines();

// A cell text as it is written into the file (HTML-safe GBK).
QByteArray sheetCellText(QStringView text);

// The text of a photo cell for a photo of `bytes` bytes.
QString photoCellText(qsizetype bytes);

}  // namespace reports
