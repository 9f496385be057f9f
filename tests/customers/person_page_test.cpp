// The person page on its own: the entry panel, the name list, the ten-column
// list, 保存 / 修改 / 删除 / 清除面板信息, the bouncing label and the print
// hand-over, headless.
#include "customers/person_page.h"

#include "customers/bouncing_label.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "tests/regions/region_data.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using customers::PersonValues;

PersonValues person(const QString& name, const QString& mobile) {
    PersonValues p;
    p.name = name;
    p.homeAddress = QStringLiteral("杭州路") + mobile;
    p.mobile = mobile;
    p.employer = QStringLiteral("单位") + mobile;
    p.birthday = QDate(1975, 3, 8);
    p.hobbies = QStringLiteral("读书");
    return p;
}

struct PersonPageTest : ::testing::Test, testsupport::RegionData {
    std::unique_ptr<customers::PersonPage> page;
    platform::ScriptedMessageBoxes boxes;

    PersonPageTest() {
        page = std::make_unique<customers::PersonPage>(program);
        page->show();
        page->activateWindow();
    }
    store::Table persons() { return program.table(store::kPersonFile); }
    void addPerson(const PersonValues& p) { persons().append(p.toValues()); }
    int count() {
        const int n = persons().count();
        program.closeAllTables();
        return n;
    }
    PersonValues stored(int record) {
        store::Table t = persons();
        t.goTo(record);
        const PersonValues p = PersonValues::fromValues(t.readAll());
        program.closeAllTables();
        return p;
    }
    template <typename T>
    T* child(const char* name) const {
        return page->findChild<T*>(QString::fromUtf8(name));
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QLineEdit* box(const char* name) const { return child<QLineEdit>(name); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void enter() {
        ASSERT_TRUE(app::runGuarded(program, page.get(), [this] { page->enter(); }));
    }
    void pick(int row) { page->nameList()->setCurrentRow(row); }
    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < page->nameList()->count(); ++i) out << page->nameList()->item(i)->text();
        return out;
    }
    QStringList column(int c) const {
        QStringList out;
        for (int i = 0; i < page->personList()->topLevelItemCount(); ++i)
            out << page->personList()->topLevelItem(i)->text(c);
        return out;
    }
    void type(const PersonValues& p) { page->showInPanel(p); }
    void grab(const QString& file) {
        const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
        if (!dir.isEmpty()) page->grab().save(dir + QLatin1Char('/') + file);
    }
};

TEST_F(PersonPageTest, TheControlsAreWhereTheyWereDesigned) {
    // The flat buttons are 1 pixel taller, and 清除面板信息 8 pixels wider, than
    // first drawn: their texts need it at the program font.
    struct Placed {
        const char* name;
        QRect rect;
    };
    const Placed placed[] = {
        {"画板2", {96, 41, 168, 29}},       {"标签18", {49, 1, 80, 24}},
        {"透明标签1", {276, 42, 76, 24}},   {"列表框1", {8, 75, 80, 206}},
        {"外形框2", {94, 76, 504, 205}},    {"超级列表框2", {8, 289, 592, 176}},
        {"超级按钮11", {27, 470, 56, 20}},  {"超级按钮12", {126, 471, 56, 20}},
        {"超级按钮13", {245, 472, 56, 20}}, {"超级按钮14", {370, 472, 56, 20}},
        {"超级按钮15", {484, 473, 56, 20}}, {"超级按钮16", {242, 173, 80, 24}},
        {"编辑框11", {82, 15, 104, 19}},    {"编辑框12", {82, 47, 164, 18}},
        {"编辑框17", {82, 78, 104, 19}},    {"编辑框18", {82, 110, 104, 19}},
        {"编辑框19", {327, 13, 104, 19}},   {"编辑框20", {327, 45, 165, 18}},
        {"编辑框21", {327, 76, 104, 19}},   {"日期框1", {327, 109, 107, 17}},
        {"编辑框22", {82, 141, 141, 50}},   {"编辑框23", {327, 138, 164, 50}},
    };
    for (const Placed& p : placed) {
        QWidget* w = child<QWidget>(p.name);
        ASSERT_TRUE(w) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
    }
    QTreeWidget* list = page->personList();
    ASSERT_EQ(list->columnCount(), 10);
    const QStringList captions{"姓名",     "家庭住址", "联系手机", "大(小)灵通", "家庭电话",
                               "工作单位", "所任何职", "生日",     "个人爱好",   "备注"};
    const int widths[] = {60, 120, 80, 80, 80, 120, 80, 80, 120, 120};
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(list->headerItem()->text(c), captions[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]) << c;
    }
    EXPECT_EQ(button("超级按钮16")->toolTip(), QStringLiteral("用于清除面板中的所有内容"));
    QLabel* label = child<QLabel>("标签18");
    EXPECT_EQ(label->text(), QStringLiteral("负责人"));
    EXPECT_EQ(label->font().pixelSize(), 16);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xC0, 0x60, 0x00));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x00));
}

