// The add-record window: opened on a customer or empty, its buttons by the
// operator's level, and every change it makes landing on the customer it
// shows and no other.
#include "customers/add_record_window.h"

#include "customers/customer_form_page.h"
#include "customers/customer_writes.h"
#include "customers/photo_box.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "regions/region_tree.h"
#include "tests/regions/region_data.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

using customers::AddRecordWindow;
namespace f = store::customer;

namespace {

class AddRecordWindowTest : public ::testing::Test {
protected:
    AddRecordWindowTest() {
        data.fillEveryTable();  // regions down to 科技园, two customers there
        firstTwo_ = allRecords();
        addFour();
        tree.buildFirstLevel();
    }
    // Customers 3 to 6 after the first two.
    void addFour() {
        for (int i = 3; i <= kCustomers; ++i) {
            store::Values v(f::kFieldCount, QString());
            for (int field = 1; field <= 15; ++field)
                v[std::size_t(field - 1)] = QStringLiteral("%1-%2").arg(i).arg(field);
            v[f::Name - 1] = QStringLiteral("客户%1").arg(i);
            v[f::Region - 1] = QStringLiteral("科技园");
            v[f::ShortCode - 1] = QStringLiteral("kh%1").arg(i);
            v[f::Account - 1] = QStringLiteral("账号%1").arg(i);
            v[f::Photo - 1] = QByteArray("photo") + QByteArray::number(i);
            data.customers().append(v);
        }
    }
    // The six customers anew, after a case changed them.
    void fill() {
        data.customers().clear();
        data.customers().appendAll(firstTwo_);
        addFour();
    }
    static constexpr int kCustomers = 6;

    // The window on the customer at record n now (none outside the table).
    std::unique_ptr<AddRecordWindow> open(int record, int level = 1) {
        data.program.setOperatorLevel(level == 1 ? app::OperatorLevel::Advanced
                                                 : app::OperatorLevel::Ordinary);
        auto w = std::make_unique<AddRecordWindow>(data.program, data.customers().keyOf(record));
        w->show();
        return w;
    }
    static QPushButton* button(AddRecordWindow& w, const char* name) {
        return w.findChild<QPushButton*>(QString::fromUtf8(name));
    }
    static QLineEdit* edit(AddRecordWindow& w, const char* name) {
        return w.findChild<QLineEdit*>(QString::fromUtf8(name));
    }
    static void click(AddRecordWindow& w, const char* name) {
        QTest::mouseClick(button(w, name), Qt::LeftButton);
    }
    std::vector<store::Values> allRecords() {
        std::vector<store::Values> out;
        store::Table t = data.customers();
        const int keep = t.position();
        for (int n = 1; n <= t.count(); ++n) {
            t.goTo(n);
            out.push_back(t.readAll());
        }
        t.goTo(keep);
        return out;
    }

    testsupport::RegionData data;
    std::vector<store::Values> firstTwo_;
    QTreeWidget view;
    regions::RegionTree tree{data.program, &view};
    platform::ScriptedMessageBoxes boxes;
};

const char* const kNineButtons[] = {"按钮1", "按钮2", "按钮3", "按钮4", "按钮5",
                                    "按钮6", "按钮7", "按钮8", "按钮9"};

TEST_F(AddRecordWindowTest, DesignedControls) {
    auto w = open(0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("添加记录"));
    EXPECT_EQ(w->size(), QSize(613, 516));
    const std::pair<const char*, const char*> captions[] = {
        {"按钮9", "&F.查 询"}, {"按钮10", "&A.加入相片"},  {"按钮11", "&Q.清除相片"},  {"按钮1", "&B.继续"},
        {"按钮2", "&S.保存"},  {"按钮3", "&V.浏览上一个"}, {"按钮4", "&N.浏览下一个"}, {"按钮5", "&C.修改"},
        {"按钮6", "&D.删除"},  {"按钮8", "&P.打印"},       {"按钮7", "&X.退出"}};
    for (const auto& [name, text] : captions) {
        ASSERT_TRUE(button(*w, name)) << name;
        EXPECT_EQ(button(*w, name)->text(), QString::fromUtf8(text));
    }
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("透明标签1"))->text(), QStringLiteral("客户名称："));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("透明标签14"))->text(), QStringLiteral("备注："));
    EXPECT_EQ(edit(*w, "编辑框1")->geometry(), QRect(82, 17, 480, 24));
    EXPECT_EQ(w->photoBox()->geometry(), QRect(315, 88, 248, 216));
    EXPECT_EQ(w->photoBox()->photoStyle(), customers::PhotoStyle::addRecordWindow());
    EXPECT_TRUE(w->regionBox()->isEditable());
    EXPECT_EQ(w->regionBox()->count(), 0);  // no region list here
    EXPECT_FALSE(w->regionBox()->completer());
    EXPECT_FALSE(edit(*w, "编辑框10"));  // the company account is not shown
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(QStringLiteral("add_record_window.png")));
}

