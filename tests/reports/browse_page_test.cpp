// The browse page: the customer table in the grid, the print settings with
// their print-column copy, the preview, the scale steps and row activation.
#include "reports/browse_page.h"

#include "platform/ui/message_box.h"
#include "platform/ui/print_dialog.h"
#include "reports/print_columns.h"
#include "reports/print_fit.h"
#include "reports/report_grid.h"
#include "store/tables.h"
#include "tests/regions/region_data.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace reports;
namespace f = store::customer;

namespace {

class BrowsePageTest : public ::testing::Test {
protected:
    BrowsePageTest() {
        for (int i = 1; i <= kCustomers; ++i) {
            data.addCustomer(QStringLiteral("客户%1").arg(i), QStringLiteral("西湖区"),
                             QStringLiteral("kh%1").arg(i));
        }
        page.show();
        page.enter();
    }
    static constexpr int kCustomers = 12;

    QPushButton* button(const char* name) { return page.findChild<QPushButton*>(QString::fromUtf8(name)); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    QString path(const char* file) const { return data.program.dataFile(QLatin1String(file)); }
    bool onDisk(const char* file) const { return QFileInfo::exists(data.run.data(QLatin1String(file))); }
    void tick(std::initializer_list<int> boxes) {
        for (int i = 1; i <= BrowsePage::kColumnBoxes; ++i) page.columnBox(i)->setChecked(false);
        for (int i : boxes) page.columnBox(i)->setChecked(true);
    }
    // Puts the grid's cursor on row r (from 1).
    void pickRow(int r) { page.grid()->setCurrentIndex(page.grid()->model()->index(r - 1, 0)); }

    testsupport::RegionData data;
    BrowsePage page{data.program};
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedPrints prints;
};

TEST_F(BrowsePageTest, ControlsAsDesigned) {
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("画板3"))->geometry(), QRect(4, 36, 599, 411));
    EXPECT_EQ(page.grid()->objectName(), QStringLiteral("表格2"));
    EXPECT_EQ(page.grid()->geometry(), QRect(1, -2, 593, 408));
    EXPECT_EQ(page.printSettingsGroup()->title(), QStringLiteral("打印设置"));
    EXPECT_FALSE(page.printSettingsShown());
    const std::pair<const char*, const char*> buttons[] = {
        {"超级按钮6", "保存设置"},      {"超级按钮10", "另存为Excel"}, {"超级按钮7", "打印"},
        {"超级按钮8", "退出设置"},      {"超级按钮3", "&F.查询"},      {"超级按钮9", "&S.另存为Excel"},
        {"超级按钮4", "&P.打\u3000印"}, {"超级按钮5", "&B.返\u3000回"}};
    for (const auto& [name, text] : buttons) {
        ASSERT_TRUE(button(name)) << name;
        EXPECT_EQ(button(name)->text(), QString::fromUtf8(text)) << name;
        EXPECT_TRUE(button(name)->isFlat()) << name;
    }
    for (const char* on : {"超级按钮3", "超级按钮9", "超级按钮10", "超级按钮4", "超级按钮5", "超级按钮6",
                           "超级按钮7", "超级按钮8"})
        EXPECT_TRUE(button(on)->isEnabled()) << on;
    EXPECT_EQ(page.columnBox(1)->geometry(), QRect(9, 18, 80, 24));
    EXPECT_EQ(page.columnBox(14)->geometry(), QRect(504, 48, 80, 24));
    EXPECT_EQ(page.columnBox(15)->geometry(), QRect(8, 77, 80, 24));
    EXPECT_EQ(page.columnBox(1)->text(), QStringLiteral("选择框"));
}

TEST_F(BrowsePageTest, EnteringShowsTheCustomerTable) {
    EXPECT_EQ(page.grid()->SourceFile(), path("khb.edb"));
    EXPECT_EQ(page.grid()->model()->rowCount(), kCustomers);
    EXPECT_EQ(page.grid()->model()->columnCount(), 16);
    data.addCustomer(QStringLiteral("新客户"), QStringLiteral("西湖区"));
    page.enter();
    EXPECT_EQ(page.grid()->model()->rowCount(), kCustomers + 1);
}

