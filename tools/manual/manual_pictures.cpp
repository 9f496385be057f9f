// Takes the user manual's pictures from the running program: a main window
// over a temporary data folder with example regions and customers, and each
// window as its menu item or tool bar button opens it. Run by
// scripts/make_manual_pictures.sh under a virtual X display.
// Usage: dorvane-manual-pictures OUTPUT_FOLDER
#include "app/login/login_window.h"
#include "app/main_window.h"
#include "app/program_icon.h"
#include "platform/core/ini_file.h"
#include "platform/core/pinyin.h"
#include "platform/ui/look.h"
#include "platform/ui/message_box.h"
#include "program/program.h"
#include "regions/region_levels.h"
#include "store/tables.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

namespace {

void processEvents(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget* w, const QString& folder, const char* name) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    if (!w->grab().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

QSet<QWidget*> shownWindows() {
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow()) out.insert(w);
    return out;
}

// Triggers the action and takes the window it shows (modal ones too).
bool capture(QWidget* main, const char* action, const QString& folder, const char* name) {
    QAction* a = main->findChild<QAction*>(QLatin1String(action));
    if (!a || !a->isEnabled()) {
        std::fprintf(stderr, "%s: no such action, or not built yet\n", action);
        return false;
    }
    const QSet<QWidget*> before = shownWindows();
    bool taken = false;
    QTimer::singleShot(400, main, [&] {
        for (QWidget* w : shownWindows()) {
            if (before.contains(w) || qobject_cast<QMenu*>(w)) continue;
            taken = save(w, folder, name);
            w->close();
            return;
        }
    });
    a->trigger();
    processEvents(700);
    if (!taken) std::fprintf(stderr, "%s: no window came up\n", action);
    return taken;
}

void fillExampleData(app::Program& program) {
    const struct {
        const char* name;
        int level;
        const char* parent;
    } regions[] = {
        {"华东", 1, ""},     {"华北", 1, ""},     {"江苏", 2, "华东"}, {"浙江", 2, "华东"},
        {"北京", 2, "华北"}, {"南京", 3, "江苏"}, {"杭州", 3, "浙江"},
    };
    store::Table regionTable = program.table(store::kRegionFile);
    for (const auto& r : regions) {
        const QString name = QString::fromUtf8(r.name);
        regionTable.append({name, platform::pinyin::initialsOf(name), regions::RegionLevelName(r.level),
                            QString::fromUtf8(r.parent)});
    }
    const struct {
        const char* name;
        const char* address;
        const char* contact;
        const char* phone;
        const char* region;
    } customers[] = {
        {"金陵电器有限公司", "南京市中山路100号", "王明", "025-84561234", "南京"},
        {"钟山商贸公司", "南京市龙蟠路8号", "李芳", "025-83334567", "南京"},
        {"西湖茶叶公司", "杭州市龙井路18号", "陈静", "0571-87651234", "杭州"},
        {"京华文具厂", "北京市朝阳区光华路5号", "赵强", "010-65432100", "北京"},
    };
    store::Table customerTable = program.table(store::kCustomerFile);
    for (const auto& c : customers) {
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = QString::fromUtf8(c.name);
        v[store::customer::Address - 1] = QString::fromUtf8(c.address);
        v[store::customer::Contact - 1] = QString::fromUtf8(c.contact);
        v[store::customer::Phone1 - 1] = QString::fromUtf8(c.phone);
        v[store::customer::Region - 1] = QString::fromUtf8(c.region);
        v[store::customer::ShortCode - 1] = platform::pinyin::initialsOf(QString::fromUtf8(c.name));
        customerTable.append(v);
    }
    platform::IniFile ini(program.settingsFile());
    ini.write("jbxx", "gsmc", QStringLiteral("东方贸易公司"));
    ini.write("jbxx", "gsdz", QStringLiteral("南京市北京西路1号"));
    ini.write("jbxx", "gsdh1", QStringLiteral("025-86660000"));
    ini.write("jbxx", "lxr", QStringLiteral("张华"));
    program.closeAllTables();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    platform::applyProgramLook(app);
    app::applyProgramIcon();
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    platform::ScriptedMessageBoxes boxes;  // every question answered "no" below

    QTemporaryDir run;
    QDir(run.path()).mkpath(QStringLiteral("data"));
    for (const QString& f : QDir(QStringLiteral(DORVANE_SOURCE_DIR "/data")).entryList(QDir::Files))
        QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/") + f,
                    run.path() + QStringLiteral("/data/") + f);
    app::Program program(run.path(), run.path() + QStringLiteral("/registry.ini"));
    program.programTitle = app::Program::defaultTitle();
    fillExampleData(program);

    bool ok = true;
    {
        login::LoginWindow login(program);
        login.show();
        processEvents(300);
        ok &= save(&login, out, "login");
    }

    program.currentOperator = QStringLiteral("rootadmin");
    program.setOperatorLevel(app::OperatorLevel::Advanced);
    app::MainWindow main(program);
    main.show();
    processEvents(500);
    // The tree opened down to the customers, and one customer on the form.
    QTreeWidget* tree = main.regionTree();
    for (int round = 0; round < 4; ++round) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) (*it)->setExpanded(true);
        processEvents(100);
    }
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0) == QStringLiteral("金陵电器有限公司")) {
            tree->setCurrentItem(*it);
            emit tree->itemClicked(*it, 0);
            break;
        }
    }
    processEvents(300);
    // A page that has nothing on it yet is not worth a picture.
    const char* pages[] = {"main_form", "main_icons", "main_browse", "main_persons"};
    for (int i = 0; i < 4; ++i) {
        main.pageTabs()->setCurrentIndex(i);
        processEvents(300);
        if (main.pageTabs()->widget(i)->findChildren<QWidget*>().isEmpty()) {
            std::fprintf(stderr, "%s: the page is empty, no picture\n", pages[i]);
            continue;
        }
        ok &= save(&main, out, pages[i]);
    }
    main.pageTabs()->setCurrentIndex(0);
    processEvents(200);

    const struct {
        const char* action;
        const char* picture;
    } windows[] = {
        {"editAddRegionAction", "region_entry"},
        {"userAdminAction", "user_admin"},
        {"loginAction", "operator"},
        {"companyInfoAction", "company_info"},
        {"addRecordAction", "add_record"},
        {"backupAction", "backup"},
        {"restoreAction", "restore"},
        {"calendarAction", "calendar"},
        {"aboutAction", "about"},
        {"backgroundMusicAction", "music"},
        {"mp3PlayerAction", "mp3"},
    };
    for (const auto& w : windows) {
        boxes.answer(1);
        ok &= capture(&main, w.action, out, w.picture);
    }
    return ok ? 0 : 1;
}