TEST_F(AddRecordWindowTest, OpenedOnARecordShowsItReadOnly) {
    auto w = open(4);
    EXPECT_EQ(w->currentRecord(), 4);
    EXPECT_EQ(w->nameBox()->text(), QStringLiteral("客户4"));
    EXPECT_EQ(edit(*w, "编辑框2")->text(), QStringLiteral("4-2"));
    EXPECT_EQ(edit(*w, "编辑框13")->text(), QStringLiteral("4-10"));  // e-mail, field 10
    EXPECT_EQ(w->regionBox()->currentText(), QStringLiteral("科技园"));
    EXPECT_EQ(edit(*w, "编辑框14")->text(), QStringLiteral("4-13"));
    EXPECT_EQ(edit(*w, "编辑框15")->text(), QStringLiteral("kh4"));
    EXPECT_EQ(w->findChild<QPlainTextEdit*>(QStringLiteral("编辑框16"))->toPlainText(),
              QStringLiteral("4-15"));
    EXPECT_EQ(w->photoBox()->photo(), QByteArray("photo4"));
    for (const char* on : {"按钮1", "按钮3", "按钮4", "按钮7", "按钮8", "按钮9"})
        EXPECT_TRUE(button(*w, on)->isEnabled()) << on;
    for (const char* off : {"按钮2", "按钮5", "按钮6", "按钮10", "按钮11"})
        EXPECT_FALSE(button(*w, off)->isEnabled()) << off;
    EXPECT_FALSE(w->nameBox()->isEnabled());
    EXPECT_FALSE(w->regionBox()->isEnabled());
    EXPECT_FALSE(w->photoBox()->isEnabled());
}

TEST_F(AddRecordWindowTest, OpenedWithoutACustomerIsEmptyAndReadOnly) {
    for (int record : {0, kCustomers + 1, -3}) {
        auto w = open(record);
        EXPECT_EQ(w->currentRecord(), 0);
        EXPECT_TRUE(w->nameBox()->text().isEmpty());
        EXPECT_TRUE(w->photoBox()->photo().isEmpty());
        EXPECT_FALSE(w->nameBox()->isEnabled());
        EXPECT_FALSE(button(*w, "按钮2")->isEnabled());
        EXPECT_FALSE(button(*w, "按钮5")->isEnabled());
        EXPECT_TRUE(button(*w, "按钮1")->isEnabled());
    }
}

TEST_F(AddRecordWindowTest, OrdinaryOperatorCanUseNoneOfTheNineButtons) {
    auto w = open(2, 0);
    EXPECT_EQ(w->nameBox()->text(), QStringLiteral("北京乙公司"));
    for (const char* name : kNineButtons) EXPECT_FALSE(button(*w, name)->isEnabled()) << name;
    w->close();  // the title bar still closes it
    EXPECT_FALSE(w->isVisible());
}