TEST_F(PersonPageTest, AnEmptyTableGivesEmptyListsAndTheTableIsClosedAfterwards) {
    enter();
    EXPECT_EQ(page->nameList()->count(), 0);
    EXPECT_EQ(page->personList()->topLevelItemCount(), 0);
    EXPECT_FALSE(button("超级按钮12")->isEnabled());
    EXPECT_FALSE(button("超级按钮13")->isEnabled());
    EXPECT_FALSE(program.tableIsOpen(store::kPersonFile));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PersonPageTest, EnteringFillsBothListsInRecordOrderAndEmptiesTheBoxes) {
    program.table(store::kCustomerFile);  // another table stays open
    addPerson(person(QStringLiteral("乙"), QStringLiteral("222")));
    addPerson(person(QStringLiteral("甲"), QStringLiteral("111")));
    program.closeAllTables();
    program.table(store::kCustomerFile);
    box("编辑框19")->setText(QStringLiteral("残留"));
    enter();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    EXPECT_EQ(column(2), (QStringList{QStringLiteral("222"), QStringLiteral("111")}));
    EXPECT_EQ(column(7), (QStringList{QStringLiteral("1975-03-08"), QStringLiteral("1975-03-08")}));
    EXPECT_EQ(page->personList()->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_TRUE(box("编辑框19")->text().isEmpty());
    EXPECT_TRUE(page->personLabel().leftTimer().isActive());
    EXPECT_EQ(page->personLabel().leftTimer().interval(), 70);
    EXPECT_FALSE(program.tableIsOpen(store::kPersonFile));
    EXPECT_TRUE(program.tableIsOpen(store::kCustomerFile));
}

TEST_F(PersonPageTest, SavingWithARequiredBoxEmptyTellsAndWritesNothing) {
    enter();
    for (const char* missing : {"编辑框11", "编辑框12", "编辑框17"}) {
        type(person(QStringLiteral("甲"), QStringLiteral("111")));
        box(missing)->clear();
        click("超级按钮11");
        ASSERT_EQ(boxes.boxes().size(), 1u) << missing;
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("信息不完整，请输入完整信息。"));
        EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Question);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
        boxes.clear();
        EXPECT_EQ(count(), 0) << missing;
        EXPECT_EQ(page->nameList()->count(), 0);
        EXPECT_EQ(box("编辑框12")->text().isEmpty(), std::string(missing) == "编辑框12");
    }
}

TEST_F(PersonPageTest, SavingAppendsListsAndEmptiesTheBoxesButNotTheDate) {
    enter();
    PersonValues p = person(QStringLiteral("甲"), QStringLiteral("111"));
    p.remarks = QStringLiteral("第一行\n第二行");
    type(p);
    click("超级按钮11");
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(stored(1), p);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("甲")});
    EXPECT_EQ(column(0), QStringList{QStringLiteral("甲")});
    EXPECT_TRUE(page->nameBox()->text().isEmpty());
    EXPECT_TRUE(child<QPlainTextEdit>("编辑框23")->toPlainText().isEmpty());
    EXPECT_EQ(child<QDateEdit>("日期框1")->date(), QDate(1975, 3, 8));
    EXPECT_EQ(page->focusWidget(), page->nameBox());
    EXPECT_FALSE(program.tableIsOpen(store::kPersonFile));
}

TEST_F(PersonPageTest, TheBirthdayIsStoredWithoutTimeAndAnUntouchedDateBoxStoresItsDate) {
    enter();
    const QDate shown = child<QDateEdit>("日期框1")->date();
    PersonValues p = person(QStringLiteral("甲"), QStringLiteral("111"));
    type(p);
    child<QDateEdit>("日期框1")->setDate(shown);
    click("超级按钮11");
    store::Table t = persons();
    t.goTo(1);
    const QDateTime birthday = t.read(store::person::Birthday).toDateTime();
    EXPECT_EQ(birthday.date(), shown);
    EXPECT_EQ(birthday.time(), QTime(0, 0));
}

