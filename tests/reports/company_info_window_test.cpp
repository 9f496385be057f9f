// The company information window: its six boxes over section "jbxx".
#include "reports/company_info_window.h"

#include "platform/core/ini_file.h"
#include "platform/ui/message_box.h"
#include "tests/support/run_dir.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace reports;

namespace {

class CompanyInfoWindowTest : public ::testing::Test {
protected:
    CompanyInfoWindowTest() {
        for (int i = 0; i < app::CompanyInfo::kItems; ++i)
            info.values[std::size_t(i)] = QStringLiteral("值%1").arg(i + 1);
        info[app::CompanyInfo::Name] = QStringLiteral("东方贸易公司");
    }
    QString ini() const { return run.data(QStringLiteral("khda.ini")); }
    static void click(QWidget* w, const char* name) {
        QTest::mouseClick(w->findChild<QPushButton*>(QString::fromUtf8(name)), Qt::LeftButton);
    }

    testsupport::TempRunDir run;
    platform::ScriptedMessageBoxes boxes;
    app::CompanyInfo info;
};

TEST_F(CompanyInfoWindowTest, DesignedWindowShowsTheStoredValues) {
    ASSERT_TRUE(app::writeCompanyInfo(ini(), info));
    CompanyInfoWindow w(ini());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("基本信息"));
    EXPECT_EQ(w.size(), QSize(494, 313));
    EXPECT_EQ(w.shown(), info);
    const std::pair<const char*, const char*> labels[] = {
        {"透明标签1", "公司名称："},  {"透明标签2", "地址："},   {"透明标签3", "公司电话1："},
        {"透明标签4", "公司电话2："}, {"透明标签5", "联系人："}, {"透明标签6", "联系人电话："}};
    for (const auto& [name, text] : labels)
        EXPECT_EQ(w.findChild<QLabel*>(QString::fromUtf8(name))->text(), QString::fromUtf8(text));
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("按钮2"))->text(), QStringLiteral("&S.保存设置"));
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("按钮4"))->text(), QStringLiteral("&D.删除"));
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("按钮1"))->text(), QStringLiteral("&X.退出"));
    EXPECT_EQ(w.box(app::CompanyInfo::Name)->objectName(), QStringLiteral("编辑框1"));
    EXPECT_EQ(w.box(app::CompanyInfo::ContactPhone)->geometry(), QRect(132, 190, 192, 25));
    w.show();
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QStringLiteral("company_info_window.png")));
}

TEST_F(CompanyInfoWindowTest, SaveWritesTheSixKeysAnnouncesAndCloses) {
    QPointer<CompanyInfoWindow> w = CompanyInfoWindow::open(ini(), false);
    QSignalSpy saved(w.data(), &CompanyInfoWindow::saved);
    for (int i = 0; i < app::CompanyInfo::kItems; ++i) w->box(i)->setText(info.values[std::size_t(i)]);
    click(w, "按钮2");
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(app::readCompanyInfo(ini()), info);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(CompanyInfoWindowTest, SavingEmptyBoxesWritesSixEmptyValues) {
    ASSERT_TRUE(app::writeCompanyInfo(ini(), info));
    CompanyInfoWindow w(ini());
    for (int i = 0; i < app::CompanyInfo::kItems; ++i) w.box(i)->clear();
    w.save();
    const platform::IniFile file(ini());
    for (const char* key : app::CompanyInfo::kKeys) {
        EXPECT_TRUE(file.hasKey(QStringLiteral("jbxx"), QLatin1String(key))) << key;
        EXPECT_TRUE(file.read(QStringLiteral("jbxx"), QLatin1String(key)).isEmpty()) << key;
    }
}

TEST_F(CompanyInfoWindowTest, DeleteAsksAndRemovesTheSectionOnOk) {
    ASSERT_TRUE(app::writeCompanyInfo(ini(), info));
    CompanyInfoWindow w(ini());
    w.show();
    boxes.answer(0);
    click(&w, "按钮4");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("你确认要删除基本信息吗"));
    EXPECT_EQ(boxes.boxes()[0].flags, 65);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(app::readCompanyInfo(ini()), app::CompanyInfo());
    EXPECT_FALSE(platform::IniFile(ini()).hasKey(QStringLiteral("jbxx"), QStringLiteral("gsmc")));
    EXPECT_EQ(w.shown(), app::CompanyInfo());
    EXPECT_TRUE(w.isVisible());  // the window stays open
}

TEST_F(CompanyInfoWindowTest, DeleteCancelledEmptiesTheBoxesButKeepsTheFile) {
    ASSERT_TRUE(app::writeCompanyInfo(ini(), info));
    CompanyInfoWindow w(ini());
    boxes.answer(1);
    click(&w, "按钮4");
    EXPECT_EQ(w.shown(), app::CompanyInfo());
    EXPECT_EQ(app::readCompanyInfo(ini()), info);
    CompanyInfoWindow again(ini());
    EXPECT_EQ(again.shown(), info);
}

TEST_F(CompanyInfoWindowTest, ExitClosesWithoutSaving) {
    ASSERT_TRUE(app::writeCompanyInfo(ini(), info));
    CompanyInfoWindow w(ini());
    w.show();
    w.box(app::CompanyInfo::Name)->setText(QStringLiteral("改了"));
    click(&w, "按钮1");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(app::readCompanyInfo(ini()), info);
}

TEST_F(CompanyInfoWindowTest, AFileThatCannotBeWrittenIsToldAndTheWindowStays) {
    const QString unwritable = run.data(QStringLiteral("no-such-folder/khda.ini"));
    CompanyInfoWindow w(unwritable);
    w.show();
    QSignalSpy saved(&w, &CompanyInfoWindow::saved);
    w.box(app::CompanyInfo::Name)->setText(QStringLiteral("东方"));
    click(&w, "按钮2");
    EXPECT_EQ(saved.count(), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Stop);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.box(app::CompanyInfo::Name)->text(), QStringLiteral("东方"));
}

}  // namespace
