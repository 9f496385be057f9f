#pragma once
// What the three export buttons do (the browse page's "&S.另存为Excel", its
// print settings' "另存为Excel" and the query window's "&P.另存Excel"): close
// the source table where the button says so, ask for a file name, write the
// spreadsheet file and tell the outcome.
//
// The chosen name gets ".xls" unless it already ends in ".xls" (in any case).
// A name ending in ".xlsx" (the dialog's second choice) is written as an
// Excel workbook instead, which spreadsheet programs open without the warning
// they give for a web page named .xls.
// A cancelled dialog writes nothing and tells nothing. While a long export
// runs, pending window events run at most every 50 ms; after a moment a
// progress dialog shows, and its 取消 stops the export (nothing is left on
// disk, nothing more is told).

#include "program/program.h"
#include "reports/export_sheet.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QWidget;

namespace reports {

struct ExportMessages {
    QString success;
    QString failure;
};

// "另存Excel成功！" / "另存Excel失败！": the customer table and the query result.
ExportMessages exportMessages();
// "另存为Excel成功！" / "另存为Excel失败！": the print-column copy.
ExportMessages saveAsMessages();

enum class ExportEnd { Cancelled, Written, Failed };

// Keeps the windows alive during an export: pending events run at most every
// 50 ms. An export still running after 400 ms shows a modal progress dialog
// (its 取消 stops the export); until then user input waits, so nothing can
// start a second action meanwhile.
class WindowExportProgress : public ExportProgress {
public:
    static constexpr int kEventPeriodMs = 50;
    static constexpr int kDialogAfterMs = 400;

    explicit WindowExportProgress(QWidget* parent);
    ~WindowExportProgress() override;
    bool advance(int recordsDone, int recordCount) override;
    QProgressDialog* dialog() const { return dialog_; }

private:
    QPointer<QWidget> parent_;
    QElapsedTimer started_;
    QElapsedTimer lastEvents_;
    QPointer<QProgressDialog> dialog_;
};

// sourceFile: a file of the data folder ("khb.edb" ...). closeFirst: the
// table is closed in the program's tables before the dialog, unless a window
// still uses it (Program::holdTable); the writer reads the file through its
// own connection either way.
ExportEnd exportToSpreadsheet(app::Program& program, QWidget* parent, const char* sourceFile, bool closeFirst,
                              const ExportMessages& messages);

// The save dialog's choices: "Microsoft Excel(*.xls)", then the workbook.
QString exportFilter();
// Whether the chosen name asks for a workbook (ends in ".xlsx", any case).
bool isWorkbookName(const QString& chosen);

// The name chosen in the dialog as the file written: ".xls" appended unless
// it ends in ".xls" already (in any case).
QString spreadsheetPath(const QString& chosen);

}  // namespace reports
