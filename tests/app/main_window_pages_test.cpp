// The main window with the icon page and the person page: placed on pages 1
// and 3, prepared when entered, their bouncing labels stopped when another
// page is entered, and their pop-up menus.
#include "app/main_window.h"
#include "customers/bouncing_label.h"
#include "customers/company_banner.h"
#include "customers/icon_view_page.h"
#include "customers/person_page.h"
#include "platform/core/ini_file.h"
#include "platform/ui/look.h"
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

class MainWindowPagesTest : public apptest::AppTest {
protected:
    MainWindowPagesTest() {
        program->currentOperator = QStringLiteral("alice");
        program->setOperatorLevel(app::OperatorLevel::Advanced);
        platform::IniFile ini(program->settingsFile());
        ini.write("jbxx", "gsmc", QStringLiteral("东方贸易公司"));
        for (const char* key : {"gsdz", "gsdh1", "lxr"}) ini.write("jbxx", key, "x");
        for (int i = 1; i <= 3; ++i) {
            store::Values v(store::customer::kFieldCount, QString());
            v[store::customer::Name - 1] = QStringLiteral("客户%1").arg(i);
            program->table(store::kCustomerFile).append(v);
        }
        customers::PersonValues p;
        p.name = QStringLiteral("王五");
        p.homeAddress = QStringLiteral("杭州");
        p.mobile = QStringLiteral("139");
        p.birthday = QDate(1970, 5, 1);
        program->table(store::kPersonFile).append(p.toValues());
        program->closeAllTables();
    }
    std::unique_ptr<app::MainWindow> open() {
        auto w = std::make_unique<app::MainWindow>(*program);
        w->show();
        return w;
    }
    static customers::IconViewPage* icons(app::MainWindow& w) {
        return w.findChild<customers::IconViewPage*>();
    }
    static customers::PersonPage* persons(app::MainWindow& w) {
        return w.findChild<customers::PersonPage*>();
    }
    static customers::BouncingLabel& banner(app::MainWindow& w) { return icons(w)->banner().motion(); }
    static customers::BouncingLabel& label(app::MainWindow& w) { return persons(w)->personLabel(); }
    static QMenu* menu(app::MainWindow& w, const char* name) {
        return w.findChild<QMenu*>(QLatin1String(name));
    }
    void grab(QWidget* w, const QString& file) {
        const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
        if (!dir.isEmpty()) w->grab().save(dir + QLatin1Char('/') + file);
    }
};

TEST_F(MainWindowPagesTest, ThePagesSitOnPagesOneAndThreeInTheTabControlsCoordinates) {
    auto w = open();
    ASSERT_TRUE(icons(*w));
    ASSERT_TRUE(persons(*w));
    EXPECT_EQ(icons(*w)->parentWidget(), w->pageTabs()->widget(1));
    EXPECT_EQ(persons(*w)->parentWidget(), w->pageTabs()->widget(3));
    // Nothing is read or started before a page is entered.
    EXPECT_EQ(icons(*w)->listView()->model()->rowCount(), 0);
    EXPECT_FALSE(banner(*w).running());
    EXPECT_FALSE(label(*w).running());
    for (int page : {1, 3}) {
        w->pageTabs()->setCurrentIndex(page);
        QApplication::processEvents();
        QWidget* shown = page == 1 ? static_cast<QWidget*>(icons(*w)) : persons(*w);
        EXPECT_EQ(shown->mapTo(w->pageTabs(), QPoint(0, 0)), QPoint(0, 0)) << page;
        grab(w.get(), page == 1 ? QStringLiteral("main_window_icon_page.png")
                                : QStringLiteral("main_window_person_page.png"));
    }
}

TEST_F(MainWindowPagesTest, EnteringEachPagePreparesItAndStopsTheOtherLabels) {
    auto w = open();
    w->pageTabs()->setCurrentIndex(1);
    EXPECT_EQ(icons(*w)->listView()->model()->rowCount(), 3);
    EXPECT_EQ(icons(*w)->banner().label()->text(), QStringLiteral("东方贸易公司"));
    EXPECT_TRUE(banner(*w).leftTimer().isActive());
    EXPECT_EQ(banner(*w).leftTimer().interval(), 50);
    EXPECT_FALSE(label(*w).running());

    for (int i = 0; i < 5; ++i) banner(*w).tickLeft();
    const int stood = icons(*w)->banner().label()->x();
    w->pageTabs()->setCurrentIndex(3);
    EXPECT_FALSE(banner(*w).running());
    EXPECT_TRUE(label(*w).leftTimer().isActive());
    EXPECT_EQ(label(*w).leftTimer().interval(), 70);
    EXPECT_EQ(persons(*w)->nameList()->count(), 1);
    EXPECT_EQ(persons(*w)->personList()->topLevelItemCount(), 1);
    EXPECT_TRUE(program->tableIsOpen(store::kCustomerFile));  // the main window's tables stay open

    for (int other : {0, 2}) {
        w->pageTabs()->setCurrentIndex(1);
        w->pageTabs()->setCurrentIndex(other);
        EXPECT_FALSE(banner(*w).running()) << other;
        EXPECT_FALSE(label(*w).running()) << other;
    }
    w->pageTabs()->setCurrentIndex(1);
    EXPECT_EQ(icons(*w)->banner().label()->x(), stood);
    EXPECT_TRUE(banner(*w).leftTimer().isActive());
}

