// The icon page on its own: the bouncing company banner, the icon list and
// the customer tooltip, headless.
#include "customers/icon_view_page.h"

#include "customers/bouncing_label.h"
#include "customers/company_banner.h"
#include "platform/core/ini_file.h"
#include "platform/ui/message_box.h"
#include "tests/regions/region_data.h"
#include "tests/support/plain_label.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::expectShownPlain;

struct IconPageTest : ::testing::Test, testsupport::RegionData {
    std::unique_ptr<customers::IconViewPage> page;
    platform::ScriptedMessageBoxes boxes;

    IconPageTest() {
        page = std::make_unique<customers::IconViewPage>(program);
        page->show();
    }
    void writeCompany(const QString& name) {
        platform::IniFile(program.settingsFile()).write(QStringLiteral("jbxx"), QStringLiteral("gsmc"), name);
    }
    void addFull(const QString& name, const QString& contact) {
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = name;
        v[store::customer::Contact - 1] = contact;
        v[store::customer::Region - 1] = QStringLiteral("西湖区");
        customers().append(v);
    }
    customers::BouncingLabel& motion() { return page->banner().motion(); }
    QLabel* banner() { return page->banner().label(); }
    // The mouse rests on item `row`.
    void hover(int row) {
        QListView* view = page->listView();
        const QRect r = view->visualRect(view->model()->index(row, 0));
        ASSERT_TRUE(r.isValid());
        QHelpEvent help(QEvent::ToolTip, r.center(), view->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(view->viewport(), &help);
    }
    void grab(const QString& file) {
        const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
        if (!dir.isEmpty()) page->grab().save(dir + QLatin1Char('/') + file);
    }
};

TEST_F(IconPageTest, TheBannerIsDesignedAsTheCompanyBanner) {
    QLabel* label = banner();
    EXPECT_EQ(label->objectName(), QStringLiteral("标签14"));
    EXPECT_EQ(label->parentWidget()->objectName(), QStringLiteral("画板6"));
    EXPECT_EQ(label->geometry(), QRect(85, 7, 440, 32));
    EXPECT_EQ(label->parentWidget()->geometry(), QRect(0, 34, 607, 48));
    EXPECT_EQ(page->listView()->geometry(), QRect(-1, 84, 610, 396));
    EXPECT_EQ(label->font().pixelSize(), 32);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0x00, 0x60, 0xC0));
    EXPECT_EQ(motion().leftTimer().objectName(), QStringLiteral("时钟3"));
    EXPECT_EQ(motion().rightTimer().objectName(), QStringLiteral("时钟4"));
}

TEST_F(IconPageTest, EnteringShowsTheCompanyNameAndStartsTheLeftwardTimer) {
    writeCompany(QStringLiteral("东方贸易公司"));
    page->enter();
    EXPECT_EQ(banner()->text(), QStringLiteral("东方贸易公司"));
    EXPECT_TRUE(motion().leftTimer().isActive());
    EXPECT_EQ(motion().leftTimer().interval(), 50);
    EXPECT_FALSE(motion().rightTimer().isActive());
    page->leave();
    EXPECT_FALSE(motion().running());
}

TEST_F(IconPageTest, TheCompanyNameIsShownAsItIs) {
    const QString name = QStringLiteral("<font size=7 color=red>东方贸易公司</font>");
    writeCompany(name);
    page->enter();
    expectShownPlain(banner(), name);
}

TEST_F(IconPageTest, AMissingFileOrKeyGivesAnEmptyBannerThatStillMoves) {
    page->enter();  // no settings file at all
    EXPECT_TRUE(banner()->text().isEmpty());
    EXPECT_TRUE(motion().leftTimer().isActive());
    platform::IniFile(program.settingsFile())
        .write(QStringLiteral("jbxx"), QStringLiteral("gsdz"), QStringLiteral("x"));
    banner()->setText(QStringLiteral("旧"));
    page->enter();  // file without the key
    EXPECT_TRUE(banner()->text().isEmpty());
    writeCompany(QString());
    page->enter();  // an empty key
    EXPECT_TRUE(banner()->text().isEmpty());
    const int x = banner()->x();
    motion().tickLeft();
    EXPECT_EQ(banner()->x(), x - 2);
}

