// The customer form page: save, modify, delete, query, stepping, the region
// box and its level filter, on the real widgets.
#include "platform/ui/message_box.h"
#include "regions/region_model.h"
#include "tests/customers/form_harness.h"

#include <gtest/gtest.h>

namespace {

namespace f = store::customer;

struct FormTest : ::testing::Test, testsupport::FormHarness {
    platform::ScriptedMessageBoxes boxes;

    void seedThree() {
        addRegion(QStringLiteral("华北"), 1);
        addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
        addCustomer(QStringLiteral("甲公司"), QStringLiteral("北京"), QStringLiteral("jgs"));
        addCustomer(QStringLiteral("乙公司"), QStringLiteral("北京"), QString());
        addCustomer(QStringLiteral("丙公司"), QStringLiteral("北京"), QStringLiteral("bgs"));
    }
    QString storedName(int n) { return field(store::kCustomerFile, n, f::Name).toString(); }
};

TEST_F(FormTest, StartsReadOnlyWithEveryRegionListed) {
    seedThree();
    addRegion(QStringLiteral("华东"), 1);
    start();
    EXPECT_EQ(regionItems(), (QStringList{"华北", "北京", "华东"}));
    EXPECT_TRUE(regionBox()->currentText().isEmpty());
    EXPECT_TRUE(child<QRadioButton>("单选框1")->isChecked());
    EXPECT_FALSE(nameBox()->isEnabled());
    EXPECT_FALSE(regionBox()->isEnabled());
    EXPECT_FALSE(page->photoBox()->isEnabled());
    EXPECT_FALSE(button("超级按钮1")->isEnabled());
    EXPECT_TRUE(button("按钮2")->isEnabled());
}

TEST_F(FormTest, NameChangeComputesShortCodeButShownRecordKeepsStoredCode) {
    seedThree();
    start();
    click("按钮1");
    testsupport::typeText(nameBox(), QStringLiteral("北京"));
    EXPECT_EQ(codeBox()->text(), QStringLiteral("bj"));
    showRecord(1);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("甲公司"));
    EXPECT_EQ(codeBox()->text(), QStringLiteral("jgs"));
    showRecord(2);
    EXPECT_EQ(codeBox()->text(), QString());
}

struct SaveCase {
    const char* name;
    const char* region;
    bool stored;
};

TEST_F(FormTest, SaveValidatesOnlyEmptiness) {
    start();
    click("按钮1");
    const SaveCase cases[] = {
        {"", "北京", false},   {"甲公司", "", false}, {"", "", false},
        {"   ", "北京", true}, {"甲公司", " ", true}, {"甲公司", "无此地区", true},
    };
    int stored = 0;
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.region);
        fill(QString::fromUtf8(c.name), QString::fromUtf8(c.region));
        edit("编辑框2")->setText(QStringLiteral("某路"));
        click("按钮2");
        auto shown = boxes.take();
        if (c.stored) {
            ++stored;
            EXPECT_TRUE(shown.empty());
            EXPECT_TRUE(formEmpty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, QStringLiteral("信息不完,你至少应该保证客户名称和地区内有内容？"));
            EXPECT_EQ(shown[0].flags, platform::box::Information);
            EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
            EXPECT_EQ(edit("编辑框2")->text(), QStringLiteral("某路"));  // the form keeps its contents
        }
        EXPECT_TRUE(nameBox()->hasFocus());
        EXPECT_EQ(customerCount(), stored);
    }
    EXPECT_EQ(storedName(1), QStringLiteral("   "));
}

