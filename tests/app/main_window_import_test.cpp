// The main window's "&I.导入客户": advanced operators only, one import window,
// and after an import the region tree and the browse page show what came in.
#include "app/main_window.h"
#include "customers/customer_form_page.h"
#include "customers/import/import_window.h"
#include "platform/ui/file_dialog.h"
#include "reports/browse_page.h"
#include "reports/report_grid.h"
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

class MainWindowImportTest : public apptest::AppTest {
protected:
    MainWindowImportTest() {
        program->currentOperator = QStringLiteral("alice");
        program->table(store::kRegionFile).append({u("华北"), u("hb"), u("一级子项"), QString()});
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = u("北京甲公司");
        v[store::customer::Region - 1] = u("华北");
        program->table(store::kCustomerFile).append(v);
        program->closeAllTables();
    }
    std::unique_ptr<app::MainWindow> open(int level) {
        program->setOperatorLevel(level == 1 ? app::OperatorLevel::Advanced : app::OperatorLevel::Ordinary);
        auto w = std::make_unique<app::MainWindow>(*program);
        w->show();
        return w;
    }
    static QAction* importAction(QWidget* w) {
        return w->findChild<QAction*>(QStringLiteral("importCustomersAction"));
    }
    static std::vector<customers::import::ImportWindow*> importWindows(app::MainWindow& w) {
        std::vector<customers::import::ImportWindow*> out;
        for (auto* i : w.findChildren<customers::import::ImportWindow*>())
            if (i->isVisible()) out.push_back(i);
        return out;
    }
    QStringList roots(app::MainWindow& w) {
        QStringList names;
        for (int i = 0; i < w.regionTree()->topLevelItemCount(); ++i)
            names << w.regionTree()->topLevelItem(i)->text(0);
        return names;
    }
    QString sheet(const QString& text) {
        const QString path = run.runDir() + QStringLiteral("/客户.csv");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }

    platform::ScriptedFileDialogs dialogs;
};

TEST_F(MainWindowImportTest, InTheEditMenuForAdvancedOperatorsOnly) {
    auto w = open(0);
    QAction* action = importAction(w.get());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), u("&I.导入客户"));
    QMenu* edit = w->findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->actions().contains(action));
    EXPECT_FALSE(action->isEnabled());
    action->trigger();
    EXPECT_TRUE(importWindows(*w).empty());

    auto advanced = open(1);
    EXPECT_TRUE(importAction(advanced.get())->isEnabled());
}

TEST_F(MainWindowImportTest, OneWindowAndTheTreeAndBrowsePageShowTheImport) {
    auto w = open(1);
    QAction* action = importAction(w.get());
    action->trigger();
    action->trigger();
    ASSERT_EQ(importWindows(*w).size(), 1u);
    EXPECT_EQ(w->statusText(3), u("启动了导入客户项"));
    customers::import::ImportWindow* window = importWindows(*w).front();

    w->pageTabs()->setCurrentIndex(2);
    QApplication::processEvents();
    auto* browse = w->findChild<reports::BrowsePage*>();
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->grid()->model()->rowCount(), 1);
    EXPECT_EQ(roots(*w), QStringList{u("华北")});

    // The tree stays as the operator opened it; the import joins it.
    QTreeWidgetItem* north = w->regionTree()->topLevelItem(0);
    north->setExpanded(true);
    ASSERT_EQ(north->childCount(), 1);

    dialogs.choose(sheet(u("客户名称,地区\r\n成都乙公司,西南\r\n天津丙公司,华北\r\n")));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("chooseButton")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("createRegionsBox")),
                      Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("importButton")), Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_EQ(roots(*w), (QStringList{u("华北"), u("西南")}));
    EXPECT_EQ(browse->grid()->model()->rowCount(), 3);
    EXPECT_EQ(w->regionTree()->topLevelItem(0), north);
    EXPECT_TRUE(north->isExpanded());
    ASSERT_EQ(north->childCount(), 2);
    EXPECT_EQ(north->child(1)->text(0), u("天津丙公司"));
    QTreeWidgetItem* southWest = w->regionTree()->topLevelItem(1);
    southWest->setExpanded(true);
    ASSERT_EQ(southWest->childCount(), 1);
    EXPECT_EQ(southWest->child(0)->text(0), u("成都乙公司"));

    // The operator changes to an ordinary one: the item goes off.
    program->setOperatorLevel(app::OperatorLevel::Ordinary);
    w->applyOperatorLevel();
    EXPECT_FALSE(action->isEnabled());
}

// While an import's batch holds the tables, its progress lets events
// through: 数据恢复, 数据初始化 and the form's 保存 (each triggered from
// there) are refused with a word that names the import, the form's buttons
// take no mouse input, and the import comes through whole.
TEST_F(MainWindowImportTest, WhileAnImportRunsRestoreInitialisationAndSaveAreRefused) {
    auto w = open(1);
    importAction(w.get())->trigger();
    ASSERT_EQ(importWindows(*w).size(), 1u);
    customers::import::ImportWindow* window = importWindows(*w).front();
    QString csv = u("客户名称,地区\r\n");
    constexpr int kRows = 3000;
    for (int i = 0; i < kRows; ++i) csv += u("导入公司%1,华北\r\n").arg(i);
    dialogs.choose(sheet(csv));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("chooseButton")), Qt::LeftButton);
    boxes.clear();

    customers::CustomerFormPage& form = w->customerForm();
    QPushButton* save = form.findChild<QPushButton*>(QStringLiteral("按钮2"));
    ASSERT_TRUE(save);
    bool tried = false;
    // The window shows each step of the batch on its progress bar and lets
    // events through right after: the probe runs from there.
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    ASSERT_TRUE(bar);
    QObject::connect(bar, &QProgressBar::valueChanged, w.get(), [&](int value) {
        if (tried || value <= 0 || value >= bar->maximum()) return;
        tried = true;
        EXPECT_EQ(program->runningWork(), u("导入客户"));
        w->findChild<QAction*>(QStringLiteral("restoreAction"))->trigger();
        w->findChild<QAction*>(QStringLiteral("initialiseAction"))->trigger();
        form.prepareNewCustomerEntry();
        form.nameBox()->setText(u("插队公司"));
        form.regionBox()->setEditText(u("华北"));
        save->setEnabled(true);
        QTest::mouseClick(save, Qt::LeftButton);  // held off: no box, no save
        save->click();                            // the handler itself refuses
    });
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("importButton")), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(tried);
    EXPECT_TRUE(program->runningWork().isEmpty());

    const auto shown = boxes.take();
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& box : shown) EXPECT_EQ(box.text, app::WorkRunning(u("导入客户")).message());
    EXPECT_TRUE(w->isVisible());  // no restore window took its place
    store::Table customers = program->table(store::kCustomerFile);
    ASSERT_EQ(customers.count(), 1 + kRows);
    const QStringList names = customers.readColumn(store::customer::Name);
    EXPECT_FALSE(names.contains(u("插队公司")));
    EXPECT_EQ(names.last(), u("导入公司%1").arg(kRows - 1));
    // Afterwards the form saves again.
    save->click();
    EXPECT_EQ(program->table(store::kCustomerFile).count(), 2 + kRows);
}

}  // namespace
