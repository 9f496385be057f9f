// The main window's browse page, its page dispatch, the add-record window and
// the company information window.
#include "app/main_window.h"
#include "customers/add_record_window.h"
#include "program/guarded.h"
#include "reports/browse_page.h"
#include "reports/company_info_window.h"
#include "ui_main_window.h"

#include <QTabWidget>

namespace app {

void MainWindow::connectReportActions() {
    browsePage_ = new reports::BrowsePage(program_, ui_->browsePage);
    browsePage_->placeIn(pageTabs());
    browsePage_->hidePrintSettings();
    connect(pageTabs(), &QTabWidget::currentChanged, this, &MainWindow::pageChanged);
    connect(browsePage_, &reports::BrowsePage::backRequested, this,
            [this] { pageTabs()->setCurrentIndex(0); });
    connect(browsePage_, &reports::BrowsePage::customerActivated, this,
            [this](store::RecordKey customer) { openAddRecordWindow(customer, true); });

    connect(ui_->addRecordAction, &QAction::triggered, this, [this] {
        openAddRecordWindow(0, false);
        pageTabs()->setCurrentIndex(0);
    });
    connect(ui_->companySettingsAction, &QAction::triggered, this, [this] { openCompanyInfo(false); });
    connect(ui_->companyInfoAction, &QAction::triggered, this, [this] { openCompanyInfo(false); });
    for (QAction* a : {ui_->addRecordAction, ui_->companySettingsAction, ui_->companyInfoAction})
        a->setEnabled(true);
}

void MainWindow::pageChanged(int index) {
    // What becoming the shown page prepares, one entry per page of the tab
    // control. The bouncing labels of the pages not shown stop first.
    struct Page {
        int index;
        void (MainWindow::*enter)();
    };
    static constexpr Page kPages[] = {
        {0, nullptr},
        {1, &MainWindow::enterIconPage},
        {2, &MainWindow::enterBrowsePage},
        {3, &MainWindow::enterPersonPage},
    };
    leavePagesOtherThan(index);
    for (const Page& page : kPages)
        if (page.index == index && page.enter) (this->*page.enter)();
}

void MainWindow::enterBrowsePage() {
    runGuarded(program_, this, [this] { browsePage_->enter(); });
}

void MainWindow::openAddRecordWindow(store::RecordKey customer, bool modal) {
    // One modeless window at a time: the menu brings it forward again.
    if (!modal && addRecordWindow_) {
        addRecordWindow_->raise();
        addRecordWindow_->activateWindow();
        return;
    }
    auto* window = customers::AddRecordWindow::open(program_, customer, modal, this);
    connectAddRecordPrint(window);
    connect(window, &customers::AddRecordWindow::customerSaved, this,
            [this](const QString& name) { writeStatus(3, QStringLiteral("已保存客户：") + name); });
    if (!modal) addRecordWindow_ = window;
}

void MainWindow::openCompanyInfo(bool modal) {
    if (companyInfo_) {
        if (modal) companyInfo_->setWindowModality(Qt::ApplicationModal);
        companyInfo_->raise();
        companyInfo_->activateWindow();
        return;
    }
    companyInfo_ = reports::CompanyInfoWindow::open(program_.settingsFile(), modal, this);
    // Prints made after a correction carry the corrected company.
    connect(companyInfo_, &reports::CompanyInfoWindow::saved, this, &MainWindow::readCompanyHeader);
}

}  // namespace app