TEST_F(IconPageTest, TheBannerBouncesBetweenItsBoundsFromItsStart) {
    page->enter();
    EXPECT_EQ(banner()->x(), 85);
    int low = 85, high = 85, turns = 0;
    for (int i = 0; i < 600; ++i) {
        const bool left = motion().leftTimer().isActive();
        ASSERT_NE(left, motion().rightTimer().isActive()) << "exactly one timer runs";
        if (left)
            motion().tickLeft();
        else
            motion().tickRight();
        if (motion().leftTimer().isActive() != left) {
            ++turns;
            const QTimer& now = left ? motion().rightTimer() : motion().leftTimer();
            EXPECT_EQ(now.interval(), 50);
        }
        low = std::min(low, banner()->x());
        high = std::max(high, banner()->x());
        // Each tick a shade from black to pure red.
        const QColor c = banner()->palette().color(QPalette::WindowText);
        ASSERT_EQ(c.green(), 0);
        ASSERT_EQ(c.blue(), 0);
    }
    EXPECT_EQ(low, -9);
    EXPECT_EQ(high, 179);
    EXPECT_GE(turns, 4);
}

TEST_F(IconPageTest, LeavingAndEnteringAgainGoesOnFromWhereItStoodMovingLeft) {
    page->enter();
    for (int i = 0; i < 60; ++i) motion().tickLeft();  // turned at -9
    motion().leftTimer().stop();
    motion().rightTimer().start(50);
    for (int i = 0; i < 10; ++i) motion().tickRight();
    const int stood = banner()->x();
    EXPECT_EQ(stood, -9 + 20);
    page->leave();
    EXPECT_FALSE(motion().running());
    page->enter();
    EXPECT_EQ(banner()->x(), stood);
    EXPECT_TRUE(motion().leftTimer().isActive());
    EXPECT_FALSE(motion().rightTimer().isActive());
    // The real timer moves it on, leftwards.
    QTRY_VERIFY_WITH_TIMEOUT(banner()->x() < stood, 2000);
}

TEST_F(IconPageTest, AnEmptyTableGivesAnEmptyList) {
    page->enter();
    EXPECT_EQ(page->listView()->model()->rowCount(), 0);
    EXPECT_TRUE(boxes.boxes().empty());
    grab(QStringLiteral("icon_page_empty.png"));
}

TEST_F(IconPageTest, TheListIsReadAfreshInRecordOrderOnEachEntry) {
    addFull(QStringLiteral("乙公司"), QStringLiteral("a"));
    addFull(QStringLiteral("甲公司"), QStringLiteral("b"));
    page->enter();
    QAbstractItemModel* model = page->listView()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("乙公司"));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("甲公司"));
    EXPECT_FALSE(model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    addFull(QStringLiteral("丙公司"), QStringLiteral("c"));
    EXPECT_EQ(model->rowCount(), 2);
    page->enter();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("丙公司"));
    EXPECT_EQ(page->listView()->viewMode(), QListView::IconMode);
    EXPECT_TRUE(page->listView()->uniformItemSizes());
    EXPECT_EQ(page->listView()->layoutMode(), QListView::Batched);
}

TEST_F(IconPageTest, TwoCustomersOfOneNameEachShowTheirOwnTooltip) {
    addFull(QStringLiteral("同名公司"), QStringLiteral("张三"));
    addFull(QStringLiteral("同名公司"), QStringLiteral("李四"));
    page->enter();
    QApplication::processEvents();
    hover(1);
    EXPECT_TRUE(page->tooltip().text().contains(QStringLiteral("\r\n联系人：李四\r\n")));
    hover(0);
    EXPECT_TRUE(page->tooltip().text().contains(QStringLiteral("\r\n联系人：张三\r\n")));
    EXPECT_EQ(page->tooltip().shown(), 2);
}