TEST_F(AddRecordWindowTest, ModifyChangesTheShownRecordAndNoOther) {
    for (int k : {1, 4, kCustomers}) {
        const std::vector<store::Values> before = allRecords();
        store::Table t = data.customers();
        t.goTo(2);  // the form page's customer
        auto w = open(k);
        click(*w, "按钮1");  // 继续: enabled inputs, cleared
        EXPECT_TRUE(w->nameBox()->isEnabled());
        EXPECT_TRUE(w->nameBox()->text().isEmpty());
        EXPECT_TRUE(button(*w, "按钮1")->isEnabled());  // stays enabled here
        EXPECT_TRUE(button(*w, "按钮2")->isEnabled());
        EXPECT_TRUE(button(*w, "按钮5")->isEnabled());
        EXPECT_FALSE(button(*w, "按钮6")->isEnabled());
        w->nameBox()->setText(QStringLiteral("改过的客户%1").arg(k));
        w->regionBox()->setEditText(QStringLiteral("海淀"));
        boxes.answer(0);
        QSignalSpy changed(w.get(), &AddRecordWindow::customersChanged);
        click(*w, "按钮5");
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("你确认要修改吗？"));
        EXPECT_EQ(boxes.boxes()[0].flags, 65);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("询问"));
        boxes.clear();
        EXPECT_EQ(changed.count(), 1);

        const std::vector<store::Values> after = allRecords();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t n = 0; n < after.size(); ++n) {
            if (int(n) + 1 == k) continue;
            EXPECT_EQ(after[n], before[n]) << "record " << n + 1 << " changed when " << k << " was modified";
        }
        const store::Values& changedRecord = after[std::size_t(k - 1)];
        EXPECT_EQ(changedRecord[f::Name - 1].toString(), QStringLiteral("改过的客户%1").arg(k));
        EXPECT_EQ(changedRecord[f::Region - 1].toString(), QStringLiteral("海淀"));
        // The company account is not in this window: the stored one stays.
        EXPECT_EQ(changedRecord[f::Account - 1], before[std::size_t(k - 1)][f::Account - 1]);
        EXPECT_TRUE(changedRecord[f::ShortCode - 1].toString().isEmpty());  // typed empty, stored empty
        // The form page's customer is still the table's current record.
        EXPECT_EQ(data.customers().position(), 2);
        EXPECT_TRUE(w->nameBox()->text().isEmpty());
        EXPECT_FALSE(button(*w, "按钮5")->isEnabled());
        EXPECT_FALSE(button(*w, "按钮6")->isEnabled());
    }
}

TEST_F(AddRecordWindowTest, ModifyCancelledOrIncompleteWritesNothing) {
    const std::vector<store::Values> before = allRecords();
    auto w = open(3);
    click(*w, "按钮1");
    w->nameBox()->setText(QStringLiteral("不存"));
    click(*w, "按钮5");  // no region
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("没有要修改的信息？"));
    EXPECT_EQ(boxes.boxes()[0].flags, 32);
    w->regionBox()->setEditText(QStringLiteral("海淀"));
    boxes.answer(1);
    click(*w, "按钮5");
    EXPECT_EQ(allRecords(), before);
    EXPECT_EQ(w->nameBox()->text(), QStringLiteral("不存"));
}

TEST_F(AddRecordWindowTest, SaveAppendsWithAnEmptyAccountAndLeavesTheCursor) {
    store::Table t = data.customers();
    t.goTo(3);
    auto w = open(0);
    click(*w, "按钮1");
    w->nameBox()->setText(QStringLiteral("新公司"));
    // No short code is made from the name here.
    EXPECT_TRUE(edit(*w, "编辑框15")->text().isEmpty());
    edit(*w, "编辑框15")->setText(QStringLiteral("XGS"));
    w->regionBox()->setEditText(QStringLiteral("科技园"));
    click(*w, "按钮2");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(data.customers().position(), 3);
    EXPECT_EQ(data.customerCount(), kCustomers + 1);
    EXPECT_EQ(data.field(store::kCustomerFile, kCustomers + 1, f::Name).toString(), QStringLiteral("新公司"));
    EXPECT_EQ(data.field(store::kCustomerFile, kCustomers + 1, f::ShortCode).toString(),
              QStringLiteral("XGS"));
    EXPECT_TRUE(data.field(store::kCustomerFile, kCustomers + 1, f::Account).toString().isEmpty());
    EXPECT_EQ(w->currentRecord(), kCustomers + 1);
    EXPECT_TRUE(w->nameBox()->text().isEmpty());
    EXPECT_TRUE(button(*w, "按钮2")->isEnabled());
}

TEST_F(AddRecordWindowTest, SaveWithoutNameOrRegionIsRefused) {
    auto w = open(0);
    click(*w, "按钮1");
    w->regionBox()->setEditText(QStringLiteral("科技园"));
    click(*w, "按钮2");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("信息不完,你至少应该保证客户名称和地区内有内容？"));
    EXPECT_EQ(boxes.boxes()[0].flags, 64);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(data.customerCount(), kCustomers);
}