TEST_F(BrowsePageTest, OpeningTheSettingsCaptionsTheBoxesAndKeepsTheirTicks) {
    click("超级按钮4");
    EXPECT_TRUE(page.printSettingsShown());
    EXPECT_EQ(page.grid()->height(), 296);
    const store::Table customers = data.customers();
    for (int i = 1; i <= 15; ++i) EXPECT_EQ(page.columnBox(i)->text(), customers.fieldName(i)) << i;
    page.columnBox(3)->setChecked(true);
    click("超级按钮4");
    EXPECT_TRUE(page.columnBox(3)->isChecked());
    EXPECT_FALSE(page.columnBox(4)->isChecked());
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) page.grab().save(QDir(dir).filePath(QStringLiteral("browse_page_settings.png")));
}

TEST_F(BrowsePageTest, SelectAllTicksAndUnticksEveryBox) {
    click("超级按钮4");
    QCheckBox* all = page.findChild<QCheckBox*>(QStringLiteral("选择框16"));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->text(), QStringLiteral("全选"));
    page.columnBox(2)->setChecked(true);
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
    ASSERT_TRUE(all->isChecked());
    for (int i = 1; i <= 15; ++i) EXPECT_TRUE(page.columnBox(i)->isChecked()) << i;
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
    for (int i = 1; i <= 15; ++i) EXPECT_FALSE(page.columnBox(i)->isChecked()) << i;
}

TEST_F(BrowsePageTest, SavingTheColumnChoiceWithNoneOneAndFifteenThenLeaving) {
    click("超级按钮4");
    struct Case {
        std::vector<int> boxes;
        int columns;
    };
    const Case cases[] = {
        {{}, 0}, {{1}, 1}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 15}, {{15, 2}, 2}};
    for (const Case& c : cases) {
        for (int i = 1; i <= 15; ++i) page.columnBox(i)->setChecked(false);
        for (int i : c.boxes) page.columnBox(i)->setChecked(true);
        for (int time = 1; time <= 2; ++time) {  // saved twice: the copy is made anew
            click("超级按钮6");
            ASSERT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].text.toStdString();
            EXPECT_EQ(page.grid()->SourceFile(), path("dyk.edb"));
            EXPECT_EQ(page.grid()->model()->columnCount(), c.columns);
            EXPECT_EQ(page.grid()->model()->rowCount(), c.columns ? kCustomers : 0);
            EXPECT_EQ(onDisk("dyk.edb"), c.columns > 0);
            if (c.columns) {
                // Field order, whatever order the boxes were ticked in.
                std::vector<int> fields = c.boxes;
                std::sort(fields.begin(), fields.end());
                for (int k = 0; k < c.columns; ++k)
                    EXPECT_EQ(page.grid()->model()->headerData(k, Qt::Horizontal).toString(),
                              data.customers().fieldName(fields[std::size_t(k)]));
            }
        }
    }
    click("超级按钮8");
    EXPECT_FALSE(page.printSettingsShown());
    EXPECT_EQ(page.grid()->height(), 408);
    EXPECT_FALSE(onDisk("dyk.edb"));
    EXPECT_FALSE(onDisk("dyk.edt"));
    EXPECT_FALSE(data.program.tableIsOpen(store::kPrintColumnFile));
    // The grid shows the customer table again, not a deleted file.
    EXPECT_EQ(page.grid()->SourceFile(), path("khb.edb"));
    EXPECT_EQ(page.grid()->model()->rowCount(), kCustomers);
    EXPECT_EQ(data.customerCount(), kCustomers);
}