TEST_F(FormTest, ASecondSaveOfTheSameCustomerRepeatsThatItWasSaved) {
    start();
    click("按钮1");
    QStringList saved;
    QObject::connect(page.get(), &customers::CustomerFormPage::customerSaved,
                     [&](const QString& name) { saved << name; });
    fill(QStringLiteral("甲公司"), QStringLiteral("北京"));
    click("按钮2");
    EXPECT_EQ(saved, QStringList{QStringLiteral("甲公司")});
    EXPECT_TRUE(boxes.take().empty());
    // A double click: the second 保存 finds the form emptied by the first.
    click("按钮2");
    EXPECT_EQ(saved, (QStringList{QStringLiteral("甲公司"), QStringLiteral("甲公司")}));
    EXPECT_TRUE(boxes.take().empty());
    EXPECT_EQ(customerCount(), 1);
    // Something typed since: the usual rule and message.
    nameBox()->setText(QStringLiteral("乙公司"));
    click("按钮2");
    auto shown = boxes.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("信息不完,你至少应该保证客户名称和地区内有内容？"));
    EXPECT_EQ(saved.size(), 2);
    // Once a save was refused, an empty form is incomplete again.
    nameBox()->clear();
    click("按钮2");
    EXPECT_EQ(boxes.take().size(), 1u);
    EXPECT_EQ(saved.size(), 2);
    EXPECT_EQ(customerCount(), 1);
}

TEST_F(FormTest, SaveStoresSixteenFieldsAndKeepsFormOpenForNext) {
    start();
    click("按钮1");
    const char* edits[] = {"编辑框1", "编辑框2", "编辑框3", "编辑框4",  "编辑框5", "编辑框6",
                           "编辑框7", "编辑框8", "编辑框9", "编辑框13", "编辑框10"};
    for (int i = 0; i < 11; ++i) edit(edits[i])->setText(QStringLiteral("值%1").arg(i + 1));
    regionBox()->setEditText(QStringLiteral("北京"));
    edit("编辑框14")->setText(QStringLiteral("100000"));
    codeBox()->setText(QStringLiteral("手改"));
    child<QPlainTextEdit>("编辑框16")->setPlainText(QStringLiteral("第一行\n第二行"));
    page->photoBox()->setPhoto(QByteArray("not a picture"));
    click("按钮2");
    ASSERT_EQ(customerCount(), 1);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(field(store::kCustomerFile, 1, i + 1).toString(), QStringLiteral("值%1").arg(i + 1));
    EXPECT_EQ(field(store::kCustomerFile, 1, f::Region).toString(), QStringLiteral("北京"));
    EXPECT_EQ(field(store::kCustomerFile, 1, f::PostCode).toString(), QStringLiteral("100000"));
    EXPECT_EQ(field(store::kCustomerFile, 1, f::ShortCode).toString(), QStringLiteral("手改"));
    EXPECT_EQ(field(store::kCustomerFile, 1, f::Remarks).toString(), QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(field(store::kCustomerFile, 1, f::Photo).toByteArray(), QByteArray("not a picture"));
    EXPECT_TRUE(formEmpty());
    EXPECT_TRUE(nameBox()->isEnabled());
    EXPECT_TRUE(button("按钮2")->isEnabled());
}

TEST_F(FormTest, SameCompanySavedTwiceIsStoredAndAttachedTwice) {
    seedThree();
    start();
    view.expandItem(treeItem(QStringLiteral("华北")));
    view.expandItem(treeItem(QStringLiteral("北京")));
    const int before = tree.count();
    click("按钮1");
    for (int i = 0; i < 2; ++i) {
        fill(QStringLiteral("丁公司"), QStringLiteral("北京"));
        click("按钮2");
    }
    EXPECT_EQ(customerCount(), 5);
    EXPECT_EQ(storedName(4), QStringLiteral("丁公司"));
    EXPECT_EQ(storedName(5), QStringLiteral("丁公司"));
    EXPECT_EQ(tree.count(), before + 2);
    QTreeWidgetItem* beijing = treeItem(QStringLiteral("北京"));
    ASSERT_EQ(beijing->childCount(), 5);
    EXPECT_EQ(beijing->child(3)->text(0), QStringLiteral("丁公司"));
    EXPECT_EQ(beijing->child(4)->text(0), QStringLiteral("丁公司"));
}

TEST_F(FormTest, RegionTextMatchingNoTreeItemStoresButAddsNothing) {
    seedThree();
    start();
    const int before = tree.count();
    click("按钮1");
    fill(QStringLiteral("丁公司"), QStringLiteral("北京 "));
    click("按钮2");
    EXPECT_EQ(customerCount(), 4);
    EXPECT_EQ(tree.count(), before);
}

TEST_F(FormTest, ModifyAsksAndOverwritesTheCustomerLastShown) {
    seedThree();
    start();
    click("按钮1");
    showRecord(2);
    nameBox()->setText(QStringLiteral("乙公司改"));
    // The region box made the region table current meanwhile.
    page->FillRegionList(5);
    boxes.answer(1);
    click("按钮5");
    auto shown = boxes.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("你确认要修改吗？"));
    EXPECT_EQ(shown[0].flags, platform::box::InformationOkCancel);
    EXPECT_EQ(shown[0].title, QStringLiteral("询问"));
    EXPECT_EQ(storedName(2), QStringLiteral("乙公司"));
    EXPECT_EQ(nameBox()->text(), QStringLiteral("乙公司改"));
    EXPECT_TRUE(button("按钮5")->isEnabled());

    customers().goTo(2);
    boxes.answer(0);
    click("按钮5");
    EXPECT_EQ(storedName(2), QStringLiteral("乙公司改"));
    EXPECT_EQ(storedName(1), QStringLiteral("甲公司"));
    EXPECT_EQ(customerCount(), 3);
    EXPECT_TRUE(formEmpty());
    EXPECT_FALSE(button("按钮5")->isEnabled());
    EXPECT_FALSE(button("按钮6")->isEnabled());
}