TEST_F(PersonPageTest, TwoPersonsOfOneNameArePickedModifiedAndDeletedEachOnTheirOwn) {
    addPerson(person(QStringLiteral("同名"), QStringLiteral("111")));
    addPerson(person(QStringLiteral("别人"), QStringLiteral("555")));
    addPerson(person(QStringLiteral("同名"), QStringLiteral("333")));
    program.closeAllTables();
    enter();

    // Picking each shows that person.
    pick(2);
    EXPECT_EQ(box("编辑框17")->text(), QStringLiteral("333"));
    EXPECT_EQ(child<QLabel>("标签18")->text(), QStringLiteral("同名"));
    EXPECT_TRUE(button("超级按钮12")->isEnabled());
    EXPECT_TRUE(button("超级按钮13")->isEnabled());
    pick(0);
    EXPECT_EQ(box("编辑框17")->text(), QStringLiteral("111"));

    // 修改 changes the one picked (the second of the name), not the first.
    pick(2);
    box("编辑框20")->setText(QStringLiteral("新单位"));
    click("超级按钮12");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("已成功修改。"));
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Question);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
    boxes.clear();
    EXPECT_EQ(stored(3).employer, QStringLiteral("新单位"));
    EXPECT_EQ(stored(1), person(QStringLiteral("同名"), QStringLiteral("111")));
    EXPECT_TRUE(page->nameBox()->text().isEmpty());
    EXPECT_EQ(column(5),
              (QStringList{QStringLiteral("单位111"), QStringLiteral("单位555"), QStringLiteral("新单位")}));

    // 删除 removes the one picked (the second of the name); the first stays.
    pick(0);
    pick(2);
    click("超级按钮13");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("已成功删除。"));
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Question);
    boxes.clear();
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(stored(1), person(QStringLiteral("同名"), QStringLiteral("111")));
    EXPECT_EQ(stored(2).name, QStringLiteral("别人"));
    EXPECT_EQ(child<QLabel>("标签18")->text(), QStringLiteral("负责人"));
    EXPECT_EQ(column(2), (QStringList{QStringLiteral("111"), QStringLiteral("555")}));
    // The boxes keep what they showed, and the list box its entries.
    EXPECT_EQ(box("编辑框17")->text(), QStringLiteral("333"));
    EXPECT_EQ(entries(),
              (QStringList{QStringLiteral("同名"), QStringLiteral("别人"), QStringLiteral("同名")}));
}

TEST_F(PersonPageTest, ADeletedEntryStandsForNobodyAndTheOthersFollowTheirRecords) {
    addPerson(person(QStringLiteral("甲"), QStringLiteral("111")));
    addPerson(person(QStringLiteral("乙"), QStringLiteral("222")));
    addPerson(person(QStringLiteral("丙"), QStringLiteral("333")));
    program.closeAllTables();
    enter();
    pick(0);
    click("超级按钮13");
    boxes.clear();
    ASSERT_EQ(count(), 2);
    // The deleted entry: picking enables the buttons and names the label, but
    // shows nobody, and 修改 and 删除 change nothing and say nothing.
    pick(1);
    pick(0);
    EXPECT_EQ(child<QLabel>("标签18")->text(), QStringLiteral("甲"));
    EXPECT_TRUE(button("超级按钮12")->isEnabled());
    EXPECT_EQ(box("编辑框17")->text(), QStringLiteral("222"));
    click("超级按钮12");
    click("超级按钮13");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(count(), 2);
    // The entries after it still find their own persons.
    pick(2);
    EXPECT_EQ(box("编辑框17")->text(), QStringLiteral("333"));
    click("超级按钮13");
    EXPECT_EQ(boxes.take().size(), 1u);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(stored(1).name, QStringLiteral("乙"));
}

// Listed, then an earlier person removed elsewhere (another window, an
// import): the entries still act on the persons they list.
TEST_F(PersonPageTest, EntriesKeepTheirPersonsWhenAnEarlierOneIsRemovedElsewhere) {
    addPerson(person(QStringLiteral("甲"), QStringLiteral("111")));
    addPerson(person(QStringLiteral("乙"), QStringLiteral("222")));
    addPerson(person(QStringLiteral("乙"), QStringLiteral("333")));
    program.closeAllTables();
    enter();
    {
        store::Table t = persons();
        t.goTo(1);
        t.markDeleted();
        t.purge();
        program.closeAllTables();
    }
    pick(2);
    EXPECT_EQ(box("编辑框17")->text(), QStringLiteral("333"));
    box("编辑框20")->setText(QStringLiteral("新单位"));
    click("超级按钮12");
    boxes.clear();
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(stored(1), person(QStringLiteral("乙"), QStringLiteral("222")));
    EXPECT_EQ(stored(2).mobile, QStringLiteral("333"));
    EXPECT_EQ(stored(2).employer, QStringLiteral("新单位"));
    pick(1);
    EXPECT_EQ(box("编辑框17")->text(), QStringLiteral("222"));
    click("超级按钮13");
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(stored(1).mobile, QStringLiteral("333"));
}

