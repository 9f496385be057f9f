// The main window's part in data maintenance: the menu items "&B.数据备份",
// "&F.数据恢复" and "&C.数据初始化", the window going away around a restore and
// coming back when the restore window is left, and what it shows read anew
// after an initialisation.
#include "app/main_window.h"
#include "customers/customer_form_page.h"
#include "maintenance/backup_window.h"
#include "maintenance/initialisation_prompt.h"
#include "maintenance/permission.h"
#include "maintenance/restore_window.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "regions/region_tree.h"
#include "ui_main_window.h"

namespace app {

namespace {

// The windows opened from the main window show and hold data that a restore
// replaces or an initialisation empties: they close.
void closeOwnWindows(QWidget* main) {
    for (QWidget* w : main->findChildren<QWidget*>())
        if (w->isWindow() && w->isVisible()) w->close();
}

}  // namespace

void MainWindow::connectMaintenanceActions() {
    connect(ui_->backupAction, &QAction::triggered, this,
            [this] { maintenance::BackupWindow::open(program_, *this, this); });

    connect(ui_->restoreAction, &QAction::triggered, this, [this] {
        // Nothing is replaced under long work (an import ...) that holds the tables.
        if (!runGuarded(program_, this, [this] { program_.refuseDuringWork(); })) return;
        if (!maintenance::mayMaintainData(program_, this)) return;
        writeStatus(3, QStringLiteral("启动了数据恢复项"));
        closeOwnWindows(this);
        hide();
        // Closes every record file; a successful restore ends the program.
        auto* window = new maintenance::RestoreWindow(program_);
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &QDialog::rejected, this, [this] {
            // Back as at creation: files opened again, pages filled anew.
            reloadShownData();
            writeStatus(3, QStringLiteral("启动完毕可以进行操作了"));
            show();
            // The company prompt as at start-up: 确定 opens the company information.
            if (!program_.companyHeader.complete() &&
                platform::ask(incompleteCompanyPrompt(), platform::box::InformationOkCancel,
                              QStringLiteral("提示"), this) == platform::Answer::Ok)
                openCompanyInfo(true);
        });
        window->show();
    });

    connect(ui_->initialiseAction, &QAction::triggered, this, [this] {
        if (!runGuarded(program_, this, [this] { program_.refuseDuringWork(); })) return;
        if (!maintenance::runDataInitialisation(program_, this)) return;
        closeOwnWindows(this);
        reloadShownData();
    });

    for (QAction* a : {ui_->backupAction, ui_->restoreAction, ui_->initialiseAction}) a->setEnabled(true);
}

void MainWindow::reloadShownData() {
    for (const TableUse* use : {&regionTable_, &customerTable_, &userTable_})
        runGuarded(program_, this, [use] { use->table(); });
    regions_->deleteAll();
    customerForm_->ClearCustomerForm();
    customerForm_->startUp(program_.operatorLevel());
    runGuarded(program_, this, [this] { regions_->buildFirstLevel(); });
    readCompanyHeader();
    applyOperatorLevel();
    // The page shown reads its data anew, as when it is entered.
    pageChanged(pageTabs()->currentIndex());
}

}  // namespace app
