// Every field of a customer survives the form untouched, and the form's
// changes land in the customer table whatever table another window used last.
#include "platform/ui/message_box.h"
#include "regions/region_entry_window.h"
#include "tests/customers/form_harness.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

namespace f = store::customer;

// Sixteen different values, remarks with line breaks and a photo with zero bytes.
store::Values everyField() {
    store::Values v(f::kFieldCount);
    const char16_t* texts[] = {u"北京某某科技有限公司",
                               u"海淀区中关村大街1号",
                               u"王经理",
                               u"010-62345678",
                               u"13800138000",
                               u"010-62345679",
                               u"010-62345680",
                               u"010-62345681",
                               u"www.example.cn",
                               u"wang@example.cn",
                               u"6222 0200 1234",
                               u"科技园",
                               u"100080",
                               u"bjmmkjyxgs"};
    for (int i = 0; i < 14; ++i) v[std::size_t(i)] = QString::fromUtf16(texts[i]);
    v[f::Remarks - 1] = QStringLiteral("第一行\r\n第二行\n\n  第四行，前有空格\t");
    v[f::Photo - 1] = QByteArray("\x89PNG\r\n\x1a\n\0\0\0photo-bytes\0end", 27);
    return v;
}

struct SafetyTest : ::testing::Test, testsupport::FormHarness {
    platform::ScriptedMessageBoxes boxes;

    void seed() {
        addRegion(QStringLiteral("华北"), 1);
        addRegion(QStringLiteral("科技园"), 2, QStringLiteral("华北"));
        addCustomer(QStringLiteral("甲公司"), QStringLiteral("科技园"));
        customers().append(everyField());
        addCustomer(QStringLiteral("丙公司"), QStringLiteral("科技园"));
    }
    store::Values record(int n) {
        store::Table t = customers();
        t.goTo(n);
        return t.readAll();
    }
    QByteArray fileBytes(const char* name) {
        QFile file(run.data(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(SafetyTest, ModifyWithNothingTypedLeavesEveryFieldAsItWas) {
    seed();
    start();
    const store::Values before = record(2);
    showRecord(2);
    boxes.answer(0);
    click("按钮5");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(record(2), before);
    EXPECT_EQ(record(1)[f::Name - 1].toString(), QStringLiteral("甲公司"));
    EXPECT_EQ(record(3)[f::Name - 1].toString(), QStringLiteral("丙公司"));
}

TEST_F(SafetyTest, EveryFieldTypedIsStoredAndReadBackAfterARestart) {
    seed();
    start();
    click("按钮1");
    // The form shows a record with every field; saving it again stores a copy.
    const store::Values all = everyField();
    showRecord(2);
    click("按钮2");
    EXPECT_EQ(customerCount(), 4);
    program.closeAllTables();  // the next use opens the files afresh
    EXPECT_EQ(record(4), all);
    // And the form shows the reopened record as stored.
    showRecord(4);
    EXPECT_EQ(page->formValues(), all);
}

TEST_F(SafetyTest, ModifyAndDeleteActOnTheCustomerTableAfterOtherWindowsUsedTheRegionTable) {
    seed();
    start();
    showRecord(2);
    // The region box's list and the region entry window both read the region table.
    page->FillRegionList(0);
    regions::RegionEntryWindow entry(program);
    auto* list = entry.levelList(2);
    ASSERT_GT(list->count(), 0);
    list->setCurrentRow(0);  // locates 科技园 in the region table
    const QByteArray regionsBefore = fileBytes(store::kRegionFile);

    nameBox()->setText(QStringLiteral("改名后的公司"));
    boxes.answer(0);
    click("按钮5");
    EXPECT_EQ(record(2)[f::Name - 1].toString(), QStringLiteral("改名后的公司"));
    EXPECT_EQ(fileBytes(store::kRegionFile), regionsBefore);

    list->setCurrentRow(-1);
    list->setCurrentRow(0);
    showRecord(3);
    button("按钮6")->setEnabled(true);
    boxes.answer(0);
    click("按钮6");
    EXPECT_EQ(customerCount(), 2);
    EXPECT_EQ(record(2)[f::Name - 1].toString(), QStringLiteral("改名后的公司"));
    EXPECT_EQ(fileBytes(store::kRegionFile), regionsBefore);
    EXPECT_EQ(regionCount(), 2);
}

}  // namespace
