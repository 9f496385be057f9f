// Bad input typed into the real windows: the login window, the operator
// window, the customer form, the region entry window (both reached from the
// main window) and the company information prompt of the main window's start.
// Each case is told with exactly its message (text, title, icon and buttons)
// or with none, and writes nothing: every file of the data folder and the
// per-user values are byte for byte as they were before the input.
//
// The texts are the ones the windows' own tests hold (login_window_test,
// operator_window_test, customer_form_page_test, region_entry_window_test);
// this table adds the real main window around them and the check that
// nothing at all was written. Not here, because the input is accepted and
// written as it should be: a customer region that names no region (stored,
// customer_form_page_test), and empty company information saved from its
// window (six empty values, company_info_window_test).
#include "app/login/login_window.h"
#include "app/login/operator_window.h"
#include "app/login/registry_values.h"
#include "app/main_window.h"
#include "customers/customer_form_page.h"
#include "platform/core/pinyin.h"
#include "regions/region_entry_window.h"
#include "regions/region_levels.h"
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDataStream>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

using apptest::AppTest;

struct Box {
    const char* text;
    const char* title;
    int flags;
};

// Everything a case may touch, made for it: the folder's data, and the
// window the case types into.
class Session {
public:
    Session(app::Program& program, platform::ScriptedMessageBoxes& boxes)
        : program_(program), boxes_(boxes) {}

    app::Program& program() { return program_; }
    platform::ScriptedMessageBoxes& boxes() { return boxes_; }