TEST_F(IconPageTest, TheTooltipTextIsEveryFieldCharacterForCharacter) {
    store::Values v(store::customer::kFieldCount, QString());
    const char16_t* values[] = {u"东方公司", u"杭州路1号", u"", u"0571-1", u"",       u"",     u"",    u"",
                                u"",         u"a@b.cn",    u"", u"西湖区", u"310000", u"dfgs", u"备注"};
    for (int i = 0; i < 15; ++i) v[size_t(i)] = QString::fromUtf16(values[i]);
    v[store::customer::Photo - 1] = QByteArray("\x89PNG", 4);
    customers().append(v);
    page->enter();
    QApplication::processEvents();
    hover(0);
    const QString expected = QStringLiteral(
        "客户名：东方公司\r\n客户地址：杭州路1号\r\n联系人：\r\n联系电话：0571-1\r\n联系手机：\r\n公司电话1："
        "\r\n公司电话2：\r\n公司传真：\r\n网页：\r\n电子邮件：：a@b.cn\r\n公司帐号：\r\n区域：西湖区"
        "\r\n邮政编码：310000\r\n拼音简码：dfgs\r\n备注：备注");
    const QString got = page->tooltip().text();
    ASSERT_EQ(got.size(), expected.size()) << got.toStdString();
    for (int i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "at " << i;
}

TEST_F(IconPageTest, TheTooltipLeavesTheCustomerTablesCursorAlone) {
    addFull(QStringLiteral("甲"), QStringLiteral("a"));
    addFull(QStringLiteral("乙"), QStringLiteral("b"));
    page->enter();
    QApplication::processEvents();
    store::Table t = customers();
    t.goTo(1);
    hover(1);
    EXPECT_TRUE(page->tooltip().text().startsWith(QStringLiteral("客户名：乙\r\n")));
    EXPECT_EQ(t.position(), 1);
}

TEST_F(IconPageTest, ACustomerGoneSinceTheEntryKeepsTheLastTip) {
    addFull(QStringLiteral("甲"), QStringLiteral("a"));
    addFull(QStringLiteral("乙"), QStringLiteral("b"));
    page->enter();
    QApplication::processEvents();
    hover(0);
    const QString last = page->tooltip().text();
    store::Table t = customers();
    t.goTo(2);
    t.markDeleted();
    t.purge();
    hover(1);
    EXPECT_EQ(page->tooltip().text(), last);
    EXPECT_EQ(page->tooltip().shown(), 1);
}

TEST_F(IconPageTest, ATableThatFailsUnderTheIconsIsToldOnce) {
    addFull(QStringLiteral("甲"), QStringLiteral("a"));
    addFull(QStringLiteral("乙"), QStringLiteral("b"));
    page->enter();
    program.closeAllTables();       // the handle the list reads through is gone
    QApplication::processEvents();  // laid out and painted: the names are read
    page->listView()->viewport()->repaint();
    QApplication::processEvents();
    const auto told = boxes.take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, customers::IconViewPage::readFailureText());
    EXPECT_EQ(told[0].flags, platform::box::Stop);
    // Entering again reads afresh.
    page->enter();
    QApplication::processEvents();
    EXPECT_EQ(page->listView()->model()->index(1, 0).data().toString(), QStringLiteral("乙"));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(IconPageTest, ARightClickAsksForThePrintMenuWhereItHappened) {
    addFull(QStringLiteral("甲"), QStringLiteral("a"));
    page->enter();
    QSignalSpy spy(page.get(), &customers::IconViewPage::printMenuRequested);
    QListView* view = page->listView();
    const QPoint at(30, 30);
    emit view->customContextMenuRequested(at);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toPoint(), view->viewport()->mapToGlobal(at));
    emit page->customContextMenuRequested(QPoint(5, 5));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toPoint(), page->mapToGlobal(QPoint(5, 5)));
}

TEST_F(IconPageTest, ManyCustomersShowUnclipped) {
    writeCompany(QStringLiteral("东方贸易有限公司"));
    std::vector<store::Values> records;
    for (int i = 1; i <= 40; ++i) {
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] =
            i % 3 ? QStringLiteral("杭州第%1机械制造有限公司").arg(i) : QStringLiteral("客户%1").arg(i);
        records.push_back(v);
    }
    customers().appendAll(records);
    page->enter();
    QApplication::processEvents();
    EXPECT_EQ(page->listView()->model()->rowCount(), 40);
    grab(QStringLiteral("icon_page.png"));
}

}  // namespace