TEST_F(MainWindowPagesTest, NewCustomersShowOnTheNextEntryOfTheIconPage) {
    auto w = open();
    w->pageTabs()->setCurrentIndex(1);
    store::Values v(store::customer::kFieldCount, QString());
    v[store::customer::Name - 1] = QStringLiteral("客户4");
    program->table(store::kCustomerFile).append(v);
    EXPECT_EQ(icons(*w)->listView()->model()->rowCount(), 3);
    w->pageTabs()->setCurrentIndex(0);
    w->pageTabs()->setCurrentIndex(1);
    EXPECT_EQ(icons(*w)->listView()->model()->rowCount(), 4);
}

TEST_F(MainWindowPagesTest, RightClicksPopUpThePrintMenuAndThePersonMenu) {
    auto w = open();
    w->pageTabs()->setCurrentIndex(1);
    QMenu* print = menu(*w, "printMenu");
    ASSERT_TRUE(print);
    EXPECT_EQ(print->title(), QStringLiteral("&P.打印"));
    const QPoint at = icons(*w)->listView()->viewport()->mapToGlobal(QPoint(20, 20));
    emit icons(*w)->printMenuRequested(at);
    EXPECT_TRUE(print->isVisible());
    print->hide();

    w->pageTabs()->setCurrentIndex(3);
    QMenu* person = menu(*w, "personMenu");
    ASSERT_TRUE(person);
    QAction* item = w->findChild<QAction*>(QStringLiteral("personPrintAction"));
    ASSERT_TRUE(item);
    emit persons(*w)->personMenuRequested(at);
    EXPECT_TRUE(person->isVisible());
    person->hide();
    // Once somebody receives the page's request, the item is on and reaches
    // them.
    int requests = 0;
    QObject::connect(persons(*w), &customers::PersonPage::printPersonListRequested, [&] { ++requests; });
    emit persons(*w)->personMenuRequested(at);
    EXPECT_TRUE(item->isEnabled());
    person->hide();
    item->trigger();
    EXPECT_EQ(requests, 1);
}

// A right click as the window system delivers it: a context menu event on
// the widget under the mouse, passed on to its parents while nobody takes it.
void rightClick(QWidget* target, QPoint at = QPoint(5, 5)) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

TEST_F(MainWindowPagesTest, ARightClickAnywhereOnTheTabControlPopsUpThePrintMenu) {
    auto w = open();
    QMenu* print = menu(*w, "printMenu");
    QMenu* person = menu(*w, "personMenu");
    ASSERT_TRUE(print && person);
    for (int page = 0; page < w->pageTabs()->count(); ++page) {
        w->pageTabs()->setCurrentIndex(page);
        QApplication::processEvents();
        QWidget* shown = w->pageTabs()->currentWidget();
        // The empty part of the page, a label on it, and the tab strip.
        std::vector<QWidget*> targets{shown, w->pageTabs()->tabBar()};
        if (auto* label = shown->findChild<QLabel*>()) targets.push_back(label);
        for (QWidget* target : targets) {
            rightClick(target);
            EXPECT_TRUE(print->isVisible()) << "page " << page << " " << target->metaObject()->className();
            print->hide();
        }
    }
    // The person list keeps its own menu; the name list has none and passes
    // the click on.
    w->pageTabs()->setCurrentIndex(3);
    QApplication::processEvents();
    rightClick(persons(*w)->personList()->viewport());
    EXPECT_TRUE(person->isVisible());
    EXPECT_FALSE(print->isVisible());
    person->hide();
    rightClick(persons(*w)->nameList()->viewport());
    EXPECT_TRUE(print->isVisible());
    EXPECT_FALSE(person->isVisible());
    print->hide();
}

TEST_F(MainWindowPagesTest, TreeAndPersonListRowsHaveAirBetweenTheLines) {
    auto w = open();
    new QTreeWidgetItem(w->regionTree(), QStringList{QStringLiteral("华北")});
    w->pageTabs()->setCurrentIndex(3);
    QApplication::processEvents();
    QListWidget* names = persons(*w)->nameList();
    ASSERT_EQ(names->count(), 1);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(w->regionTree()), static_cast<QAbstractItemView*>(names)}) {
        const int glyphs = view->fontMetrics().height();
        EXPECT_GE(view->sizeHintForRow(0), glyphs + platform::kRowAir) << view->objectName().toStdString();
    }
    grab(w.get(), QStringLiteral("person_page_rows.png"));
}

}  // namespace