TEST_F(BrowsePageTest, LeavingTheSettingsRemovesACopyWithPhotos) {
    click("超级按钮4");
    tick({1});
    page.columnBox(15)->setChecked(true);
    click("超级按钮6");
    // 相片 is field 16, beyond the boxes: a copy with byte arrays comes from
    // an earlier run; leaving the settings removes both files all the same.
    data.customers().copyOut(path("dyk.edb"));
    ASSERT_TRUE(onDisk("dyk.edt"));
    click("超级按钮8");
    EXPECT_FALSE(onDisk("dyk.edb"));
    EXPECT_FALSE(onDisk("dyk.edt"));
}

TEST_F(BrowsePageTest, PrintPreviewsWhatTheGridShowsAsAList) {
    click("超级按钮4");
    tick({1, 2});
    click("超级按钮6");
    click("超级按钮7");
    ASSERT_EQ(prints.prints().size(), 1u);
    const platform::PrintRecord& r = prints.prints()[0];
    EXPECT_EQ(r.call, platform::PrintCall::Preview);
    EXPECT_EQ(r.pageLayout.orientation(), QPageLayout::Landscape);
    PrintSettings titled = PrintSettings::listSheet();
    titled.setHeading(page.printTitle());
    EXPECT_EQ(page.grid()->printSettings(), titled);
    EXPECT_EQ(page.grid()->lastPrint().pageCount, 1);
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) r.pages[0].save(QDir(dir).filePath(QStringLiteral("browse_copy_print.png")));
}

