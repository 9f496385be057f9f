#pragma once
// The browse page (tab page 2 "浏览查询" of the main window): the customer
// table in the grid 表格2, and the print settings, where fifteen column boxes
// choose the fields of a print-column copy (dyk.edb) that the grid then shows
// and prints. Activating a row of the customer table (or of a query result)
// asks for the customer to be opened in the add-record window.
//
// The page is laid out in the tab control's own coordinates (its tab strip
// included) and keeps itself at the tab control's origin.
//
// "&F.查询" opens the query window modally; the grid then shows its result,
// and the customer table again once the window is closed.
// "&S.另存为Excel" exports the customer table, the settings' "另存为Excel"
// the print-column copy (export_action.h).

#include "program/program.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QTabWidget;

namespace Ui {
class BrowsePage;
}

namespace reports {

class QueryWindow;
class ReportGrid;

class BrowsePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnBoxes = 15;
    static constexpr int kGridHeight = 408;
    static constexpr int kGridHeightWithSettings = 296;

    BrowsePage(app::Program& program, QWidget* parent = nullptr);
    ~BrowsePage() override;

    // Keeps the page at the origin of the tab control whose page it is on.
    void placeIn(QTabWidget* tabs);

    ReportGrid* grid() const;
    QGroupBox* printSettingsGroup() const;
    // 选择框1 to 选择框15.
    QCheckBox* columnBox(int i) const;
    bool printSettingsShown() const;

    // --- What the main window calls -------------------------------------
    // The page becomes the one shown: the grid shows the customer table,
    // read afresh.
    void enter();
    // Main window creation: the print settings start hidden.
    void hidePrintSettings();
    // A query result (cxb.edb) shown in the grid, with the number of the
    // customer record each result row came from, in row order.
    void showQueryResult(std::vector<store::RecordKey> customers);
    // After a customer was changed elsewhere: the grid reads its file again.
    void refresh();
    // Reads the grid again when it shows the customer table (a customer was
    // added, changed or removed anywhere).
    void followCustomers();

    // --- The page's handlers --------------------------------------------
    void openPrintSettings();      // "&P.打　印"
    void tickAllColumns(bool on);  // "全选"
    void saveColumnChoice();       // "保存设置"
    void previewGrid();            // "打印": what the grid shows, under printTitle()
    QString printTitle() const;    // CompanyHeader name + "客户资料"
    void closePrintSettings();     // "退出设置"
    void stepScale();              // right button on the grid
    void activateRow();            // the grid's RowActivated
    // The customer of the grid row under the cursor while the grid shows the
    // customer table or a query result; 0 otherwise (no row, the print-column
    // copy, a result row whose customer was deleted since).
    store::RecordKey customerUnderCursor() const;
    QueryWindow* openQuery();   // "&F.查询": the window, shown modally
    void exportCustomers();     // "&S.另存为Excel"
    void exportPrintColumns();  // "另存为Excel" of the print settings

signals:
    // "&B.返　回": back to the customer form page.
    void backRequested();
    // Open the add-record window on this record of the customer table.
    void customerActivated(store::RecordKey customer);
    // A query window was opened (it deletes itself when closed).
    void queryWindowOpened(reports::QueryWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void setGridHeight(int height);
    QString customerPath() const;
    store::RecordKey rowCustomer(bool* removed) const;

    app::Program& program_;
    std::unique_ptr<Ui::BrowsePage> ui_;
    QTabWidget* tabs_ = nullptr;
    // The fifteen boxes in field order, listed the first time the settings
    // open and kept from then on.
    std::vector<QCheckBox*> columnList_;
    std::vector<store::RecordKey> queryRecords_;  // the customer of each query result row
};

}  // namespace reports
