#pragma once
// The report prints of the main window: its hidden report grids (表格1 for the
// customer list and label sheets and the direct prints, 表格3 for the single
// customer sheet, 表格4 for the single person sheet, 表格5 for the person list)
// and one for the query window's lists, so that a query's preview leaves
// what 普打印 and 签打印 print alone.
//
// Each report loads its template from the data folder, empties its grid,
// fills a sheet of its own and hands it to the grid, sets its print settings
// and opens the preview (print, or save as PDF, from there). A template that
// cannot be loaded is told with one message box, nothing is printed and the
// grid keeps what it had. A record file that fails midway leaves the grid
// empty (a direct print then builds the list afresh): the previous report is
// let go before the new one is filled, so a list over many customers is
// never held twice.
//
// The operations read record files and throw StoreError when one fails:
// connect them through app::guarded().

#include "reports/customer_reports.h"
#include "reports/person_reports.h"

#include <QObject>
#include <QString>

class QWidget;

namespace app {
class Program;
}

namespace reports {

class ReportGrid;

class ReportPrinter : public QObject {
    Q_OBJECT
public:
    // window: the main window; the hidden grids are its children and it
    // owns the message boxes.
    ReportPrinter(app::Program& program, QWidget* window);
    ~ReportPrinter() override;

    // Each returns false when its template could not be loaded (told).
    bool previewCustomerList();    // "普打印预览": customer table, list sheet
    bool previewCustomerLabels();  // "便签打印预览": customer table, label sheet
    // "普打印" and "签打印": the print dialog on the shared sheet, then the
    // print with the title CompanyHeader name + "客户资料". It prints what
    // the last list or label preview left there; before any, it builds the
    // customer list sheet first.
    void printDirect();
    // The single customer sheet of the values a form shows.
    bool printCustomer(const CustomerValues& values);
    // The single person sheet of the values the person page shows.
    bool printPerson(const PersonValues& values);
    // "个人信息打印": the person table on the person list sheet.
    bool previewPersonList();
    // The query window's "普通打印" and "便签打印": the query result table
    // (cxb.edb) on the list and label sheets, query variants.
    bool previewQueryList();
    bool previewQueryLabels();

    ReportGrid& listGrid() const { return *listGrid_; }              // 表格1
    ReportGrid& customerGrid() const { return *customerGrid_; }      // 表格3
    ReportGrid& personGrid() const { return *personGrid_; }          // 表格4
    ReportGrid& personListGrid() const { return *personListGrid_; }  // 表格5
    ReportGrid& queryGrid() const { return *queryGrid_; }
    // Whether a list or label sheet fills 表格1 (what a direct print prints).
    bool listGridFilled() const { return listFilled_; }

    static QString templateFailureText();                         // "打开Dorvane模板失败!"
    static QString personTemplateFailureText();                   // "打开个人信息模板失败!"
    static QString templateFailureTitle();                        // "错误"
    static QString directPrintTitle(const QString& companyName);  // name + "客户资料"

private:
    enum class Prepare { No, Yes };
    // Loads the template into a new sheet (false and the message when it
    // cannot), fills it, hands it to the grid and sets the print settings.
    template <typename Fill>
    bool build(ReportGrid& grid, const char* templateName, const QString& failure, Prepare prepare,
               const PrintSettings& settings, Fill fill);
    bool buildCustomerList();
    void preview(ReportGrid& grid);

    app::Program& program_;
    QWidget* window_;
    ReportGrid* listGrid_;
    ReportGrid* customerGrid_;
    ReportGrid* personGrid_;
    ReportGrid* personListGrid_;
    ReportGrid* queryGrid_;
    bool listFilled_ = false;
};

}  // namespace reports