TEST_F(PersonPageTest, ThePageFollowsPersonsChangedThroughTheModelElsewhere) {
    addPerson(person(QStringLiteral("甲"), QStringLiteral("111")));
    addPerson(person(QStringLiteral("乙"), QStringLiteral("222")));
    program.closeAllTables();
    enter();
    customers::PersonModel& model = customers::PersonModel::of(program);
    const auto keyOf = [&](int record) {
        const store::RecordKey key = persons().keyOf(record);
        program.closeAllTables();
        return key;
    };
    const store::RecordKey jia = keyOf(1);
    const store::RecordKey yi = keyOf(2);

    // Another window adds 丙 and renames 甲: the entries and the list follow.
    const store::RecordKey bing = model.add(person(QStringLiteral("丙"), QStringLiteral("333")));
    EXPECT_TRUE(
        model.modify(jia, QStringLiteral("甲"), person(QStringLiteral("甲新"), QStringLiteral("111"))));
    program.closeAllTables();
    EXPECT_EQ(entries(), (QStringList{"甲新", "乙", "丙"}));
    EXPECT_EQ(column(0), (QStringList{"甲新", "乙", "丙"}));
    EXPECT_EQ(page->entryKey(page->nameList()->item(2)), bing);

    // 乙 is picked here and removed elsewhere: 修改 and 删除 here write nothing.
    pick(1);
    EXPECT_TRUE(button("超级按钮13")->isEnabled());
    EXPECT_TRUE(model.remove(yi, QStringLiteral("乙")));
    program.closeAllTables();
    EXPECT_FALSE(button("超级按钮12")->isEnabled());
    EXPECT_FALSE(button("超级按钮13")->isEnabled());
    EXPECT_EQ(page->entryKey(page->nameList()->item(1)), 0);
    EXPECT_EQ(column(0), (QStringList{"甲新", "丙"}));
    ASSERT_TRUE(app::runGuarded(program, page.get(), [this] { page->deletePerson(); }));
    ASSERT_TRUE(app::runGuarded(program, page.get(), [this] { page->modify(); }));
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(stored(1), person(QStringLiteral("甲新"), QStringLiteral("111")));
    EXPECT_EQ(stored(2), person(QStringLiteral("丙"), QStringLiteral("333")));
    EXPECT_FALSE(program.tableIsOpen(store::kPersonFile));  // the page holds the table only while it works
}

TEST_F(PersonPageTest, RenamingRenamesThePickedEntryInPlace) {
    addPerson(person(QStringLiteral("甲"), QStringLiteral("111")));
    addPerson(person(QStringLiteral("乙"), QStringLiteral("222")));
    program.closeAllTables();
    enter();
    pick(0);
    page->nameBox()->setText(QStringLiteral("甲新"));
    click("超级按钮12");
    EXPECT_EQ(boxes.take().size(), 1u);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("甲新"), QStringLiteral("乙")}));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("甲新"), QStringLiteral("乙")}));
    EXPECT_EQ(stored(1).name, QStringLiteral("甲新"));
    // The renamed entry still stands for its person.
    pick(1);
    pick(0);
    EXPECT_EQ(box("编辑框17")->text(), QStringLiteral("111"));
}

TEST_F(PersonPageTest, ModifyWithARequiredBoxEmptyOrNothingPicked) {
    addPerson(person(QStringLiteral("甲"), QStringLiteral("111")));
    program.closeAllTables();
    enter();
    pick(0);
    box("编辑框12")->clear();
    click("超级按钮12");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("信息不完整，无法完成修改。"));
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("提示"));
    boxes.clear();
    EXPECT_EQ(stored(1), person(QStringLiteral("甲"), QStringLiteral("111")));
    // Nothing picked: 修改 and 删除 do nothing.
    enter();
    type(person(QStringLiteral("甲"), QStringLiteral("999")));
    ASSERT_TRUE(app::runGuarded(program, page.get(), [this] { page->modify(); }));
    ASSERT_TRUE(app::runGuarded(program, page.get(), [this] { page->deletePerson(); }));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(stored(1), person(QStringLiteral("甲"), QStringLiteral("111")));
}

