// The main window's icon page and person page: made, placed, entered and
// left, and their pop-up menus.
#include "app/main_window.h"
#include "customers/icon_view_page.h"
#include "customers/person_page.h"
#include "program/guarded.h"
#include "ui_main_window.h"

#include <QTabWidget>

namespace app {

void MainWindow::connectPageActions() {
    iconPage_ = new customers::IconViewPage(program_, ui_->iconPage);
    iconPage_->placeIn(pageTabs());
    connect(iconPage_, &customers::IconViewPage::printMenuRequested, this,
            [this](const QPoint& pos) { ui_->printMenu->popup(pos); });
    // A right click anywhere on the tab control (its tabs, the empty parts of
    // every page) pops up the same menu; controls with a menu of their own
    // (text boxes, the photo, the person list) keep theirs.
    pageTabs()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pageTabs(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ui_->printMenu->popup(pageTabs()->mapToGlobal(pos)); });

    personPage_ = new customers::PersonPage(program_, ui_->personPage);
    personPage_->placeIn(pageTabs());
    // "个人信息打印" prints through whoever receives the page's request; with
    // nobody there the item stays off.
    connect(ui_->personPrintAction, &QAction::triggered, personPage_,
            &customers::PersonPage::printPersonListRequested);
    connect(personPage_, &customers::PersonPage::personMenuRequested, this, [this](const QPoint& pos) {
        if (personPage_->personListPrintable()) ui_->personPrintAction->setEnabled(true);
        ui_->personMenu->popup(pos);
    });
}

void MainWindow::leavePagesOtherThan(int index) {
    if (index != 1) iconPage_->leave();
    if (index != 3) personPage_->leave();
}

void MainWindow::enterIconPage() {
    runGuarded(program_, this, [this] { iconPage_->enter(); });
}

void MainWindow::enterPersonPage() {
    runGuarded(program_, this, [this] { personPage_->enter(); });
}

}  // namespace app
