// The customer table cannot be opened (damaged, or its companion is gone):
// every button of the form that works on it refuses with the one message,
// no other data file changes by a byte, and the operator's typing stays.
// The same for the region entry window's 保存 with the region table damaged.
#include "platform/ui/message_box.h"
#include "regions/region_entry_window.h"
#include "tests/customers/form_harness.h"

#include <QDir>
#include <QFile>
#include <QListWidget>

#include <map>

#include <gtest/gtest.h>

namespace {

using testsupport::FormHarness;

std::map<QString, QByteArray> dataFiles(const QString& folder) {
    std::map<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(folder + name);
        if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
    }
    return out;
}

enum class Damage { Garbage, CompanionMissing };

struct DamagedCustomers : ::testing::TestWithParam<Damage> {
    FormHarness h;
    platform::ScriptedMessageBoxes boxes;

    DamagedCustomers() {
        h.fillEveryTable();
        h.program.closeAllTables();
        const QString file = h.run.data(QLatin1String(store::kCustomerFile));
        if (GetParam() == Damage::Garbage) {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(0);
            f.write(QByteArray(200, '\x5a'));  // the header and the first page's start
        } else {
            EXPECT_TRUE(QFile::remove(store::companionPath(file)));
        }
    }
};

TEST_P(DamagedCustomers, EveryFormButtonRefusesAndNoOtherFileChanges) {
    h.start(1);
    // The start told it once, naming the file.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(h.run.data(QLatin1String(store::kCustomerFile))));
    h.program.finishStartUp();
    const auto before = dataFiles(h.run.dataDir());

    for (const char* name : {"按钮2", "按钮3", "按钮4", "按钮5", "按钮6", "按钮9"}) {
        SCOPED_TRACE(name);
        h.button("按钮1")->setEnabled(true);
        h.click("按钮1");  // inputs on
        h.fill(QStringLiteral("新客户公司"), QStringLiteral("科技园"));
        h.edit("编辑框2")->setText(QStringLiteral("某某路8号"));
        h.button(name)->setEnabled(true);
        boxes.clear();
        boxes.answer(0);  // should anything ask, the answer is yes
        h.click(name);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("无法打开")));
        EXPECT_EQ(h.nameBox()->text(), QStringLiteral("新客户公司"));
        EXPECT_EQ(h.edit("编辑框2")->text(), QStringLiteral("某某路8号"));
        EXPECT_EQ(h.regionBox()->currentText(), QStringLiteral("科技园"));
        EXPECT_EQ(dataFiles(h.run.dataDir()), before);
    }
    // Nothing reached another table.
    EXPECT_EQ(h.regionCount(), 5);
    EXPECT_EQ(h.program.table(store::kUserFile).count(), 1);
    EXPECT_EQ(h.program.table(store::kPersonFile).count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedCustomers,
                         ::testing::Values(Damage::Garbage, Damage::CompanionMissing), [](const auto& info) {
                             return info.param == Damage::Garbage ? "Garbage" : "CompanionMissing";
                         });

TEST(DamagedRegions, RegionEntrySaveRefusesAndNoOtherFileChanges) {
    FormHarness h;
    platform::ScriptedMessageBoxes boxes;
    h.fillEveryTable();
    h.program.closeAllTables();
    {
        QFile f(h.run.data(QLatin1String(store::kRegionFile)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a record file at all");
    }
    h.start(1);
    h.program.finishStartUp();
    const auto before = dataFiles(h.run.dataDir());
    boxes.clear();
    regions::RegionEntryWindow window(h.program);
    ASSERT_EQ(boxes.boxes().size(), 1u);  // its lists cannot be read
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("NameBox"));
    auto* level = window.findChild<QComboBox*>(QStringLiteral("LevelBox"));
    name->setText(QStringLiteral("西北"));
    level->setEditText(QStringLiteral("一级子项"));
    boxes.clear();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(h.run.data(QLatin1String(store::kRegionFile))));
    EXPECT_EQ(name->text(), QStringLiteral("西北"));
    EXPECT_EQ(dataFiles(h.run.dataDir()), before);
    EXPECT_EQ(h.customerCount(), 2);
}

}  // namespace