TEST_F(PersonPageTest, ClearingThePanelEmptiesTheNineBoxesOnly) {
    enter();
    type(person(QStringLiteral("甲"), QStringLiteral("111")));
    child<QDateEdit>("日期框1")->setDate(QDate(1990, 1, 2));
    click("超级按钮16");
    for (const char* name :
         {"编辑框11", "编辑框12", "编辑框17", "编辑框18", "编辑框19", "编辑框20", "编辑框21"})
        EXPECT_TRUE(box(name)->text().isEmpty()) << name;
    EXPECT_TRUE(child<QPlainTextEdit>("编辑框22")->toPlainText().isEmpty());
    EXPECT_EQ(child<QDateEdit>("日期框1")->date(), QDate(1990, 1, 2));
    EXPECT_EQ(page->focusWidget(), page->nameBox());
}

TEST_F(PersonPageTest, TheLabelBouncesBetweenItsBoundsAndStopsWhenLeft) {
    enter();
    customers::BouncingLabel& label = page->personLabel();
    QLabel* l = child<QLabel>("标签18");
    EXPECT_EQ(label.leftTimer().objectName(), QStringLiteral("时钟5"));
    EXPECT_EQ(label.rightTimer().objectName(), QStringLiteral("时钟6"));
    int low = l->x(), high = l->x();
    for (int i = 0; i < 300; ++i) {
        if (label.leftTimer().isActive())
            label.tickLeft();
        else
            label.tickRight();
        low = std::min(low, l->x());
        high = std::max(high, l->x());
    }
    EXPECT_EQ(low, -19);
    EXPECT_EQ(high, 105);
    EXPECT_TRUE(label.leftTimer().interval() == 100 || label.rightTimer().interval() == 100);
    const int stood = l->x();
    page->leave();
    EXPECT_FALSE(label.running());
    enter();
    EXPECT_EQ(l->x(), stood);
    EXPECT_TRUE(label.leftTimer().isActive());
}

TEST_F(PersonPageTest, PrintingIsOffUntilSomethingReceivesIt) {
    enter();
    type(person(QStringLiteral("甲"), QStringLiteral("111")));
    EXPECT_FALSE(button("超级按钮14")->isEnabled());
    EXPECT_FALSE(page->personListPrintable());
    std::vector<PersonValues> printed;
    auto c = QObject::connect(page.get(), &customers::PersonPage::printPersonRequested,
                              [&](const PersonValues& p) { printed.push_back(p); });
    EXPECT_TRUE(button("超级按钮14")->isEnabled());
    child<QDateEdit>("日期框1")->setDate(QDate(1966, 6, 6));
    click("超级按钮14");
    ASSERT_EQ(printed.size(), 1u);
    PersonValues expected = person(QStringLiteral("甲"), QStringLiteral("111"));
    expected.birthday = QDate(1966, 6, 6);
    EXPECT_EQ(printed[0], expected);  // the boxes, not a record read again
    QObject::disconnect(c);
    QApplication::processEvents();
    EXPECT_FALSE(button("超级按钮14")->isEnabled());
    auto l = QObject::connect(page.get(), &customers::PersonPage::printPersonListRequested, [] {});
    EXPECT_TRUE(page->personListPrintable());
    QObject::disconnect(l);
}

TEST_F(PersonPageTest, ARightClickOnTheListAsksForThePersonMenu) {
    QSignalSpy spy(page.get(), &customers::PersonPage::personMenuRequested);
    QTreeWidget* list = page->personList();
    emit list->customContextMenuRequested(QPoint(10, 10));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toPoint(), list->viewport()->mapToGlobal(QPoint(10, 10)));
}

TEST_F(PersonPageTest, AFailingTableIsToldAndLeavesThePageAsItWas) {
    addPerson(person(QStringLiteral("甲"), QStringLiteral("111")));
    program.closeAllTables();
    enter();
    ASSERT_EQ(page->nameList()->count(), 1);
    // The person file is damaged: entering again tells it once and keeps the
    // lists.
    QFile f(run.data(QStringLiteral("bcxx.edb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("this is no record file at all, just some bytes in its place ........");
    f.close();
    EXPECT_FALSE(app::runGuarded(program, page.get(), [this] { page->enter(); }));
    EXPECT_EQ(boxes.take().size(), 1u);
    EXPECT_EQ(page->nameList()->count(), 1);
    EXPECT_EQ(page->personList()->topLevelItemCount(), 1);
}

TEST_F(PersonPageTest, APageFullOfPersonsShowsUnclipped) {
    for (int i = 1; i <= 12; ++i) {
        PersonValues p = person(QStringLiteral("张%1").arg(i),
                                QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')));
        p.position = QStringLiteral("经理");
        addPerson(p);
    }
    program.closeAllTables();
    enter();
    pick(3);
    grab(QStringLiteral("person_page.png"));
}

}  // namespace
