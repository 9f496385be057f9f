// The main window's report prints: the pop-up menu "&P.打印", the tool bar's
// "打印" by page, and the 打印 buttons of the customer form page and the
// add-record window.
#include "app/main_window.h"
#include "customers/add_record_window.h"
#include "customers/customer_form_page.h"
#include "customers/person_page.h"
#include "program/guarded.h"
#include "reports/browse_page.h"
#include "reports/query_window.h"
#include "reports/report_printer.h"
#include "ui_main_window.h"

#include <QCursor>
#include <QMenu>
#include <QTabWidget>

namespace app {

namespace {

reports::PersonValues personSheetValues(const customers::PersonValues& p) {
    reports::PersonValues v;
    v.name = p.name;
    v.homeAddress = p.homeAddress;
    v.mobile = p.mobile;
    v.phs = p.phs;
    v.homePhone = p.homePhone;
    v.employer = p.employer;
    v.position = p.position;
    v.hobbies = p.hobbies;
    v.remarks = p.remarks;
    v.birthday = p.birthday;
    return v;
}

}  // namespace

void MainWindow::connectPrintActions() {
    printer_ = new reports::ReportPrinter(program_, this);
    const auto guard = [this](auto action) { return guarded(program_, this, action); };
    connect(ui_->plainPreviewAction, &QAction::triggered, this,
            guard([this] { printer_->previewCustomerList(); }));
    connect(ui_->notePreviewAction, &QAction::triggered, this,
            guard([this] { printer_->previewCustomerLabels(); }));
    // 普打印 and 签打印 both print what the shared sheet holds.
    connect(ui_->plainPrintAction, &QAction::triggered, this, guard([this] { printer_->printDirect(); }));
    connect(ui_->notePrintAction, &QAction::triggered, this, guard([this] { printer_->printDirect(); }));
    connect(ui_->printAction, &QAction::triggered, this, guard([this] { printShownPage(); }));
    connect(customerForm_, &customers::CustomerFormPage::printRequested, this,
            guard([this](const store::Values& values) { printCustomer(values, true); }));
    // The person page's prints: its 打印 and the pop-up item "个人信息打印"
    // (which the page passes on as a request).
    connect(personPage_, &customers::PersonPage::printPersonRequested, this,
            guard([this](const customers::PersonValues& person) {
                printer_->printPerson(personSheetValues(person));
            }));
    connect(personPage_, &customers::PersonPage::printPersonListRequested, this,
            guard([this] { printer_->previewPersonList(); }));
    // The query window's "普通打印" and "便签打印", for each window opened.
    connect(browsePage_, &reports::BrowsePage::queryWindowOpened, this, [this](reports::QueryWindow* window) {
        connect(window, &reports::QueryWindow::plainPrintRequested, window,
                guarded(program_, window, [this] { printer_->previewQueryList(); }));
        connect(window, &reports::QueryWindow::labelPrintRequested, window,
                guarded(program_, window, [this] { printer_->previewQueryLabels(); }));
    });
    for (QAction* a : {ui_->plainPreviewAction, ui_->notePreviewAction, ui_->plainPrintAction,
                       ui_->notePrintAction, ui_->printAction, ui_->personPrintAction})
        a->setEnabled(true);
}

void MainWindow::connectAddRecordPrint(customers::AddRecordWindow* window) {
    // The window has no company-account box: its sheet goes without that row.
    connect(window, &customers::AddRecordWindow::printRequested, window,
            guarded(program_, window, [this](const store::Values& values) { printCustomer(values, false); }));
}

void MainWindow::printCustomer(const store::Values& values, bool withAccount) {
    reports::CustomerValues customer = reports::CustomerValues::fromRecord(values);
    customer.withAccount = withAccount;
    printer_->printCustomer(customer);
}

void MainWindow::printShownPage() {
    switch (pageTabs()->currentIndex()) {
        case 0:
            printCustomer(customerForm_->formValues(), true);
            break;
        case 1:
            ui_->printMenu->popup(QCursor::pos());
            break;
        case 2:
            browsePage_->previewGrid();
            break;
        default:  // the person page: nothing
            break;
    }
}

QMenu* MainWindow::printMenu() const { return ui_->printMenu; }

}  // namespace app
