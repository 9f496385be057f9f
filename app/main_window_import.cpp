// The main window's part in importing customers: the menu item "&I.导入客户"
// (advanced operators only) opens the import window, and after an import the
// regions it made join the region tree as roots.
#include "program/guarded.h"
#include "app/main_window.h"
#include "customers/import/import_window.h"
#include "regions/region_tree.h"
#include "reports/browse_page.h"
#include "ui_main_window.h"

#include <QTabWidget>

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
        connect(importWindow_, &customers::import::ImportWindow::customersImported, this,
                guarded(program_, this, [this](const QStringList& regionsCreated) {
                    // New regions are new roots of the open tree; the
                    // customers came in through the customer model's
                    // notices, which the tree and the pages follow.
                    for (const QString& region : regionsCreated) regions_->addRoot(region);
                }));
    });
}

}  // namespace app
