// The whole program at the size of a big office, the way the operator meets
// it: the real start-up (splash, login window, main window) over a data
// folder of 100,000 customers, logging in as the administrator, then every
// page of the main window visited once and back to the customer form.
//
// The benchmark's time is the main window's: from the login's 确定 pressed to
// the main window shown and painted (goal: under 1 s). Counters, in ms:
//
//   toLogin        start to the login window shown (the splash's 1500 ms included)
//   splashToLogin  the splash's 1500 ms over to the login window shown (the
//                  login window made: the SuperUser values on a first start)
//   check          确定 to the login accepted (the password hash checked)
//   mainWindow     the login accepted to the main window shown and painted
//   page1..page3   each page entered (the tab switched, the page prepared and
//   page0          painted), then back to the customer form
//   settled        the events after all of that (batched layouts finishing)
//   peakMB         the process's peak resident memory (VmHWM, in 10^6 bytes)
//                  after the pages (goal: under 200 MB); rssMB the resident
//                  memory then
//
// The data folder: $DORVANE_BENCH_DATA (a folder made by `dorvane-demo 100000
// DIR`), copied first into a run folder of this process, so every run is a
// first start on those data and the given folder stays as it was. Without
// the variable, the same demo data are made here. The run folder goes under
// $DORVANE_BENCH_DIR, else the system's temporary folder.
//
// Each start is a process's first: one iteration per run (repeat the program
// for more).

#include "app/login/login_window.h"
#include "app/main_window.h"
#include "app/program_icon.h"
#include "app/splash_window.h"
#include "app/start_up.h"
#include "platform/ui/look.h"
#include "platform/ui/message_box.h"
#include "program/program.h"
#include "store/tables.h"
#include "tools/demo/demo_data.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

// A field of /proc/self/status in MB of 10^6 bytes ("VmHWM", "VmRSS").
double statusMB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() * 1024.0 / 1e6;
    return -1;
}

bool copyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

struct RunFolder {
    std::unique_ptr<QTemporaryDir> dir;
    QString error;
    QString runDir() const { return dir->path(); }
};

// A run folder whose data/ holds the data to start on.
RunFolder makeRunFolder() {
    RunFolder f;
    const QByteArray base = qgetenv("DORVANE_BENCH_DIR");
    f.dir =
        std::make_unique<QTemporaryDir>((base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base)) +
                                        QStringLiteral("/dorvane-start-XXXXXX"));
    if (!f.dir->isValid()) {
        f.error = QStringLiteral("no run folder");
        return f;
    }
    const QString data = f.dir->filePath(QStringLiteral("data"));
    const QByteArray given = qgetenv("DORVANE_BENCH_DATA");
    if (!given.isEmpty()) {
        if (!copyFolder(QString::fromLocal8Bit(given), data))
            f.error = QStringLiteral("cannot copy the data folder");
        return f;
    }
    demo::Options o;
    o.customers = 100000;
    o.dataDir = data;
    o.shippedDir = QStringLiteral(DORVANE_SOURCE_DIR "/data");
    const demo::Outcome out = demo::writeDemoData(o);
    if (!out.ok) f.error = out.error;
    return f;
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Calls back when the timer it watches goes off, before the timer's own slots.
class TimerWatch : public QObject {
public:
    explicit TimerWatch(std::function<void()> fired) : fired_(std::move(fired)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && fired_) {
            fired_();
            fired_ = nullptr;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fired_;
};

// Lets the events queued so far (paints, batched layouts) run, until a few
// rounds in a row find nothing to do.
void settle() {
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 200) {
        QElapsedTimer round;
        round.start();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::sendPostedEvents();
        if (round.elapsed() > 2) quiet.restart();  // still working
        QTest::qSleep(1);
    }
}

// The page shown as the operator sees it: switched, prepared and painted.
double visitPage(QTabWidget* tabs, int index) {
    QElapsedTimer t;
    t.start();
    tabs->setCurrentIndex(index);
    tabs->currentWidget()->repaint();
    QApplication::processEvents();
    return msSince(t);
}

void BM_StartProgram(benchmark::State& state) {
    platform::ScriptedMessageBoxes boxes;  // the first button, as the unattended program
    int shownBoxes = 0;
    boxes.onBox([&](const platform::MessageBoxRecord& box) {
        ++shownBoxes;
        std::fprintf(stderr, "box: %s\n", box.text.toUtf8().constData());
    });
    for (auto _ : state) {
        state.PauseTiming();
        const RunFolder folder = makeRunFolder();
        if (!folder.error.isEmpty()) {
            state.SkipWithError(folder.error.toUtf8().constData());
            break;
        }
        app::Program program(folder.runDir(), folder.dir->filePath(QStringLiteral("registry.ini")));
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        app::StartUp startUp(program);
        double splashEnded = -1;
        startUp.start();
        // The splash's timer going off, seen before the hand-over it starts.
        TimerWatch watch([&] { splashEnded = msSince(clock); });
        startUp.splash()->timer().installEventFilter(&watch);
        if (!QTest::qWaitFor([&] { return startUp.loginWindow() && startUp.loginWindow()->isVisible(); },
                             30000) ||
            !QTest::qWaitForWindowExposed(startUp.loginWindow())) {
            state.SkipWithError("no login window");
            break;
        }
        login::LoginWindow* login = startUp.loginWindow();
        login->repaint();
        const double toLogin = msSince(clock);

        login->findChild<QComboBox*>(QStringLiteral("nameBox"))->setEditText(QStringLiteral("rootadmin"));
        login->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(QStringLiteral("41352"));
        double accepted = -1;
        QObject::connect(login, &login::LoginWindow::loggedIn, [&] { accepted = msSince(clock); });
        app::MainWindow* main = nullptr;
        QObject::connect(&startUp, &app::StartUp::mainWindowOpened, [&](app::MainWindow* w) { main = w; });
        const double pressed = msSince(clock);
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
        if (!main || !QTest::qWaitForWindowExposed(main)) {
            state.SkipWithError("no main window");
            break;
        }
        main->repaint();
        const double shown = msSince(clock);
        state.SetIterationTime((shown - accepted) / 1000.0);

        QTabWidget* tabs = main->pageTabs();
        const double page1 = visitPage(tabs, 1);
        const double page2 = visitPage(tabs, 2);
        const double page3 = visitPage(tabs, 3);
        const double page0 = visitPage(tabs, 0);
        QElapsedTimer rest;
        rest.start();
        settle();
        const double settled = msSince(rest) - 200;

        state.counters["toLogin"] = toLogin;
        state.counters["splashToLogin"] = toLogin - splashEnded;
        state.counters["check"] = accepted - pressed;
        state.counters["mainWindow"] = shown - accepted;
        state.counters["page1"] = page1;
        state.counters["page2"] = page2;
        state.counters["page3"] = page3;
        state.counters["page0"] = page0;
        state.counters["settled"] = settled;
        state.counters["peakMB"] = statusMB("VmHWM");
        state.counters["rssMB"] = statusMB("VmRSS");
        state.counters["boxes"] = shownBoxes;
        state.counters["customers"] = program.table(store::kCustomerFile).count();

        state.PauseTiming();
        main->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::applyProgramLook(application);
    app::applyProgramIcon();
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