TEST_F(FormTest, ModifyOrDeleteWithEmptyNameOrRegionOnlyTells) {
    seedThree();
    start();
    click("按钮1");
    struct Case {
        const char* button;
        const char* text;
        const char* name;
        const char* region;
    };
    const Case cases[] = {
        {"按钮5", "没有要修改的信息？", "", "北京"},
        {"按钮5", "没有要修改的信息？", "甲公司", ""},
        {"按钮6", "没有要删除的内容？", "", "北京"},
        {"按钮6", "没有要删除的内容？", "甲公司", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        button("按钮5")->setEnabled(true);
        button("按钮6")->setEnabled(true);
        fill(QString::fromUtf8(c.name), QString::fromUtf8(c.region));
        click(c.button);
        auto shown = boxes.take();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(shown[0].flags, platform::box::Question);
        EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
        EXPECT_EQ(customerCount(), 3);
        EXPECT_EQ(storedName(1), QStringLiteral("甲公司"));
    }
}

TEST_F(FormTest, DeleteAsksThenRemovesRecordAndSelectedTreeItem) {
    seedThree();
    start();
    view.expandItem(treeItem(QStringLiteral("华北")));
    view.expandItem(treeItem(QStringLiteral("北京")));
    pick(treeItem(QStringLiteral("乙公司")));
    ASSERT_EQ(nameBox()->text(), QStringLiteral("乙公司"));
    boxes.answer(1);
    click("按钮6");
    auto shown = boxes.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("你确认要删除信息吗？"));
    EXPECT_EQ(shown[0].flags, platform::box::InformationOkCancel);
    EXPECT_EQ(shown[0].title, QStringLiteral("询问"));
    EXPECT_EQ(customerCount(), 3);
    EXPECT_NE(treeItem(QStringLiteral("乙公司")), nullptr);

    boxes.answer(0);
    click("按钮6");
    EXPECT_EQ(customerCount(), 2);
    EXPECT_EQ(storedName(1), QStringLiteral("甲公司"));
    EXPECT_EQ(storedName(2), QStringLiteral("丙公司"));
    EXPECT_EQ(treeItem(QStringLiteral("乙公司")), nullptr);
    EXPECT_EQ(treeItem(QStringLiteral("北京"))->childCount(), 2);
    EXPECT_TRUE(formEmpty());
    EXPECT_FALSE(button("按钮5")->isEnabled());
    EXPECT_FALSE(button("按钮6")->isEnabled());
    // Removing the item is not a new pick: the form stays empty.
    EXPECT_TRUE(nameBox()->text().isEmpty());
}

