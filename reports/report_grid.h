#pragma once
// ReportGrid: the grid behind every report and the browse page. It shows
// either its sheet (a template filled cell by cell, see sheet.h) or, once a
// SourceFile is set, a record file of the data folder: one row per record,
// read as the view needs it (RecordSourceModel), never a widget per cell.
// It previews and prints what it shows through the program's print
// functions, by its PrintSettings.
//
// RowActivated is raised by a double click on a row and by Enter or Return.

#include "reports/grid_content.h"
#include "reports/grid_painter.h"
#include "reports/grid_scale.h"
#include "reports/print_settings.h"
#include "reports/sheet.h"

#include <QPrinter>
#include <QTableView>

#include <memory>
#include <vector>

class QStyledItemDelegate;

namespace app {
class Program;
}

namespace reports {

class RecordSourceModel;
class SheetModel;
class SheetDelegate;

class ReportGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(int Scale READ Scale WRITE setScale)
    Q_PROPERTY(QString SourceFile READ SourceFile)
public:
    explicit ReportGrid(QWidget* parent = nullptr);
    ~ReportGrid() override;

    // Record-file sources are opened through the program's tables; without
    // it SourceFile cannot be set.
    void attachProgram(app::Program& program);

    // --- Sheet operations (the reports) -------------------------------------
    Sheet& sheet() { return sheet_; }
    const Sheet& sheet() const { return sheet_; }
    bool LoadTemplate(const QString& path);
    void PrepareSheet();
    bool SetCellText(int row, int column, const QString& text);
    bool SetCellPicture(int row, int column, const QByteArray& bytes);
    void SetFixedRows(int n);
    void AppendRows(int count = 1);
    bool SetRangeBorders(int firstRow, int firstColumn, int lastRow, int lastColumn, unsigned mask);
    bool SetRangeBorders(int row, int firstColumn, int lastColumn, unsigned mask);
    bool SetRangeBackground(int firstRow, int firstColumn, int lastRow, int lastColumn, int colour);
    bool SetRangeBackground(int row, int firstColumn, int lastColumn, int colour);
    bool FormatRange(int row, int column, int rows, int columns, int style);
    void SetPrintSettings(const PrintSettings& settings);
    const PrintSettings& printSettings() const { return sheet_.printSettings(); }
    // The print dialog on the grid's printer; false when the user cancels
    // (a direct print then does not happen).
    bool PrintSetup();

    // --- View -------------------------------------------------------------------
    // The print preview of what the grid shows (its sheet or its record
    // file); the user prints or saves a PDF file from it. The rows are
    // measured and the pages planned once; the preview then paints only the
    // page looked at. Throws StoreError when the record file fails while the
    // pages are made.
    void Preview();
    // Prints at once on the grid's printer, with the document title.
    void Print(const QString& title = {});
    // The row under the grid's cursor from 1, 0 for none; with a record file
    // shown, the record number.
    int CurrentRow() const;
    // Display scale in percent (default 100).
    int Scale() const { return scale_; }
    void setScale(int percent);
    // The record file the grid shows; empty while it shows its sheet.
    QString SourceFile() const { return sourceFile_; }
    // Shows the record file at path (a file of the data folder); an empty
    // path shows the sheet again. Setting the same path again reads the file
    // afresh. A path to no file shows nothing (no columns, no rows). Throws
    // StoreError (TableUnavailable) when the file cannot be opened; the grid
    // then shows nothing.
    void setSourceFile(const QString& path);
    // Reads the record file again (after it changed).
    void refreshSource();
    bool showsRecordFile() const { return !sourceFile_.isEmpty(); }
    RecordSourceModel* recordModel() const { return recordModel_; }

    // What Preview and Print paint.
    std::unique_ptr<GridContent> printContent() const;
    QPrinter& printer() { return printer_; }
    // The outcome of the last preview or print.
    const PaintResult& lastPrint() const { return lastPrint_; }
    // The grid's column widths in sheet pixels at scale 100.
    int baseColumnWidth(int column) const;
    // Gives the record file's columns these widths (sheet pixels at scale
    // 100, by field) on screen and on paper, until another file is shown.
    void setColumnWidths(std::vector<int> widths);

    static QString previewTitle() { return QStringLiteral("打印预览"); }

signals:
    void RowActivated();
    // The right mouse button went down on the grid.
    void rightButtonPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void sheetChanged();
    void reloadSheet();
    void applyScale();
    void showNothing();
    void reportReadFailure();
    void paintWith(QPrinter* printer, const GridContent& content);
    // Tells why the last print stopped early; a record file that failed is
    // thrown on as StoreError.
    void reportPrintFailure();

    app::Program* program_ = nullptr;
    Sheet sheet_;
    SheetModel* sheetModel_ = nullptr;
    SheetDelegate* sheetDelegate_ = nullptr;
    RecordSourceModel* recordModel_ = nullptr;
    QStyledItemDelegate* recordDelegate_ = nullptr;
    QString sourceFile_;
    std::vector<int> recordWidths_;  // by field, sheet pixels at scale 100
    int scale_ = kDefaultScale;
    bool reloadPending_ = false;
    bool applyingScale_ = false;
    QPrinter printer_{QPrinter::HighResolution};
    PaintResult lastPrint_;
};

}  // namespace reports