TEST_F(BrowsePageTest, TheColumnPrintIsSizedToTheTickedFieldsAndCarriesATitle) {
    data.program.companyHeader.name = QStringLiteral("东方贸易公司");
    const QString longAddress = QStringLiteral(
        "河南省洛阳市西工区工业路218号院内东侧第三栋二单元七楼东户，送货请先电话联系门卫室值班人员");
    store::Values v(f::kFieldCount, QString());
    v[f::Name - 1] = QStringLiteral("洛阳宏达精密机械有限公司");
    v[f::Address - 1] = longAddress;
    v[f::PostCode - 1] = QStringLiteral("471000");
    data.customers().append(v);
    click("超级按钮4");
    tick({1, 2, 13});
    click("超级按钮6");
    ReportGrid& grid = *page.grid();
    ASSERT_EQ(grid.model()->columnCount(), 3);
    const QFont value = printFont(SheetFont{});
    SheetFont bold;
    bold.bold = true;
    const QFont name = printFont(bold);
    const auto width = [](const QFont& font, const QString& text) {
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    // Each column holds its name and its widest value whole ...
    EXPECT_GE(grid.baseColumnWidth(1), width(value, v[f::Name - 1].toString()));
    EXPECT_GE(grid.baseColumnWidth(1), width(name, data.customers().fieldName(f::Name)));
    EXPECT_GE(grid.baseColumnWidth(3), width(name, data.customers().fieldName(f::PostCode)));
    EXPECT_GE(grid.baseColumnWidth(3), width(value, QStringLiteral("471000")));
    // ... short ones are no wider than they need, the long address takes
    // what the page has left and wraps.
    EXPECT_LT(grid.baseColumnWidth(3), 90);
    EXPECT_GT(grid.baseColumnWidth(2), 300);
    EXPECT_GE(grid.baseColumnWidth(2), width(value, longAddress));
    // The widths show on screen too.
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(2), grid.baseColumnWidth(3) * grid.Scale() / 100);

    // With every field ticked the columns share the page's width.
    tick({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    click("超级按钮6");
    int total = 0;
    for (int c = 1; c <= 15; ++c) total += grid.baseColumnWidth(c);
    EXPECT_LE(total * 25.4 / 96, 297 - 2.5 - 2.5 + 1);

    // The print carries the title above the columns on every page.
    click("超级按钮7");
    ASSERT_EQ(prints.prints().size(), 1u);
    EXPECT_EQ(page.printTitle(), QStringLiteral("东方贸易公司客户资料"));
    EXPECT_EQ(grid.printSettings().heading(), page.printTitle());
    const QImage& paper = prints.prints()[0].pages[0];
    // The heading's band: from the top margin (10 mm) for 10 mm, 96 dots per inch.
    int ink = 0;
    for (int y = int(10 / 25.4 * 96) + 2; y < int(20 / 25.4 * 96) - 2; ++y)
        for (int x = 0; x < paper.width(); ++x) ink += paper.pixelColor(x, y).lightness() < 128;
    EXPECT_GT(ink, 20);
}

TEST_F(BrowsePageTest, RowActivationOpensOnlyACustomerThatIsThere) {
    QSignalSpy activated(&page, &BrowsePage::customerActivated);
    // CurrentRow 0: nothing.
    page.grid()->setCurrentIndex(QModelIndex());
    page.activateRow();
    EXPECT_EQ(activated.count(), 0);
    // CurrentRow N: record N.
    pickRow(kCustomers);
    page.activateRow();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toLongLong(), data.customers().keyOf(kCustomers));
    // CurrentRow 1 through a double click.
    const QRect cell = page.grid()->visualRect(page.grid()->model()->index(0, 0));
    QTest::mouseClick(page.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(page.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated[1][0].toLongLong(), data.customers().keyOf(1));
    // CurrentRow N + 1: the grid still shows a customer deleted since.
    data.addCustomer(QStringLiteral("末客户"), QStringLiteral("西湖区"));
    page.enter();
    store::Table t = data.customers();
    t.goTo(kCustomers + 1);
    t.markDeleted();
    t.purge();
    pickRow(kCustomers + 1);
    ASSERT_EQ(page.grid()->CurrentRow(), kCustomers + 1);
    page.activateRow();
    EXPECT_EQ(activated.count(), 2);
}

TEST_F(BrowsePageTest, RowActivationOnThePrintCopyDoesNothing) {
    QSignalSpy activated(&page, &BrowsePage::customerActivated);
    click("超级按钮4");
    tick({1, 3});
    click("超级按钮6");
    pickRow(2);
    page.activateRow();
    QTest::keyClick(page.grid(), Qt::Key_Return);
    EXPECT_EQ(activated.count(), 0);
}

TEST_F(BrowsePageTest, QueryResultRowsOpenTheCustomerTheyCameFrom) {
    // A result of customers 4, 7 and 11, with their keys.
    data.customers().copyOut(path("cxb.edb"), [](const store::RecordView& r) {
        const QString name = r.text(f::Name);
        return name == QStringLiteral("客户4") || name == QStringLiteral("客户7") ||
               name == QStringLiteral("客户11");
    });
    const store::Table t = data.customers();
    page.showQueryResult({t.keyOf(4), t.keyOf(7), t.keyOf(11)});
    EXPECT_EQ(page.grid()->SourceFile(), path("cxb.edb"));
    EXPECT_EQ(page.grid()->model()->rowCount(), 3);
    QSignalSpy activated(&page, &BrowsePage::customerActivated);
    pickRow(2);
    page.activateRow();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toLongLong(), t.keyOf(7));
    // A result shown without keys opens nothing.
    page.showQueryResult({});
    pickRow(2);
    page.activateRow();
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(BrowsePageTest, RightButtonStepsTheScale) {
    std::vector<int> seen;
    for (int i = 0; i < 14; ++i) {
        QTest::mouseClick(page.grid()->viewport(), Qt::RightButton, {}, QPoint(30, 30));
        seen.push_back(page.grid()->Scale());
    }
    EXPECT_EQ(seen, (std::vector<int>{120, 140, 160, 180, 200, 220, 240, 260, 280, 300, 60, 80, 100, 120}));
}

TEST_F(BrowsePageTest, BackAsksForTheCustomerFormPage) {
    QSignalSpy back(&page, &BrowsePage::backRequested);
    click("超级按钮5");
    EXPECT_EQ(back.count(), 1);
}

TEST_F(BrowsePageTest, ScreenShot) {
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    const QImage shot = page.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (!dir.isEmpty()) shot.save(QDir(dir).filePath(QStringLiteral("browse_page.png")));
}

}  // namespace