TEST_F(FormTest, DeleteOfSteppedCustomerRemovesThatCustomersItemsOnly) {
    seedThree();
    start();
    view.expandItem(treeItem(QStringLiteral("华北")));
    view.expandItem(treeItem(QStringLiteral("北京")));
    pick(treeItem(QStringLiteral("北京")));  // a region item is selected, no customer shown
    showRecord(2);
    const QString name = nameBox()->text();
    nameBox()->setText(name + QStringLiteral("（改了没存）"));  // the stored name decides
    boxes.answer(0);
    click("按钮6");
    EXPECT_EQ(customerCount(), 2);
    EXPECT_EQ(treeItem(name), nullptr);
    ASSERT_NE(treeItem(QStringLiteral("北京")), nullptr);
    EXPECT_EQ(treeItem(QStringLiteral("北京"))->childCount(), 2);
    EXPECT_EQ(regionCount(), 2);
}

TEST_F(FormTest, ModifyAndDeleteWithNoCurrentCustomerChangeNothingAndSaySo) {
    seedThree();
    start();
    view.expandItem(treeItem(QStringLiteral("华北")));
    pick(treeItem(QStringLiteral("北京")));  // a region item: no customer is shown
    ASSERT_FALSE(page->shownCustomer().has_value());
    for (const char* b : {"按钮5", "按钮6"}) {
        button(b)->setEnabled(true);
        fill(QStringLiteral("正在输入的公司"), QStringLiteral("北京"));
        boxes.clear();
        click(b);
        ASSERT_EQ(boxes.boxes().size(), 1u) << b;  // no question asked first
        EXPECT_EQ(boxes.boxes()[0].text, customers::CustomerFormPage::noCurrentCustomerText());
        EXPECT_EQ(nameBox()->text(), QStringLiteral("正在输入的公司"));  // the typing stays
        EXPECT_EQ(customerCount(), 3);
        EXPECT_NE(treeItem(QStringLiteral("北京")), nullptr);
    }
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(field(store::kCustomerFile, n, f::Name).toString(), QStringLiteral("正在输入的公司"));
}

TEST_F(FormTest, QueryByShortCode) {
    seedThree();
    start();
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"bgs", "丙公司"}, {"  bgs ", "丙公司"}, {"", "乙公司"}, {"BGS", ""}, {"xyz", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        page->ClearCustomerForm();
        button("按钮5")->setEnabled(false);
        button("按钮6")->setEnabled(false);
        codeBox()->setText(QString::fromUtf8(c.typed));
        click("按钮9");
        EXPECT_EQ(nameBox()->text(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(boxes.take().empty());
        EXPECT_TRUE(button("按钮5")->isEnabled());
        EXPECT_TRUE(button("按钮6")->isEnabled());
    }
}

TEST_F(FormTest, EnterInTheShortCodeBoxRunsTheQuery) {
    seedThree();
    start();
    click("按钮1");  // 继续: the boxes take input
    ASSERT_TRUE(codeBox()->isEnabled());
    codeBox()->setText(QStringLiteral("bgs"));
    QTest::keyClick(codeBox(), Qt::Key_Return);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("丙公司"));
    EXPECT_TRUE(boxes.take().empty());
}