TEST_F(AddRecordWindowTest, SavedCustomerJoinsEveryOpenTreeItemOfItsRegion) {
    view.expandAll();
    for (int i = 0; i < 5; ++i) {
        for (QTreeWidgetItem* item :
             view.findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            view.expandItem(item);
    }
    QTreeWidgetItem* park =
        view.findItems(QStringLiteral("科技园"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_TRUE(park);
    const int before = park->childCount();
    auto w = open(0);
    click(*w, "按钮1");
    w->nameBox()->setText(QStringLiteral("新公司"));
    w->regionBox()->setEditText(QStringLiteral("科技园"));
    click(*w, "按钮2");
    EXPECT_EQ(park->childCount(), before + 1);
    EXPECT_EQ(park->child(park->childCount() - 1)->text(0), QStringLiteral("新公司"));
    // A region that names no tree item is stored, and the tree stays.
    w->nameBox()->setText(QStringLiteral("远方公司"));
    w->regionBox()->setEditText(QStringLiteral("没有的地区"));
    click(*w, "按钮2");
    EXPECT_EQ(data.customerCount(), kCustomers + 2);
    EXPECT_TRUE(view.findItems(QStringLiteral("远方公司"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

TEST_F(AddRecordWindowTest, DeleteRemovesTheShownRecordOnly) {
    const std::vector<store::Values> before = allRecords();
    store::Table t = data.customers();
    t.goTo(5);  // the form page shows customer 5
    auto w = open(3);
    click(*w, "按钮1");
    w->nameBox()->setText(QStringLiteral("客户3"));
    w->regionBox()->setEditText(QStringLiteral("科技园"));
    boxes.answer(0);
    click(*w, "按钮6");  // 删除 is off after 继续
    EXPECT_EQ(data.customerCount(), kCustomers);
    auto again = open(3);
    boxes.clear();
    boxes.answer(0);
    click(*again, "按钮3");  // a step enables 修改 and 删除
    click(*again, "按钮4");
    ASSERT_EQ(again->currentRecord(), 3);
    click(*again, "按钮6");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("你确认要删除信息吗？"));
    const std::vector<store::Values> after = allRecords();
    ASSERT_EQ(after.size(), before.size() - 1);
    for (std::size_t n = 0; n < after.size(); ++n) EXPECT_EQ(after[n], before[n < 2 ? n : n + 1]) << n;
    // Customer 5 moved up to record 4, and the cursor with it.
    EXPECT_EQ(data.customers().position(), 4);
    EXPECT_EQ(again->currentRecord(), 0);
    EXPECT_TRUE(again->nameBox()->text().isEmpty());
}

TEST_F(AddRecordWindowTest, StepsStartFromTheShownRecord) {
    store::Table t = data.customers();
    t.goTo(kCustomers);
    auto w = open(3);
    click(*w, "按钮3");
    EXPECT_EQ(w->currentRecord(), 2);
    EXPECT_EQ(w->nameBox()->text(), QStringLiteral("北京乙公司"));
    click(*w, "按钮3");
    EXPECT_EQ(w->currentRecord(), 1);
    EXPECT_TRUE(button(*w, "按钮3")->isEnabled());
    click(*w, "按钮3");  // on record 1: stays, and 浏览上一个 goes off
    EXPECT_EQ(w->currentRecord(), 1);
    EXPECT_FALSE(button(*w, "按钮3")->isEnabled());
    EXPECT_TRUE(button(*w, "按钮5")->isEnabled());
    EXPECT_TRUE(button(*w, "按钮6")->isEnabled());
    click(*w, "按钮4");
    EXPECT_EQ(w->currentRecord(), 2);
    EXPECT_TRUE(button(*w, "按钮3")->isEnabled());
    EXPECT_EQ(data.customers().position(), kCustomers);  // the table's cursor did not move
    // From an empty window the first step back reaches the last customer.
    auto empty = open(0);
    click(*empty, "按钮3");
    EXPECT_EQ(empty->currentRecord(), kCustomers);
    click(*empty, "按钮4");
    EXPECT_EQ(empty->currentRecord(), kCustomers);
    EXPECT_FALSE(button(*empty, "按钮4")->isEnabled());
}

TEST_F(AddRecordWindowTest, QueryFindsByTheTypedShortCode) {
    auto w = open(0);
    click(*w, "按钮1");
    edit(*w, "编辑框15")->setText(QStringLiteral("  kh5\u3000"));
    click(*w, "按钮9");
    EXPECT_EQ(w->currentRecord(), 5);
    EXPECT_EQ(w->nameBox()->text(), QStringLiteral("客户5"));
    EXPECT_TRUE(button(*w, "按钮5")->isEnabled());
    EXPECT_TRUE(button(*w, "按钮6")->isEnabled());
    edit(*w, "编辑框15")->setText(QStringLiteral("none"));
    click(*w, "按钮9");  // no match: silent, nothing changes
    EXPECT_EQ(w->currentRecord(), 5);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AddRecordWindowTest, EnterInTheShortCodeBoxRunsTheQuery) {
    auto w = open(0);
    click(*w, "按钮1");
    edit(*w, "编辑框15")->setText(QStringLiteral("kh3"));
    QTest::keyClick(edit(*w, "编辑框15"), Qt::Key_Return);
    EXPECT_EQ(w->currentRecord(), 3);
    EXPECT_EQ(w->nameBox()->text(), QStringLiteral("客户3"));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(AddRecordWindowTest, ASecondSaveOfTheSameCustomerRepeatsThatItWasSaved) {
    auto w = open(0);
    QStringList saved;
    QObject::connect(w.get(), &AddRecordWindow::customerSaved, [&](const QString& name) { saved << name; });
    click(*w, "按钮1");
    const int before = data.customers().count();
    w->nameBox()->setText(QStringLiteral("新公司"));
    w->findChild<QComboBox*>(QStringLiteral("组合框1"))->setEditText(QStringLiteral("北京"));
    click(*w, "按钮2");
    click(*w, "按钮2");  // a double click
    EXPECT_EQ(saved, (QStringList{QStringLiteral("新公司"), QStringLiteral("新公司")}));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(data.customers().count(), before + 1);
    // After 继续 an empty window is incomplete, as always.
    click(*w, "按钮1");
    click(*w, "按钮2");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("信息不完,你至少应该保证客户名称和地区内有内容？"));
    EXPECT_EQ(saved.size(), 2);
}

TEST_F(AddRecordWindowTest, LongValuesShowFromTheirFirstCharacter) {
    store::Values v(f::kFieldCount, QString());
    for (int field = 1; field <= 15; ++field)
        v[std::size_t(field - 1)] = QStringLiteral("起%1").arg(field) + QString(60, QChar(0x957F));
    v[f::Photo - 1] = QByteArray();
    data.customers().append(v);
    auto w = open(data.customers().count());
    ASSERT_EQ(w->nameBox()->text(), v[f::Name - 1].toString());
    for (QLineEdit* box : w->findChildren<QLineEdit*>()) {
        if (box->text().isEmpty()) continue;
        EXPECT_EQ(box->cursorPosition(), 0) << box->objectName().toStdString();
    }
}

// --- Another window changes the table while this one shows a customer ------------------

// Shows 客户4 here; elsewhere 客户2 is deleted (so the records after it move
// up one place); then 修改 or 删除 here must act on 客户4 and on nothing else.
TEST_F(AddRecordWindowTest, ModifyAndDeleteActOnTheCustomerShownAfterAnEarlierOneIsDeletedElsewhere) {
    for (const bool deleteHere : {false, true}) {
        SCOPED_TRACE(deleteHere ? "删除" : "修改");
        data.customers().clear();
        fill();
        auto w = open(4);
        ASSERT_EQ(w->nameBox()->text(), QStringLiteral("客户4"));
        {
            auto other = open(2);
            click(*other, "按钮3");  // a step enables 修改 and 删除
            click(*other, "按钮4");
            ASSERT_EQ(other->nameBox()->text(), QStringLiteral("北京乙公司"));
            boxes.answer(0);
            click(*other, "按钮6");
            ASSERT_EQ(data.customerCount(), kCustomers - 1);
        }
        std::vector<store::Values> expected = allRecords();
        click(*w, "按钮3");
        click(*w, "按钮4");
        ASSERT_EQ(w->nameBox()->text(), QStringLiteral("客户4"));
        boxes.clear();
        boxes.answer(0);
        if (deleteHere) {
            click(*w, "按钮6");
            expected.erase(expected.begin() + 2);  // 客户4 is record 3 now
        } else {
            edit(*w, "编辑框4")->setText(QStringLiteral("新电话"));
            const store::Values typed = w->windowValues(expected[2][f::Account - 1].toString());
            click(*w, "按钮5");
            expected[2] = typed;
        }
        EXPECT_EQ(boxes.boxes().size(), 1u);  // the question only
        EXPECT_EQ(allRecords(), expected);
    }
}

TEST_F(AddRecordWindowTest, ACustomerDeletedElsewhereIsNotWrittenAndTheTypingStays) {
    for (const char* b : {"按钮5", "按钮6"}) {
        SCOPED_TRACE(b);
        data.customers().clear();
        fill();
        auto w = open(4);
        click(*w, "按钮3");
        click(*w, "按钮4");
        ASSERT_TRUE(data.customers().removeKey(data.customers().keyOf(4)));
        const std::vector<store::Values> before = allRecords();
        edit(*w, "编辑框4")->setText(QStringLiteral("正在输入"));
        boxes.clear();
        boxes.answer(0);
        click(*w, b);
        ASSERT_EQ(boxes.boxes().size(), 2u);
        EXPECT_EQ(boxes.boxes()[1].text, customers::customerRemovedElsewhereText());
        EXPECT_EQ(allRecords(), before);
        EXPECT_EQ(edit(*w, "编辑框4")->text(), QStringLiteral("正在输入"));
        EXPECT_EQ(w->nameBox()->text(), QStringLiteral("客户4"));
    }
}

// Changed elsewhere since it was shown: asked again; 否 writes nothing, 是 writes.
TEST_F(AddRecordWindowTest, ACustomerChangedElsewhereIsOverwrittenOrDeletedOnlyAfterASecondYes) {
    struct Case {
        const char* button;
        int secondAnswer;
        bool written;
    };
    for (const Case& c :
         {Case{"按钮5", 1, false}, Case{"按钮5", 0, true}, Case{"按钮6", 1, false}, Case{"按钮6", 0, true}}) {
        SCOPED_TRACE(std::string(c.button) + (c.written ? " yes" : " no"));
        data.customers().clear();
        fill();
        auto w = open(4);
        click(*w, "按钮3");
        click(*w, "按钮4");
        store::Values changed = *data.customers().readKey(data.customers().keyOf(4));
        changed[f::Address - 1] = QStringLiteral("别处改的地址");
        ASSERT_TRUE(data.customers().modifyKey(data.customers().keyOf(4), changed));
        const std::vector<store::Values> before = allRecords();
        edit(*w, "编辑框4")->setText(QStringLiteral("这里的电话"));
        const store::Values typed = w->windowValues(before[3][f::Account - 1].toString());
        boxes.clear();
        boxes.answer(0);
        boxes.answer(c.secondAnswer);
        click(*w, c.button);
        ASSERT_EQ(boxes.boxes().size(), 2u);
        EXPECT_EQ(boxes.boxes()[1].text, std::string(c.button) == "按钮5"
                                             ? customers::customerChangedElsewhereModifyText()
                                             : customers::customerChangedElsewhereRemoveText());
        EXPECT_EQ(boxes.boxes()[1].flags, platform::box::ExclamationYesNo);
        std::vector<store::Values> expected = before;
        if (c.written && std::string(c.button) == "按钮5") expected[3] = typed;
        if (c.written && std::string(c.button) == "按钮6") expected.erase(expected.begin() + 3);
        EXPECT_EQ(allRecords(), expected);
        if (!c.written) EXPECT_EQ(edit(*w, "编辑框4")->text(), QStringLiteral("这里的电话"));
    }
}

TEST_F(AddRecordWindowTest, PhotoButtons) {
    platform::ScriptedFileDialogs dialogs;
    auto w = open(0);
    click(*w, "按钮1");
    dialogs.cancel();
    click(*w, "按钮10");
    EXPECT_TRUE(w->photoBox()->photo().isEmpty());
    w->photoBox()->setPhoto("bytes");
    click(*w, "按钮11");
    EXPECT_TRUE(w->photoBox()->photo().isEmpty());
}

TEST_F(AddRecordWindowTest, ExitClosesTheWindowOnly) {
    auto w = open(1);
    click(*w, "按钮7");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(data.program.endRequests(), 0);
}

}  // namespace
