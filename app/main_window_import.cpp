// The main window's part in importing customers: the menu item "&I.导入客户"
// (advanced operators only) opens the import window. What an import writes
// reaches the tree and the pages through the record models' notices.
#include "app/main_window.h"
#include "customers/import/import_window.h"
#include "ui_main_window.h"

namespace app {

void MainWindow::connectImportActions() {
    QAction* action = ui_->importCustomersAction;
    connect(this, &MainWindow::operatorLevelChanged, action,
            [action](OperatorLevel level) { action->setEnabled(level == OperatorLevel::Advanced); });
    connect(action, &QAction::triggered, this, [this] {
        if (!program_.isAdvancedOperator()) return;
        // One import window at a time: the menu brings it forward again.
        if (importWindow_) {
            importWindow_->raise();
            importWindow_->activateWindow();
            return;
        }
        writeStatus(3, QStringLiteral("启动了导入客户项"));
        importWindow_ = customers::import::ImportWindow::open(program_, this);
    });
}

}  // namespace app