TEST_F(FormTest, LongValuesShowFromTheirFirstCharacter) {
    seedThree();
    // Every text field far longer than its box.
    store::Values v(f::kFieldCount, QString());
    for (int field = 1; field <= 15; ++field)
        v[std::size_t(field - 1)] = QStringLiteral("起%1").arg(field) + QString(60, QChar(0x957F));  // 长
    v[f::Account - 1] = QStringLiteral("建设银行石家庄分行 6370 0012 3456 7890 1234 5678 9012");
    v[f::Photo - 1] = QByteArray();
    customers().append(v);
    start();
    showRecord(4);
    const auto boxes = page->findChildren<QLineEdit*>();
    ASSERT_GE(boxes.size(), 14);
    for (QLineEdit* box : boxes) {
        if (box->text().isEmpty()) continue;
        EXPECT_EQ(box->cursorPosition(), 0) << box->objectName().toStdString();
    }
    EXPECT_EQ(regionBox()->currentText(), v[f::Region - 1].toString());
    EXPECT_EQ(regionBox()->lineEdit()->cursorPosition(), 0);
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) page->grab().save(dir + QStringLiteral("/form_long_values.png"));
}

TEST_F(FormTest, StepButtonsStopAtBothEnds) {
    seedThree();
    start();
    showRecord(2);
    click("按钮3");
    EXPECT_EQ(position(), 1);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("甲公司"));
    EXPECT_TRUE(button("按钮3")->isEnabled());
    click("按钮3");  // on record 1: disables itself and stays
    EXPECT_EQ(position(), 1);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("甲公司"));
    EXPECT_FALSE(button("按钮3")->isEnabled());

    click("按钮4");
    EXPECT_TRUE(button("按钮3")->isEnabled());
    click("按钮4");
    EXPECT_EQ(position(), 3);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("丙公司"));
    EXPECT_TRUE(button("按钮4")->isEnabled());
    click("按钮4");  // on the last record: disables itself and stays
    EXPECT_EQ(position(), 3);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("丙公司"));
    EXPECT_FALSE(button("按钮4")->isEnabled());

    // A query that finds nothing leaves the customer shown, and the steps go on from it.
    codeBox()->setText(QStringLiteral("none"));
    click("按钮9");
    EXPECT_EQ(position(), 3);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("丙公司"));
    click("按钮3");
    EXPECT_EQ(position(), 2);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("乙公司"));

    // With the customer shown deleted elsewhere, a step back starts from the end.
    ASSERT_TRUE(customers().removeKey(customers().keyOf(2)));
    EXPECT_EQ(position(), 0);
    page->showNext();
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("乙公司"));
    click("按钮3");
    EXPECT_EQ(position(), 2);
    EXPECT_EQ(nameBox()->text(), QStringLiteral("丙公司"));
}

TEST_F(FormTest, StepButtonsOnEmptyTableShowNothing) {
    start();
    click("按钮4");
    EXPECT_FALSE(button("按钮4")->isEnabled());
    click("按钮3");
    EXPECT_FALSE(button("按钮3")->isEnabled());
    EXPECT_TRUE(formEmpty());
}

TEST_F(FormTest, PickingCustomerInTreeShowsFirstRecordOfThatName) {
    seedThree();
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("北京"), QStringLiteral("second"));
    start();
    view.expandItem(treeItem(QStringLiteral("华北")));
    view.expandItem(treeItem(QStringLiteral("北京")));
    pick(treeItem(QStringLiteral("北京"))->child(3));
    EXPECT_EQ(nameBox()->text(), QStringLiteral("甲公司"));
    EXPECT_EQ(codeBox()->text(), QStringLiteral("jgs"));
    EXPECT_EQ(edit("编辑框2")->text(), QStringLiteral("甲公司路1号"));
    EXPECT_EQ(position(), 1);
}

