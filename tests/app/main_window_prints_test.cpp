// The report prints of the main window, headless with scripted prints: the
// pop-up menu "&P.打印" (previews and direct prints), the person sheets,
// the tool bar's "打印" by page, the 打印 buttons of the customer form page
// and of the add-record window, the query window's previews, and a missing
// template.
#include "app/main_window.h"
#include "customers/add_record_window.h"
#include "customers/customer_form_page.h"
#include "customers/person_page.h"
#include "customers/photo_box.h"
#include "platform/core/ini_file.h"
#include "platform/ui/print_dialog.h"
#include "program/company_info.h"
#include "program/long_work.h"
#include "reports/browse_page.h"
#include "reports/grid_template.h"
#include "reports/print_settings.h"
#include "reports/query_window.h"
#include "reports/report_grid.h"
#include "reports/report_printer.h"
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

namespace f = store::customer;
using platform::PrintCall;
using reports::ReportPrinter;

const char* const kTemplates[] = {"dadyk.grd", "bqdy.grd", "ddzldy.grd", "grxx.grd", "grxxyl.grd"};

QByteArray pngPhoto() {
    QImage image(120, 150, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QPainter p(&image);
    p.fillRect(30, 30, 60, 90, QColor(250, 220, 120));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class MainWindowPrintsTest : public apptest::AppTest {
protected:
    MainWindowPrintsTest() {
        program->currentOperator = QStringLiteral("alice");
        program->setOperatorLevel(app::OperatorLevel::Advanced);
        for (const char* name : kTemplates)
            QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/") + QLatin1String(name),
                        run.data(QLatin1String(name)));
        app::CompanyInfo info;
        info.values = {QStringLiteral("东方贸易公司"), QStringLiteral("杭州市文三路1号"),
                       QStringLiteral("0571-1111"),    QStringLiteral("0571-2222"),
                       QStringLiteral("王五"),         QStringLiteral("13900000000")};
        app::writeCompanyInfo(program->settingsFile(), info);
        std::vector<store::Values> batch;
        for (int i = 1; i <= 3; ++i) {
            store::Values v(f::kFieldCount, QString());
            for (int field = 1; field <= 15; ++field)
                v[std::size_t(field - 1)] = QStringLiteral("%1-%2").arg(i).arg(field);
            v[f::Name - 1] = QStringLiteral("客户%1").arg(i);
            v[f::Region - 1] = QStringLiteral("西湖区");
            v[f::Photo - 1] = QByteArray();
            batch.push_back(v);
        }
        program->table(store::kCustomerFile).appendAll(batch);
        program->closeAllTables();
    }
    std::unique_ptr<app::MainWindow> open() {
        auto w = std::make_unique<app::MainWindow>(*program);
        w->show();
        prints.clear();
        boxes.clear();
        return w;
    }
    static QAction* action(QWidget* w, const char* name) {
        return w->findChild<QAction*>(QLatin1String(name));
    }
    static QString text(const reports::ReportGrid& g, int row, int column) {
        return g.sheet().cell(row, column).text;
    }
    static QPushButton* button(QWidget* w, const char* name) {
        return w->findChild<QPushButton*>(QString::fromUtf8(name));
    }
    // Keeps a printed page where DORVANE_GRAB_DIR says.
    static void keep(const platform::PrintRecord& r, const QString& name) {
        const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
        if (!dir.isEmpty() && !r.pages.empty()) r.pages.front().save(dir + QLatin1Char('/') + name);
    }
    std::vector<PrintCall> calls() const {
        std::vector<PrintCall> out;
        for (const auto& r : prints.prints()) out.push_back(r.call);
        return out;
    }

    platform::ScriptedPrints prints;
};

TEST_F(MainWindowPrintsTest, PrintMenuItemsAndToolButtonAreOn) {
    auto w = open();
    for (const char* name :
         {"plainPreviewAction", "plainPrintAction", "notePreviewAction", "notePrintAction", "printAction"})
        EXPECT_TRUE(action(w.get(), name)->isEnabled()) << name;
    // The hidden sheets of the main window, never shown.
    for (const char* name : {"表格1", "表格3", "表格4", "表格5"}) {
        auto* grid = w->findChild<reports::ReportGrid*>(QString::fromUtf8(name));
        ASSERT_TRUE(grid) << name;
        EXPECT_FALSE(grid->isVisible()) << name;
    }
}

TEST_F(MainWindowPrintsTest, PlainPreviewShowsTheCustomerListSheet) {
    auto w = open();
    action(w.get(), "plainPreviewAction")->trigger();
    ASSERT_EQ(calls(), std::vector<PrintCall>{PrintCall::Preview});
    const reports::ReportGrid& grid = w->reportPrinter().listGrid();
    EXPECT_EQ(grid.objectName(), QStringLiteral("表格1"));
    EXPECT_EQ(text(grid, 1, 1), QStringLiteral("东方贸易公司客户资料"));
    EXPECT_EQ(grid.sheet().rowCount(), 3 + 3 + 1);
    EXPECT_EQ(text(grid, 6, 1), QStringLiteral("客户3"));
    EXPECT_EQ(text(grid, 6, 14), QStringLiteral("3-15"));
    EXPECT_EQ(grid.printSettings(), reports::PrintSettings::listSheet());
    const platform::PrintRecord& r = prints.prints()[0];
    EXPECT_EQ(r.title, reports::ReportGrid::previewTitle());
    EXPECT_EQ(r.pageCount(), 1);
    EXPECT_EQ(r.pageLayout.orientation(), QPageLayout::Landscape);
    EXPECT_TRUE(boxes.boxes().empty());
    keep(r, QStringLiteral("customer_list_page.png"));
}

TEST_F(MainWindowPrintsTest, NotePreviewShowsTheLabelSheet) {
    auto w = open();
    action(w.get(), "notePreviewAction")->trigger();
    ASSERT_EQ(calls(), std::vector<PrintCall>{PrintCall::Preview});
    const reports::ReportGrid& grid = w->reportPrinter().listGrid();
    EXPECT_EQ(text(grid, 3, 1), QStringLiteral("【1】"));
    EXPECT_EQ(text(grid, 11, 1), QStringLiteral("【2】"));
    EXPECT_EQ(text(grid, 19, 3), QStringLiteral("客户3"));
    EXPECT_EQ(grid.sheet().cell(11, 8).background, 0xC0C0C0);
    EXPECT_EQ(grid.printSettings(), reports::PrintSettings::labelSheet());
    keep(prints.prints()[0], QStringLiteral("customer_labels_page.png"));
}

TEST_F(MainWindowPrintsTest, DirectPrintBeforeAnyPreviewBuildsTheListFirstWithTheTitle) {
    for (const char* item : {"plainPrintAction", "notePrintAction"}) {
        SCOPED_TRACE(item);
        auto w = open();
        EXPECT_FALSE(w->reportPrinter().listGridFilled());
        action(w.get(), item)->trigger();
        ASSERT_EQ(calls(), (std::vector<PrintCall>{PrintCall::Dialog, PrintCall::Direct}));
        const platform::PrintRecord& r = prints.prints()[1];
        // The program's copy of the company name, not the settings file's.
        EXPECT_EQ(r.docName, program->companyHeader.name + QStringLiteral("客户资料"));
        EXPECT_EQ(r.docName, QStringLiteral("东方贸易公司客户资料"));
        EXPECT_EQ(r.pageCount(), 1);
        const reports::ReportGrid& grid = w->reportPrinter().listGrid();
        EXPECT_EQ(text(grid, 4, 1), QStringLiteral("客户1"));
        EXPECT_EQ(grid.printSettings(), reports::PrintSettings::listSheet());
    }
}

TEST_F(MainWindowPrintsTest, APrintIsLongWorkAndWaitsForOtherLongWork) {
    auto w = open();
    // While the pages are painted, the print is the work that runs.
    std::vector<QString> during;
    prints.onPrint([&](const platform::PrintRecord&) { during.push_back(program->runningWork()); });
    action(w.get(), "plainPreviewAction")->trigger();
    action(w.get(), "plainPrintAction")->trigger();
    EXPECT_EQ(during, (std::vector<QString>{QStringLiteral("打印预览"), QString(), QStringLiteral("打印")}));
    EXPECT_TRUE(program->runningWork().isEmpty());
    EXPECT_TRUE(boxes.boxes().empty());

    // Beside an import, neither a preview nor a print starts, and the sheet
    // the last preview left stays.
    prints.clear();
    {
        const app::LongWork import(*program, QStringLiteral("导入客户"));
        action(w.get(), "notePreviewAction")->trigger();
        action(w.get(), "plainPrintAction")->trigger();
    }
    EXPECT_TRUE(prints.prints().empty());
    ASSERT_EQ(boxes.boxes().size(), 2u);
    for (const auto& box : boxes.boxes())
        EXPECT_EQ(box.text, QStringLiteral("正在导入客户，这次操作没有进行。请等导入客户完成后再试。"));
    EXPECT_EQ(text(w->reportPrinter().listGrid(), 6, 1), QStringLiteral("客户3"));
}

TEST_F(MainWindowPrintsTest, DirectPrintPrintsWhatTheLastPreviewLeft) {
    auto w = open();
    action(w.get(), "notePreviewAction")->trigger();
    // Customers added after the preview are not in the direct print.
    store::Values v(f::kFieldCount, QString());
    v[f::Name - 1] = QStringLiteral("后来的客户");
    program->table(store::kCustomerFile).append(v);
    prints.clear();
    action(w.get(), "plainPrintAction")->trigger();
    ASSERT_EQ(calls(), (std::vector<PrintCall>{PrintCall::Dialog, PrintCall::Direct}));
    const reports::ReportGrid& grid = w->reportPrinter().listGrid();
    EXPECT_EQ(text(grid, 3, 1), QStringLiteral("【1】"));
    EXPECT_EQ(grid.sheet().rowCount(), 2 + 8 * 3);
    EXPECT_EQ(grid.printSettings(), reports::PrintSettings::labelSheet());
}

TEST_F(MainWindowPrintsTest, CancelledPrintDialogPrintsNothing) {
    auto w = open();
    prints.cancel();
    action(w.get(), "plainPrintAction")->trigger();
    EXPECT_EQ(calls(), std::vector<PrintCall>{PrintCall::Dialog});
}

TEST_F(MainWindowPrintsTest, CompanyValuesReadNowFollowTheSettingsFile) {
    auto w = open();
    action(w.get(), "plainPreviewAction")->trigger();
    app::CompanyInfo info = app::readCompanyInfo(program->settingsFile());
    info[app::CompanyInfo::Name] = QStringLiteral("新名称");
    info[app::CompanyInfo::Contact] = QStringLiteral("新联系人");
    info[app::CompanyInfo::Address] = QStringLiteral("新地址");
    app::writeCompanyInfo(program->settingsFile(), info);
    action(w.get(), "plainPreviewAction")->trigger();
    const reports::ReportGrid& grid = w->reportPrinter().listGrid();
    EXPECT_EQ(text(grid, 1, 1), QStringLiteral("新名称客户资料"));
    EXPECT_EQ(text(grid, 2, 9), QStringLiteral("联系人:新联系人"));
    EXPECT_EQ(text(grid, 2, 1), QStringLiteral("公司地址：杭州市文三路1号"));
    // The direct print's title is the program's copy.
    prints.clear();
    action(w.get(), "plainPrintAction")->trigger();
    ASSERT_EQ(prints.prints().size(), 2u);
    EXPECT_EQ(prints.prints()[1].docName, QStringLiteral("东方贸易公司客户资料"));
}

// --- A template that cannot be loaded --------------------------------------------------

TEST_F(MainWindowPrintsTest, MissingTemplateIsToldOnceAndNothingPrints) {
    struct Case {
        const char* templateName;
        std::function<void(app::MainWindow&)> act;
        const char* message;
    };
    const Case cases[] = {
        {"dadyk.grd", [](app::MainWindow& w) { action(&w, "plainPreviewAction")->trigger(); },
         "打开Dorvane模板失败!"},
        {"dadyk.grd", [](app::MainWindow& w) { action(&w, "plainPrintAction")->trigger(); },
         "打开Dorvane模板失败!"},
        {"bqdy.grd", [](app::MainWindow& w) { action(&w, "notePreviewAction")->trigger(); },
         "打开Dorvane模板失败!"},
        {"ddzldy.grd", [](app::MainWindow& w) { button(&w.customerForm(), "按钮8")->click(); },
         "打开Dorvane模板失败!"},
        {"ddzldy.grd",
         [](app::MainWindow& w) {
             w.pageTabs()->setCurrentIndex(0);
             action(&w, "printAction")->trigger();
         },
         "打开Dorvane模板失败!"},
        {"grxxyl.grd", [](app::MainWindow& w) { w.reportPrinter().previewPersonList(); },
         "打开Dorvane模板失败!"},
        {"grxx.grd", [](app::MainWindow& w) { w.reportPrinter().printPerson({}); }, "打开个人信息模板失败!"},
        {"dadyk.grd", [](app::MainWindow& w) { w.reportPrinter().previewQueryList(); },
         "打开Dorvane模板失败!"},
        {"bqdy.grd", [](app::MainWindow& w) { w.reportPrinter().previewQueryLabels(); },
         "打开Dorvane模板失败!"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        ASSERT_TRUE(
            QFile::rename(run.data(QLatin1String(c.templateName)), run.data(QStringLiteral("moved.grd"))));
        auto w = open();
        c.act(*w);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(boxes.boxes()[0].flags, 16);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("错误"));
        EXPECT_TRUE(prints.prints().empty());
        EXPECT_FALSE(w->reportPrinter().listGridFilled());
        ASSERT_TRUE(
            QFile::rename(run.data(QStringLiteral("moved.grd")), run.data(QLatin1String(c.templateName))));
    }
}

// A template past what a template may cost (here ranges covering more cells
// than they may in all) is a template that cannot be loaded, told as such at
// once.
TEST_F(MainWindowPrintsTest, ATemplatePastItsLimitsIsToldAsATemplateThatFailed) {
    QByteArray json = R"({"dorvaneGrid": 1, "columns": [)";
    for (int c = 0; c < 250; ++c) json += c ? R"(, {"width": 9})" : R"({"width": 9})";
    json += R"(], "rows": [)";
    for (int r = 0; r < 400; ++r) json += r ? ", {}" : "{}";
    json += R"(], "ranges": [)";
    for (int i = 0; i <= reports::kMaxTemplateRangeCells / (400 * 250); ++i)
        json += QByteArray(i ? ", " : "") +
                R"({"first": [1, 1], "last": [400, 250], "format": {"align": "right"}})";
    json += "]}";
    QFile f(run.data(QStringLiteral("dadyk.grd")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(json), json.size());
    f.close();
    auto w = open();
    action(w.get(), "plainPreviewAction")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("打开Dorvane模板失败!"));
    EXPECT_FALSE(w->reportPrinter().listGridFilled());
}

TEST_F(MainWindowPrintsTest, ATemplateThatFailsLaterLeavesTheLastPreviewForTheDirectPrint) {
    auto w = open();
    action(w.get(), "plainPreviewAction")->trigger();
    QFile::remove(run.data(QStringLiteral("bqdy.grd")));
    action(w.get(), "notePreviewAction")->trigger();
    EXPECT_EQ(boxes.boxes().size(), 1u);
    prints.clear();
    action(w.get(), "plainPrintAction")->trigger();
    ASSERT_EQ(calls(), (std::vector<PrintCall>{PrintCall::Dialog, PrintCall::Direct}));
    EXPECT_EQ(text(w->reportPrinter().listGrid(), 3, 1), QStringLiteral("客户名称"));
}

// --- The tool bar's 打印 by page --------------------------------------------------------

TEST_F(MainWindowPrintsTest, ToolBarPrintActsByThePageShown) {
    auto w = open();
    QAction* print = action(w.get(), "printAction");
    // Page 0: the single customer sheet of the form.
    w->pageTabs()->setCurrentIndex(0);
    w->customerForm().nameBox()->setText(QStringLiteral("表单上的公司"));
    const QByteArray photo = pngPhoto();
    w->customerForm().photoBox()->setPhoto(photo);
    print->trigger();
    ASSERT_EQ(calls(), std::vector<PrintCall>{PrintCall::Preview});
    EXPECT_EQ(text(w->reportPrinter().customerGrid(), 2, 2), QStringLiteral("表单上的公司"));
    EXPECT_EQ(w->reportPrinter().customerGrid().sheet().cell(2, 7).picture, photo);
    keep(prints.prints()[0], QStringLiteral("customer_sheet_with_photo_page.png"));
    EXPECT_EQ(w->reportPrinter().customerGrid().printSettings(), reports::PrintSettings::singleRecordSheet());

    // Page 1: the pop-up menu "&P.打印", nothing printed.
    prints.clear();
    w->pageTabs()->setCurrentIndex(1);
    print->trigger();
    EXPECT_TRUE(prints.prints().empty());
    EXPECT_TRUE(w->printMenu()->isVisible());
    w->printMenu()->hide();

    // Page 2: the browse page's preview of its grid.
    w->pageTabs()->setCurrentIndex(2);
    QApplication::processEvents();
    prints.clear();
    print->trigger();
    ASSERT_EQ(calls(), std::vector<PrintCall>{PrintCall::Preview});
    auto* browse = w->findChild<reports::BrowsePage*>();
    reports::PrintSettings titled = reports::PrintSettings::listSheet();
    titled.setHeading(browse->printTitle());
    EXPECT_EQ(browse->grid()->printSettings(), titled);
    EXPECT_EQ(prints.prints()[0].pageCount(), 1);

    // Page 3: nothing.
    prints.clear();
    w->pageTabs()->setCurrentIndex(3);
    print->trigger();
    EXPECT_TRUE(prints.prints().empty());
    EXPECT_FALSE(w->printMenu()->isVisible());
    EXPECT_TRUE(boxes.boxes().empty());
}

// --- The form page's and the add-record window's 打印 ----------------------------------------

TEST_F(MainWindowPrintsTest, FormPrintTakesTheValuesInTheBoxesNotTheRecord) {
    auto w = open();
    // Customer 2 shown, then typed over without saving.
    store::Table customers = program->table(store::kCustomerFile);
    w->customerForm().showPickedCustomer(customers.keyOf(2));
    w->customerForm().prepareNewCustomerEntry();
    w->customerForm().nameBox()->setText(QStringLiteral("改过没保存"));
    w->customerForm().regionBox()->setEditText(QStringLiteral("滨江区"));
    button(&w->customerForm(), "按钮8")->click();
    ASSERT_EQ(calls(), std::vector<PrintCall>{PrintCall::Preview});
    const reports::ReportGrid& grid = w->reportPrinter().customerGrid();
    EXPECT_EQ(grid.objectName(), QStringLiteral("表格3"));
    EXPECT_EQ(text(grid, 1, 1), QStringLiteral("东方贸易公司客户资料"));
    EXPECT_EQ(text(grid, 2, 2), QStringLiteral("改过没保存"));
    EXPECT_EQ(text(grid, 3, 2), QStringLiteral("2-2"));
    EXPECT_EQ(text(grid, 8, 1), QStringLiteral("公司帐号"));
    EXPECT_EQ(text(grid, 8, 2), QStringLiteral("2-11"));
    EXPECT_EQ(text(grid, 9, 2), QStringLiteral("滨江区"));
    customers.goTo(2);
    EXPECT_EQ(customers.readText(f::Name), QStringLiteral("客户2"));
    keep(prints.prints()[0], QStringLiteral("customer_sheet_page.png"));
}

TEST_F(MainWindowPrintsTest, FormPrintButtonFollowsTheLevel) {
    for (int level : {0, 1}) {
        program->setOperatorLevel(level == 1 ? app::OperatorLevel::Advanced : app::OperatorLevel::Ordinary);
        auto w = open();
        EXPECT_EQ(button(&w->customerForm(), "按钮8")->isEnabled(), level == 1) << level;
    }
}

TEST_F(MainWindowPrintsTest, AddRecordWindowPrintsItsOwnBoxesWithoutTheAccountRow) {
    auto w = open();
    action(w.get(), "addRecordAction")->trigger();
    QApplication::processEvents();
    customers::AddRecordWindow* add = nullptr;
    for (auto* a : w->findChildren<customers::AddRecordWindow*>())
        if (a->isVisible()) add = a;
    ASSERT_TRUE(add);
    add->continueEntry();
    add->nameBox()->setText(QStringLiteral("窗口里的公司"));
    add->regionBox()->setEditText(QStringLiteral("上城区"));
    prints.clear();
    button(add, "按钮8")->click();
    ASSERT_EQ(calls(), std::vector<PrintCall>{PrintCall::Preview});
    const reports::ReportGrid& grid = w->reportPrinter().customerGrid();
    EXPECT_EQ(text(grid, 2, 2), QStringLiteral("窗口里的公司"));
    EXPECT_EQ(text(grid, 9, 2), QStringLiteral("上城区"));
    EXPECT_EQ(text(grid, 8, 1), QString());
    EXPECT_EQ(text(grid, 8, 2), QString());
    add->close();
}

// --- Persons and the query window's lists -----------------------------------------------------

TEST_F(MainWindowPrintsTest, PersonSheetAndPersonList) {
    auto w = open();
    reports::PersonValues person;
    person.name = QStringLiteral("张三");
    person.birthday = QDate(1975, 3, 9);
    EXPECT_TRUE(w->reportPrinter().printPerson(person));
    ASSERT_EQ(calls(), std::vector<PrintCall>{PrintCall::Preview});
    const reports::ReportGrid& sheet = w->reportPrinter().personGrid();
    EXPECT_EQ(sheet.objectName(), QStringLiteral("表格4"));
    EXPECT_EQ(text(sheet, 1, 1), QStringLiteral("张三"));
    EXPECT_EQ(text(sheet, 6, 5), QStringLiteral("1975-03-09"));
    EXPECT_EQ(sheet.printSettings(), reports::PrintSettings::singleRecordSheet());
    keep(prints.prints()[0], QStringLiteral("person_sheet_page.png"));

    store::Values v(10, QString());
    v[0] = QStringLiteral("李四");
    v[7] = QDateTime(QDate(1980, 1, 2), QTime(0, 0));
    program->table(store::kPersonFile).append(v);
    prints.clear();
    EXPECT_TRUE(w->reportPrinter().previewPersonList());
    ASSERT_EQ(calls(), std::vector<PrintCall>{PrintCall::Preview});
    const reports::ReportGrid& list = w->reportPrinter().personListGrid();
    EXPECT_EQ(list.objectName(), QStringLiteral("表格5"));
    EXPECT_EQ(text(list, 1, 1), QStringLiteral("东方贸易公司"));
    EXPECT_EQ(text(list, 4, 1), QStringLiteral("李四"));
    EXPECT_EQ(text(list, 4, 8), QStringLiteral("1980-01-02 00:00:00"));
    EXPECT_EQ(list.printSettings(), reports::PrintSettings::listSheet());
    keep(prints.prints()[0], QStringLiteral("person_list_page.png"));
}

TEST_F(MainWindowPrintsTest, QueryPreviewsLeaveTheSharedSheetAlone) {
    auto w = open();
    store::Values v(f::kFieldCount, QString());
    for (int field = 1; field <= 15; ++field) v[std::size_t(field - 1)] = QStringLiteral("q-%1").arg(field);
    program->table(store::kQueryResultFile).append(v);
    EXPECT_TRUE(w->reportPrinter().previewQueryList());
    const reports::ReportGrid& grid = w->reportPrinter().queryGrid();
    EXPECT_EQ(text(grid, 4, 14), QStringLiteral("q-14"));
    EXPECT_EQ(text(grid, 3, 14), QStringLiteral("拼音简码"));
    EXPECT_EQ(grid.printSettings(), reports::PrintSettings::listSheet());
    EXPECT_TRUE(w->reportPrinter().previewQueryLabels());
    EXPECT_EQ(text(grid, 9, 2), QStringLiteral("拼音简码："));
    EXPECT_EQ(grid.printSettings(), reports::PrintSettings::labelSheet());
    EXPECT_EQ(calls(), (std::vector<PrintCall>{PrintCall::Preview, PrintCall::Preview}));
    EXPECT_FALSE(w->reportPrinter().listGridFilled());
}

}  // namespace

