// The query window on the browse page: the field list, queries by
// pronunciation into the result table the grid shows, the result rows that
// open their customers, the export of the result, the print menu and the
// result deleted when the window closes.
#include "reports/query_window.h"

#include "platform/core/encoding.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "reports/browse_page.h"
#include "reports/export_action.h"
#include "reports/report_grid.h"
#include "store/tables.h"
#include "tests/regions/region_data.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace reports;

namespace {

class QueryWindowTest : public ::testing::Test {
protected:
    QueryWindowTest() {
        for (const char* name : {"王一", "李二", "张三", "理四", "李五"})
            data.addCustomer(QString::fromUtf8(name), QStringLiteral("西湖区"), {},
                             QByteArray(name).startsWith("李") ? QByteArray("photo") : QByteArray());
        page.show();
        page.enter();
        window = page.openQuery();
    }
    ~QueryWindowTest() override {
        if (window) window->close();
    }

    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(QString::fromUtf8(name)); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void query(const QString& field, const QString& text) {
        window->fieldBox()->setEditText(field);
        window->textBox()->setText(text);
        click("按钮3");
    }
    QString path(const char* file) const { return data.program.dataFile(QLatin1String(file)); }
    // The keys of the customers at these records now.
    std::vector<store::RecordKey> keysOf(const std::vector<int>& records) {
        std::vector<store::RecordKey> keys;
        for (int n : records) keys.push_back(data.customers().keyOf(n));
        return keys;
    }
    bool onDisk(const char* file) const { return QFileInfo::exists(path(file)); }
    int gridRows() const { return page.grid()->model()->rowCount(); }
    QStringList gridNames() const {
        QStringList names;
        for (int r = 0; r < gridRows(); ++r) names << page.grid()->model()->index(r, 0).data().toString();
        return names;
    }

    testsupport::RegionData data;
    // The main window keeps the customer table open while it lives.
    app::TableUse customerUse{data.program, store::kCustomerFile};
    BrowsePage page{data.program};
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs dialogs;
    QPointer<QueryWindow> window;
};

TEST_F(QueryWindowTest, ControlsAsDesigned) {
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("查询"));
    EXPECT_EQ(window->size(), QSize(455, 199));
    EXPECT_EQ(window->pos(), QPoint(50, 50));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("透明标签1"))->text(), QStringLiteral("查询项目"));
    EXPECT_EQ(window->fieldBox()->objectName(), QStringLiteral("组合框1"));
    EXPECT_EQ(window->fieldBox()->geometry(), QRect(136, 17, 224, 20));
    EXPECT_EQ(window->textBox()->objectName(), QStringLiteral("编辑框1"));
    EXPECT_EQ(window->textBox()->geometry(), QRect(137, 57, 216, 27));
    const struct {
        const char* name;
        const char* text;
        QRect geometry;
    } buttons[] = {{"按钮3", "&F.查 询", {360, 57, 72, 27}},
                   {"按钮2", "&P.打 印", {55, 101, 80, 31}},
                   {"按钮4", "&P.另存Excel", {181, 100, 99, 31}},
                   {"按钮1", "&X.退 出", {317, 100, 80, 31}}};
    for (const auto& b : buttons) {
        ASSERT_TRUE(button(b.name)) << b.name;
        EXPECT_EQ(button(b.name)->text(), QString::fromUtf8(b.text)) << b.name;
        EXPECT_EQ(button(b.name)->geometry(), b.geometry) << b.name;
        EXPECT_TRUE(button(b.name)->isEnabled()) << b.name;
    }
    ReportGrid* hidden = window->findChild<ReportGrid*>(QStringLiteral("表格1"));
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(hidden->geometry(), QRect(168, 100, 64, 24));
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) window->grab().save(QDir(dir).filePath(QStringLiteral("query_window.png")));
}