TEST_F(FormTest, PickingCustomerAsOrdinaryOperatorLeavesFormAlone) {
    seedThree();
    start(0);
    view.expandItem(treeItem(QStringLiteral("华北")));
    view.expandItem(treeItem(QStringLiteral("北京")));
    const int switches = pageSwitches;
    pick(treeItem(QStringLiteral("甲公司")));
    EXPECT_EQ(pageSwitches, switches + 1);
    EXPECT_TRUE(formEmpty());
    EXPECT_FALSE(button("按钮5")->isEnabled());
}

TEST_F(FormTest, RegionAutoCompleteOnTypingOnly) {
    addRegion(QStringLiteral("北京"), 1);
    addRegion(QStringLiteral("上海"), 1);
    start();
    click("按钮1");
    QLineEdit* text = regionBox()->lineEdit();
    testsupport::typeText(text, QStringLiteral("b"));
    EXPECT_EQ(regionBox()->currentText(), QStringLiteral("b"));
    testsupport::typeText(text, QStringLiteral("j"));
    EXPECT_EQ(regionBox()->currentText(), QStringLiteral("北京"));
    // A program writing the text completes nothing.
    regionBox()->setEditText(QStringLiteral("sh"));
    EXPECT_EQ(regionBox()->currentText(), QStringLiteral("sh"));
    addCustomer(QStringLiteral("甲公司"), QStringLiteral("sh"));
    showRecord(1);
    EXPECT_EQ(regionBox()->currentText(), QStringLiteral("sh"));
}

TEST_F(FormTest, RegionAutoCompleteLastMatchingItemWins) {
    struct Case {
        QStringList list;
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        // "bj" matches the item "bj", whose text then matches 北京.
        {{"bj", "北京"}, "bj", "北京"},
        // 北京 taken first; "北京" does not spell BJ, so it stays.
        {{"北京", "BJ"}, "bj", "北京"},
        // Both spell the letters; the second replaces the first.
        {{"ab", "AB"}, "ab", "AB"},
        {{"上海", "北京"}, "zz", "zz"},
    };
    start();
    click("按钮1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        regionBox()->clear();
        regionBox()->addItems(c.list);
        regionBox()->setCurrentIndex(-1);
        regionBox()->setEditText(QString());
        testsupport::typeText(regionBox()->lineEdit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(regionBox()->currentText(), QString::fromUtf8(c.result));
    }
}

TEST_F(FormTest, LevelButtonsAndDropDownFilterTheList) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
    addRegion(QStringLiteral("朝阳"), 3, QStringLiteral("北京"));
    addRegion(QStringLiteral("望京"), 4, QStringLiteral("朝阳"));
    addRegion(QStringLiteral("花家地"), 5, QStringLiteral("望京"));
    addRegion(QStringLiteral("酒仙桥"), 5, QStringLiteral("望京"));
    start();
    click("按钮1");
    regionBox()->setEditText(QStringLiteral("已输入"));
    const char* radios[] = {"单选框1", "单选框2", "单选框3", "单选框4", "单选框5", "单选框6"};
    const QStringList expected[] = {{"华北", "北京", "朝阳", "望京", "花家地", "酒仙桥"},
                                    {"华北"},
                                    {"北京"},
                                    {"朝阳"},
                                    {"望京"},
                                    {"花家地", "酒仙桥"}};
    for (int level = 0; level <= 5; ++level) {
        SCOPED_TRACE(level);
        QTest::mouseClick(child<QRadioButton>(radios[level]), Qt::LeftButton);
        EXPECT_EQ(regionItems(), expected[level]);
        EXPECT_EQ(regionBox()->currentText(), QStringLiteral("已输入"));
    }
    // With 五级 checked, dropping the list down rebuilds it from the table.
    addRegion(QStringLiteral("大山子"), 5, QStringLiteral("望京"));
    addRegion(QStringLiteral("东城"), 3, QStringLiteral("北京"));
    regionBox()->addItem(QStringLiteral("多余"));
    regionBox()->showPopup();
    EXPECT_EQ(regionItems(), (QStringList{"花家地", "酒仙桥", "大山子"}));
    regionBox()->hidePopup();
    EXPECT_EQ(regionBox()->currentText(), QStringLiteral("已输入"));
}