namespace {

// The pages and the query window reach the printer through the main window.
TEST_F(MainWindowPrintsTest, ThePersonPageAndTheQueryWindowPrintThroughThePrinter) {
    auto w = open();
    auto* page = w->findChild<customers::PersonPage*>();
    ASSERT_NE(page, nullptr);
    QPushButton* print = button(page, "超级按钮14");
    QApplication::processEvents();
    ASSERT_TRUE(print->isEnabled());
    page->nameBox()->setText(QStringLiteral("赵六"));
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(text(w->reportPrinter().personGrid(), 3, 2), QStringLiteral("赵六"));

    // "个人信息打印": one preview of the person list, not one per route.
    prints.clear();
    QAction* personList = action(w.get(), "personPrintAction");
    ASSERT_TRUE(personList->isEnabled());
    personList->trigger();
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(text(w->reportPrinter().personListGrid(), 2, 1), QStringLiteral("个人信息一览"));

    // The query window's two items preview the result on the query sheets.
    reports::QueryWindow* query = nullptr;
    QObject::connect(w->findChild<reports::BrowsePage*>(), &reports::BrowsePage::queryWindowOpened,
                     [&query](reports::QueryWindow* q) { query = q; });
    w->pageTabs()->setCurrentIndex(2);
    QTest::mouseClick(button(w.get(), "超级按钮3"), Qt::LeftButton);
    ASSERT_NE(query, nullptr);
    query->fieldBox()->setEditText(QStringLiteral("客户名称"));
    query->textBox()->setText(QStringLiteral("客户2"));
    QTest::mouseClick(button(query, "按钮3"), Qt::LeftButton);
    const auto item = [&](const char* name) {
        for (QAction* a : query->findChildren<QAction*>())
            if (a->text() == QString::fromUtf8(name)) return a;
        return static_cast<QAction*>(nullptr);
    };
    prints.clear();
    ASSERT_NE(item("普通打印"), nullptr);
    item("普通打印")->trigger();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(text(w->reportPrinter().queryGrid(), 4, 1), QStringLiteral("客户2"));
    EXPECT_EQ(text(w->reportPrinter().queryGrid(), 5, 1), QString());
    prints.clear();
    item("便签打印")->trigger();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(text(w->reportPrinter().queryGrid(), 3, 3), QStringLiteral("客户2"));
    // The main window's shared sheet was not touched.
    EXPECT_FALSE(w->reportPrinter().listGridFilled());
    query->close();
}

}  // namespace