TEST_F(QueryWindowTest, TheFieldListIsEveryFieldInFieldOrderThePhotoLast) {
    QStringList expected;
    for (const store::FieldDef& f : store::customerLayout()) expected << f.name;
    ASSERT_EQ(window->fieldBox()->count(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(window->fieldBox()->itemText(i), expected[i]) << i;
    EXPECT_EQ(window->fieldNames(), expected);
    EXPECT_EQ(window->fieldBox()->itemText(15), QStringLiteral("相片"));
}

// Queries that differ only in what is asked and what is found.
struct QueryCase {
    const char* name;
    const char* field;
    const char* text;
    std::vector<const char*> found;
    std::vector<int> records;
};

class QueryCases : public QueryWindowTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryCases, TheGridShowsTheMatchingCustomers) {
    const QueryCase& c = GetParam();
    query(QString::fromUtf8(c.field), QString::fromUtf8(c.text));
    EXPECT_TRUE(boxes.boxes().empty()) << c.name;
    EXPECT_EQ(page.grid()->SourceFile(), path(store::kQueryResultFile)) << c.name;
    QStringList found;
    for (const char* f : c.found) found << QString::fromUtf8(f);
    EXPECT_EQ(gridNames(), found) << c.name;
    EXPECT_EQ(window->resultCustomers(), keysOf(c.records)) << c.name;
    EXPECT_TRUE(onDisk(store::kQueryResultFile)) << c.name;
    EXPECT_EQ(page.grid()->model()->columnCount(), 16) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, QueryCases,
    ::testing::Values(QueryCase{"homophones", "客户名称", "李", {"李二", "理四", "李五"}, {2, 4, 5}},
                      QueryCase{"other sounds do not match", "客户名称", "王", {"王一"}, {1}},
                      QueryCase{"identical text", "客户名称", "张三", {"张三"}, {3}},
                      QueryCase{"nothing alike", "客户名称", "赵", {}, {}},
                      QueryCase{"another field", "客户地址", "王一路", {"王一"}, {1}},
                      QueryCase{"the photo matches nothing", "相片", "", {}, {}}));

TEST_F(QueryWindowTest, ASecondQueryReplacesTheFirst) {
    query(QStringLiteral("客户名称"), QStringLiteral("李"));
    ASSERT_EQ(gridRows(), 3);
    query(QStringLiteral("客户名称"), QStringLiteral("张"));
    EXPECT_EQ(gridNames(), QStringList{QStringLiteral("张三")});
    EXPECT_EQ(window->resultCustomers(), keysOf({3}));
    EXPECT_EQ(data.program.table(store::kQueryResultFile).count(), 1);
}

TEST_F(QueryWindowTest, NoFieldNamedCopiesNothingAndTheGridKeepsThePreviousResult) {
    // Before any result: the grid points at the result path and shows nothing.
    query(QStringLiteral("无此项"), QStringLiteral("李"));
    EXPECT_EQ(page.grid()->SourceFile(), path(store::kQueryResultFile));
    EXPECT_EQ(gridRows(), 0);
    EXPECT_FALSE(onDisk(store::kQueryResultFile));
    query(QStringLiteral("客户名称"), QStringLiteral("李"));
    query(QStringLiteral("无此项"), QStringLiteral("王"));
    EXPECT_EQ(page.grid()->SourceFile(), path(store::kQueryResultFile));
    EXPECT_EQ(gridNames(),
              (QStringList{QStringLiteral("李二"), QStringLiteral("理四"), QStringLiteral("李五")}));
    EXPECT_EQ(window->resultCustomers(), keysOf({2, 4, 5}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(QueryWindowTest, ActivatingAResultRowOpensItsCustomer) {
    query(QStringLiteral("客户名称"), QStringLiteral("李"));
    QSignalSpy opened(&page, &BrowsePage::customerActivated);
    for (int row : {1, 2, 3}) {
        page.grid()->setCurrentIndex(page.grid()->model()->index(row - 1, 0));
        emit page.grid()->RowActivated();
    }
    ASSERT_EQ(opened.count(), 3);
    EXPECT_EQ(opened[0][0].toLongLong(), keysOf({2})[0]);
    EXPECT_EQ(opened[1][0].toLongLong(), keysOf({4})[0]);
    EXPECT_EQ(opened[2][0].toLongLong(), keysOf({5})[0]);
}

// The rows stand for the customers found, by key: an earlier customer deleted
// since the query moves the others up in the table, not in the result; a
// result row whose customer was deleted opens nothing and says so.
TEST_F(QueryWindowTest, AResultRowOpensItsCustomerAfterOthersWereDeleted) {
    query(QStringLiteral("客户名称"), QStringLiteral("李"));
    const std::vector<store::RecordKey> found = keysOf({2, 4, 5});
    store::Table customers = data.customers();
    ASSERT_TRUE(customers.removeKey(customers.keyOf(1)));  // 王一
    ASSERT_TRUE(customers.removeKey(found[1]));            // 理四
    QSignalSpy opened(&page, &BrowsePage::customerActivated);
    for (int row : {1, 2, 3}) {
        page.grid()->setCurrentIndex(page.grid()->model()->index(row - 1, 0));
        emit page.grid()->RowActivated();
    }
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[0][0].toLongLong(), found[0]);
    EXPECT_EQ(opened[1][0].toLongLong(), found[2]);
    EXPECT_EQ(customers.readKey(found[2])->at(0).toString(), QStringLiteral("李五"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("这个客户在查询之后已被删除。"));
}

TEST_F(QueryWindowTest, ClosingDeletesTheResultAndTheGridShowsTheCustomersAgain) {
    query(QStringLiteral("客户名称"), QStringLiteral("李"));
    ASSERT_TRUE(onDisk(store::kQueryResultFile));
    ASSERT_TRUE(QFileInfo::exists(store::companionPath(path(store::kQueryResultFile))));
    click("按钮1");
    QApplication::processEvents();
    EXPECT_FALSE(window);  // it deleted itself
    EXPECT_FALSE(onDisk(store::kQueryResultFile));
    EXPECT_FALSE(QFileInfo::exists(store::companionPath(path(store::kQueryResultFile))));
    EXPECT_FALSE(data.program.tableIsOpen(store::kQueryResultFile));
    // The grid shows the customer table again, every customer under the
    // customer table's column headers.
    EXPECT_EQ(page.grid()->SourceFile(), path(store::kCustomerFile));
    EXPECT_EQ(gridRows(), 5);
    EXPECT_EQ(gridNames(),
              (QStringList{QStringLiteral("王一"), QStringLiteral("李二"), QStringLiteral("张三"),
                           QStringLiteral("理四"), QStringLiteral("李五")}));
    const QAbstractItemModel* model = page.grid()->model();
    ASSERT_EQ(model->columnCount(), data.customers().fieldCount());
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), data.customers().fieldName(c + 1)) << c;
    page.grid()->grab();  // painting reads nothing that is gone
    QApplication::processEvents();
    EXPECT_TRUE(boxes.boxes().empty());
    // A result row no longer stands for a customer: the row under the cursor
    // is the customer table's.
    page.grid()->setCurrentIndex(page.grid()->model()->index(2, 0));
    EXPECT_EQ(page.customerUnderCursor(), data.customers().keyOf(3));
}

TEST_F(QueryWindowTest, EnterSearchesFromEitherBoxAndEscCloses) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const int fields = window->fieldBox()->count();
    // Enter in the text box, and Enter in the field box after a field name
    // was typed there: both search; the typed name joins no list.
    for (const bool inFieldBox : {false, true}) {
        window->fieldBox()->setEditText(QStringLiteral("客户名称"));
        window->textBox()->setText(inFieldBox ? QStringLiteral("张") : QStringLiteral("李"));
        QWidget* target = inFieldBox ? static_cast<QWidget*>(window->fieldBox()->lineEdit())
                                     : static_cast<QWidget*>(window->textBox());
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(page.grid()->SourceFile(), path(store::kQueryResultFile)) << inFieldBox;
        EXPECT_EQ(gridNames(), inFieldBox ? QStringList{QStringLiteral("张三")}
                                          : (QStringList{QStringLiteral("李二"), QStringLiteral("理四"),
                                                         QStringLiteral("李五")}))
            << inFieldBox;
        EXPECT_EQ(window->fieldBox()->count(), fields);
    }
    // The keypad's Enter as well.
    window->textBox()->setText(QStringLiteral("王"));
    QTest::keyClick(window->textBox(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(gridNames(), QStringList{QStringLiteral("王一")});

    QTest::keyClick(window->textBox(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(onDisk(store::kQueryResultFile));
    EXPECT_EQ(page.grid()->SourceFile(), path(store::kCustomerFile));
}

TEST_F(QueryWindowTest, ExportBeforeAnyQueryFails) {
    QTemporaryDir out;
    dialogs.choose(out.filePath(QStringLiteral("结果")));
    click("按钮4");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("另存Excel失败！"));
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("失败提示"));
    EXPECT_EQ(boxes.boxes()[0].flags, 0);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    EXPECT_FALSE(onDisk(store::kQueryResultFile));
}

TEST_F(QueryWindowTest, ExportOfTheResult) {
    query(QStringLiteral("客户名称"), QStringLiteral("李"));
    QTemporaryDir out;
    dialogs.choose(out.filePath(QStringLiteral("结果")));
    click("按钮4");
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_TRUE(dialogs.dialogs()[0].save);
    EXPECT_EQ(dialogs.dialogs()[0].title, QStringLiteral("请输入欲保存的文件名"));
    EXPECT_EQ(dialogs.dialogs()[0].filter, reports::exportFilter());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("另存Excel成功！"));
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("成功提示"));
    QFile f(out.filePath(QStringLiteral("结果.xls")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_EQ(written.count("<tr "), 4);  // names and three customers
    EXPECT_TRUE(written.contains(platform::toGbk(QStringLiteral("理四"))));
    EXPECT_FALSE(written.contains(platform::toGbk(QStringLiteral("王一"))));
    // The grid still reads the result.
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(page.grid()->model()->index(2, 0).data().toString(), QStringLiteral("李五"));
}

TEST_F(QueryWindowTest, ThePrintMenuAsksForTheSheetsWithTheResultOpen) {
    click("按钮2");
    ASSERT_TRUE(window->printMenu());
    EXPECT_TRUE(window->printMenu()->isVisible());
    EXPECT_EQ(window->printMenu()->title(), QStringLiteral("打印"));
    const QList<QAction*> items = window->printMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("普通打印"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("便签打印"));
    window->printMenu()->hide();

    query(QStringLiteral("客户名称"), QStringLiteral("李"));
    QSignalSpy plain(window.data(), &QueryWindow::plainPrintRequested);
    QSignalSpy labels(window.data(), &QueryWindow::labelPrintRequested);
    bool openWhenAsked = false;
    QObject::connect(window.data(), &QueryWindow::labelPrintRequested, window.data(),
                     [&] { openWhenAsked = data.program.tableIsOpen(store::kQueryResultFile); });
    items[1]->trigger();
    EXPECT_EQ(labels.count(), 1);
    EXPECT_TRUE(openWhenAsked);
    items[0]->trigger();
    EXPECT_EQ(plain.count(), 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