TEST_F(FormTest, PickingFromRegionListDoesNotAppendAgain) {
    addRegion(QStringLiteral("华北"), 1);
    addRegion(QStringLiteral("华东"), 1);
    start();
    click("按钮1");
    regionBox()->setFocus();
    QTest::keyClick(regionBox(), Qt::Key_Down);
    EXPECT_EQ(regionBox()->currentText(), QStringLiteral("华北"));
    EXPECT_EQ(regionItems(), (QStringList{"华北", "华东"}));
}

TEST_F(FormTest, RegionEntryKeepsTheListUpToDate) {
    addRegion(QStringLiteral("华北"), 1);
    start();
    click("按钮1");
    regionBox()->setEditText(QStringLiteral("输入中"));
    page->addRegionName(QStringLiteral("华东"));
    page->addRegionName(QStringLiteral("华北"));
    EXPECT_EQ(regionItems(), (QStringList{"华北", "华东", "华北"}));
    EXPECT_EQ(regionBox()->currentText(), QStringLiteral("输入中"));
    page->removeRegionName(QStringLiteral("华北"));
    EXPECT_EQ(regionItems(), QStringList{"华东"});
    EXPECT_EQ(regionBox()->currentText(), QStringLiteral("输入中"));
}

TEST_F(FormTest, TheRegionListFollowsTheRegionModelWhoeverChangesIt) {
    addRegion(QStringLiteral("华北"), 1);
    start();
    click("按钮1");
    regionBox()->setEditText(QStringLiteral("输入中"));
    regions::RegionModel& model = regions::RegionModel::of(program);
    model.add({QStringLiteral("华东"), QStringLiteral("hd"), QStringLiteral("一级子项"), QString()});
    model.add(
        {QStringLiteral("无级"), QString(), QStringLiteral("六级子项"), QString()});  // no level: not listed
    EXPECT_EQ(regionItems(), (QStringList{"华北", "华东"}));
    model.remove(model.locate(QStringLiteral("华北")), QStringLiteral("华北"));
    EXPECT_EQ(regionItems(), QStringList{"华东"});
    EXPECT_EQ(regionBox()->currentText(), QStringLiteral("输入中"));
    // The tree shows the new root.
    EXPECT_NE(treeItem(QStringLiteral("华东")), nullptr);
}

TEST_F(FormTest, PrintHandsOverTheBoxesAndExitAsksToEnd) {
    seedThree();
    start();
    EXPECT_TRUE(button("按钮8")->isEnabled());
    page->applyOperatorLevel(app::OperatorLevel::Ordinary);
    EXPECT_FALSE(button("按钮8")->isEnabled());
    page->applyOperatorLevel(app::OperatorLevel::Advanced);
    // What the boxes hold now, typed over and never saved.
    page->prepareNewCustomerEntry();
    page->nameBox()->setText(QStringLiteral("未保存公司"));
    std::vector<store::Values> printed;
    QObject::connect(page.get(), &customers::CustomerFormPage::printRequested,
                     [&](const store::Values& v) { printed.push_back(v); });
    click("按钮8");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], page->formValues());
    EXPECT_EQ(printed[0][f::Name - 1].toString(), QStringLiteral("未保存公司"));
    click("按钮7");
    EXPECT_EQ(exits, 1);
}

TEST_F(FormTest, AddCustomerMenuEnablesInputsOnly) {
    seedThree();
    start();
    button("按钮6")->setEnabled(false);
    page->prepareNewCustomerEntry();
    EXPECT_TRUE(nameBox()->isEnabled());
    EXPECT_TRUE(nameBox()->hasFocus());
    EXPECT_TRUE(button("超级按钮2")->isEnabled());
    EXPECT_FALSE(button("按钮6")->isEnabled());
}

}  // namespace