    // --- The login window -------------------------------------------------
    void openLogin() {
        login_ = std::make_unique<login::LoginWindow>(program_);
        login_->show();
    }
    void tryLogin(const QString& name, const QString& password) {
        login_->findChild<QComboBox*>(QStringLiteral("nameBox"))->setEditText(name);
        login_->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(password);
        QTest::mouseClick(login_->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    }

    // --- The main window and what it opens ----------------------------------
    void openMainWindow() {
        program_.currentOperator = QStringLiteral("bob");
        program_.setOperatorLevel(app::OperatorLevel::Advanced);
        main_ = std::make_unique<app::MainWindow>(program_);
        main_->show();
        QApplication::processEvents();
    }
    app::MainWindow& main() { return *main_; }
    customers::CustomerFormPage& form() { return main_->customerForm(); }
    void clickForm(const char* button) {
        QPushButton* b = form().findChild<QPushButton*>(QString::fromUtf8(button));
        b->setEnabled(true);  // a disabled button would swallow the click silently
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void fillForm(const QString& name, const QString& region) {
        form().nameBox()->setText(name);
        form().regionBox()->setEditText(region);
    }
    void tryOperator(const QString& name, const QString& password) {
        login::OperatorWindow* w = main_->operatorWindow();
        w->findChild<QComboBox*>(QStringLiteral("operatorBox"))->setEditText(name);
        w->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(password);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    }
    void openRegionEntry() {
        main_->openRegionEntry();
        entry_ = main_->findChild<regions::RegionEntryWindow*>();
        if (!entry_)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* e = qobject_cast<regions::RegionEntryWindow*>(w)) entry_ = e;
    }
    regions::RegionEntryWindow& entry() { return *entry_; }
    void typeRegion(const QString& name, const QString& level) {
        entry_->findChild<QLineEdit*>(QStringLiteral("NameBox"))->setText(name);
        entry_->findChild<QComboBox*>(QStringLiteral("LevelBox"))->setEditText(level);
    }
    void clickEntry(const char* button) {
        QPushButton* b = entry_->findChild<QPushButton*>(QLatin1String(button));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void selectRegion(int level, const QString& name) {
        QListWidget* list = entry_->levelList(level);
        const auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    }

    ~Session() { delete entry_.data(); }

private:
    app::Program& program_;
    platform::ScriptedMessageBoxes& boxes_;
    std::unique_ptr<login::LoginWindow> login_;
    std::unique_ptr<app::MainWindow> main_;
    QPointer<regions::RegionEntryWindow> entry_;
};

struct Case {
    const char* name;
    bool completeCompanyInfo;             // khda.ini holds the four start-up values
    std::function<void(Session&)> open;   // the window, before the files are looked at
    std::function<void(Session&)> input;  // the bad input
    std::vector<int> answers;             // buttons pressed in the boxes asked
    std::vector<Box> told;                // the boxes shown, in order
};

const QString kHuabei = QStringLiteral("华北");
const QString kBeijing = QStringLiteral("北京");

void openLogin(Session& s) { s.openLogin(); }
void openMain(Session& s) { s.openMainWindow(); }
void openFormOnLastCustomer(Session& s) {
    s.openMainWindow();
    s.main().stepCustomer(false);  // tool bar "上一条记录": from the end, the last customer shown
    ASSERT_EQ(s.form().nameBox()->text(), QStringLiteral("乙公司"));
}
void openOperatorWindow(Session& s) {
    s.openMainWindow();
    s.main().openOperatorWindow();
}
void openEntry(Session& s) {
    s.openMainWindow();
    s.openRegionEntry();
}

const Box kWrongPassword{"密码错误！请重新输入密码。", "警告", 16};
const Box kIncomplete{"信息不完,你至少应该保证客户名称和地区内有内容？", "提示", 64};

const Case kCases[] = {
    // Login (the login window).
    {"LoginEmptyName", true, openLogin, [](Session& s) { s.tryLogin({}, {}); }, {}, {}},
    {"LoginEmptyNameWithAPassword",
     true,
     openLogin,
     [](Session& s) { s.tryLogin({}, QStringLiteral("pa")); },
     {},
     {}},
    {"LoginUnknownOperator",
     true,
     openLogin,
     [](Session& s) { s.tryLogin(QStringLiteral("nobody"), QStringLiteral("pa")); },
     {},
     {}},
    {"LoginSuperUserWrongPassword",
     true,
     openLogin,
     [](Session& s) { s.tryLogin(QStringLiteral("rootadmin"), QStringLiteral("41353")); },
     {},
     {{"登录密码错误？", "提示", 16}}},
    {"LoginWrongPassword",
     true,
     openLogin,
     [](Session& s) { s.tryLogin(QStringLiteral("alice"), QStringLiteral("pb")); },
     {},
     {kWrongPassword}},
    {"LoginEmptyPassword",
     true,
     openLogin,
     [](Session& s) { s.tryLogin(QStringLiteral("alice"), {}); },
     {},
     {kWrongPassword}},
    {"LoginThirdWrongPasswordEndsTheProgram",
     true,
     openLogin,
     [](Session& s) {
         for (int i = 0; i < 3; ++i) s.tryLogin(QStringLiteral("alice"), QStringLiteral("x"));
         EXPECT_EQ(s.program().endRequests(), 1);
     },
     {},
     {kWrongPassword, kWrongPassword, {"密码错误三次了，退出程序后请重新登陆。", "提示", 32}}},
    // Operator change (the operator window, from the main window).
    {"OperatorUnknownName",
     true,
     openOperatorWindow,
     [](Session& s) { s.tryOperator(QStringLiteral("nobody"), QStringLiteral("pa")); },
     {},
     {}},
    {"OperatorSuperUserIsNotRecognised",
     true,
     openOperatorWindow,
     [](Session& s) { s.tryOperator(QStringLiteral("rootadmin"), QStringLiteral("41352")); },
     {},
     {}},
    {"OperatorWrongPassword",
     true,
     openOperatorWindow,
     [](Session& s) {
         s.tryOperator(QStringLiteral("alice"), QStringLiteral("pb"));
         EXPECT_EQ(s.program().currentOperator, QStringLiteral("bob"));
     },
     {},
     {kWrongPassword}},
    // The customer form (page 0 of the main window).
    {"FormSaveEmptyName",
     true,
     openMain,
     [](Session& s) {
         s.clickForm("按钮1");  // 继续
         s.fillForm({}, kBeijing);
         s.clickForm("按钮2");  // 保存
     },
     {},
     {kIncomplete}},
    {"FormSaveEmptyRegion",
     true,
     openMain,
     [](Session& s) {
         s.clickForm("按钮1");
         s.fillForm(QStringLiteral("新公司"), {});
         s.clickForm("按钮2");
     },
     {},
     {kIncomplete}},
    {"FormSaveEmptyNameAndRegion",
     true,
     openMain,
     [](Session& s) {
         s.clickForm("按钮1");
         s.clickForm("按钮2");
     },
     {},
     {kIncomplete}},
    {"FormModifyEmptyName",
     true,
     openFormOnLastCustomer,
     [](Session& s) {
         s.fillForm({}, kBeijing);
         s.clickForm("按钮5");  // 修改
     },
     {},
     {{"没有要修改的信息？", "提示", 32}}},
    {"FormDeleteEmptyRegion",
     true,
     openFormOnLastCustomer,
     [](Session& s) {
         s.fillForm(QStringLiteral("乙公司"), {});
         s.clickForm("按钮6");  // 删除
     },
     {},
     {{"没有要删除的内容？", "提示", 32}}},
    {"FormModifyCancelled",
     true,
     openFormOnLastCustomer,
     [](Session& s) {
         s.fillForm(QStringLiteral("乙公司改"), kBeijing);
         s.clickForm("按钮5");
     },
     {1},
     {{"你确认要修改吗？", "询问", 65}}},
    {"FormDeleteCancelled",
     true,
     openFormOnLastCustomer,
     [](Session& s) { s.clickForm("按钮6"); },
     {1},
     {{"你确认要删除信息吗？", "询问", 65}}},
    // The region entry window (from the main window).
    {"RegionEmptyName",
     true,
     openEntry,
     [](Session& s) {
         s.typeRegion({}, regions::RegionLevelName(1));
         s.clickEntry("saveButton");
     },
     {},
     {}},
    {"RegionEmptyLevel",
     true,
     openEntry,
     [](Session& s) {
         s.typeRegion(QStringLiteral("华南"), {});
         s.clickEntry("saveButton");
     },
     {},
     {}},
    {"RegionUnknownLevel",
     true,
     openEntry,
     [](Session& s) {
         s.typeRegion(QStringLiteral("华南"), QStringLiteral("六级子项"));
         s.clickEntry("saveButton");
     },
     {},
     {}},
    {"RegionDuplicateAtAnotherLevel",
     true,
     openEntry,
     [](Session& s) {
         s.typeRegion(kBeijing, regions::RegionLevelName(1));
         s.clickEntry("saveButton");
     },
     {},
     {{"记录已经存在？", "", 16}}},
    {"RegionWithoutParent",
     true,
     openEntry,
     [](Session& s) {
         s.typeRegion(QStringLiteral("天津"), regions::RegionLevelName(2));
         s.clickEntry("saveButton");
     },
     {},
     {{"你必须选择所属区域。", "信息提示", 32}}},
    {"RegionDeleteEmptyName",
     true,
     openEntry,
     [](Session& s) {
         s.selectRegion(1, kHuabei);
         s.typeRegion({}, regions::RegionLevelName(1));
         s.clickEntry("deleteButton");
     },
     {},
     {}},
    {"RegionDeleteCancelled",
     true,
     openEntry,
     [](Session& s) {
         s.selectRegion(1, kHuabei);
         s.clickEntry("deleteButton");
     },
     {1},
     {{"你确信要删除吗？", "询问", 65}}},
    // Company information incomplete at the main window's start: the prompt,
    // answered Cancel.
    {"CompanyInformationIncompleteAtStart",
     false,
     [](Session&) {},
     openMain,
     {1},
     {{"基本信息不完整，请录入完整的信息，否则可能影响打印。你是否录入？", "提示", 65}}},
};

using Files = std::map<QString, QByteArray>;

class BadInput : public AppTest, public ::testing::WithParamInterface<int> {
protected:
    BadInput() {
        store::Table regions = program->table(store::kRegionFile);
        for (const auto& [name, level, parent] :
             {std::tuple{kHuabei, 1, QString()}, std::tuple{kBeijing, 2, kHuabei}})
            regions.append(
                {name, platform::pinyin::initialsOf(name), regions::RegionLevelName(level), parent});
        store::Table customers = program->table(store::kCustomerFile);
        for (const QString& name : {QStringLiteral("甲公司"), QStringLiteral("乙公司")}) {
            store::Values v(store::customer::kFieldCount, QString());
            v[store::customer::Name - 1] = name;
            v[store::customer::Region - 1] = kBeijing;
            v[store::customer::Photo - 1] = QByteArray();
            customers.append(v);
        }
        addOperator(QStringLiteral("alice"), QStringLiteral("pa"), false);
        addOperator(QStringLiteral("bob"), QStringLiteral("pb"), true);
        program->closeAllTables();
    }

    void writeCompanyInfo(bool complete) {
        QFile ini(run.data(QStringLiteral("khda.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(complete ? "[jbxx]\r\ngsmc=x\r\ngsdz=x\r\ngsdh1=x\r\nlxr=x\r\n" : "[jbxx]\r\ngsmc=x\r\n");
    }

    // Every file of the data folder and the per-user values, by path: the
    // bytes, and for a record file its field list and records (a lookup makes
    // an index in the file the first time it runs, which changes its bytes
    // and nothing it holds).
    Files files() const {
        Files out;
        QDirIterator it(run.dataDir(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".edb"))) {
                out[path] = recordsOf(path);
                continue;
            }
            QFile f(path);
            out[path] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
        QFile registry(run.registryFile());
        if (registry.open(QIODevice::ReadOnly)) out[run.registryFile()] = registry.readAll();
        return out;
    }

    static QByteArray recordsOf(const QString& path) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        store::RecordStore db;
        store::Table t = db.open(path);
        for (const store::FieldDef& f : t.layout()) out << f.name << int(f.type);
        for (t.first(); !t.atEnd(); t.skip()) {
            out << t.isDeleted();
            for (const QVariant& v : t.readAll()) out << v;
        }
        return bytes;
    }
};

TEST_P(BadInput, IsToldAsDescribedAndWritesNothing) {
    const Case& c = kCases[GetParam()];
    writeCompanyInfo(c.completeCompanyInfo);
    // The login window makes the SuperUser values on its creation: made
    // before the files are looked at.
    login::ensureSuperUser(program->registry(), run.data(QStringLiteral("superuser.ini")));
    Session session(*program, boxes);
    c.open(session);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].text.toStdString();
    const Files before = files();

    for (int a : c.answers) boxes.answer(a);
    c.input(session);
    QApplication::processEvents();

    const auto shown = boxes.take();
    EXPECT_EQ(shown.size(), c.told.size());
    for (std::size_t i = 0; i < std::min(shown.size(), c.told.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].text, QString::fromUtf8(c.told[i].text));
        EXPECT_EQ(shown[i].title, QString::fromUtf8(c.told[i].title));
        EXPECT_EQ(shown[i].flags, c.told[i].flags);
    }
    const Files after = files();
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : before) {
        const auto it = after.find(path);
        if (it == after.end()) {
            ADD_FAILURE() << "gone: " << path.toStdString();
            continue;
        }
        EXPECT_TRUE(it->second == bytes) << "changed: " << path.toStdString();
    }
    for (const auto& [path, bytes] : after)
        if (!before.count(path)) ADD_FAILURE() << "new: " << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, BadInput, ::testing::Range(0, int(std::size(kCases))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kCases[info.param].name);
                         });

}  // namespace
