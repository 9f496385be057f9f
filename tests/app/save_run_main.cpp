// A run of customer saves through the real main window, for the test that
// kills the program in the middle of it:
//
//   app_save_run <run folder> <run number> <saves> [<file-size limit>]
//
// opens the main window on <run folder>/data as an advanced operator, and
// saves customers "第<run>轮客户<k>" under 北京 through the customer form,
// k = 1 .. <saves>, writing k to standard output once save k has returned.
// Every third customer gets a photo. A message box (none is expected) is
// written to standard error and ends the run with exit code 3.
//
// With a file-size limit the saves run under it, as on a disk that is full
// (SIGXFSZ ignored, so a write past it fails): message boxes are then written
// to standard error ("box: " and the text) and answered, and the run goes on.
#include "app/main_window.h"
#include "customers/customer_form_page.h"
#include "customers/photo_box.h"
#include "platform/ui/look.h"
#include "platform/ui/message_box.h"
#include "program/program.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

QByteArray photoOf(int run, int k) {
    QByteArray bytes;
    for (int i = 0; i < 2000 + k * 13; ++i) bytes.append(char((i * 31 + k + run) % 251));
    return bytes;
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 4 && argc != 5) return 2;
    const bool limited = argc == 5;
    platform::applyProgramLook(application);
    platform::ScriptedMessageBoxes boxes;
    boxes.onBox([limited](const platform::MessageBoxRecord& box) {
        std::fprintf(stderr, "box: %s\n", box.text.toUtf8().constData());
        std::fflush(stderr);
        if (!limited) std::exit(3);
    });
    const QString runFolder = QString::fromLocal8Bit(argv[1]);
    const int run = std::atoi(argv[2]);
    const int saves = std::atoi(argv[3]);

    app::Program program(runFolder, runFolder + QStringLiteral("/registry.ini"));
    program.currentOperator = QStringLiteral("tester");
    program.setOperatorLevel(app::OperatorLevel::Advanced);
    app::MainWindow window(program);
    window.show();
    customers::CustomerFormPage& form = window.customerForm();
    const auto button = [&](const char* name) {
        return form.findChild<QPushButton*>(QString::fromUtf8(name));
    };
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);  // 继续: the form takes a new customer
    if (limited) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(std::atoll(argv[4]));
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (int k = 1; k <= saves; ++k) {
        form.nameBox()->setText(QStringLiteral("第%1轮客户%2").arg(run).arg(k));
        form.regionBox()->setEditText(QStringLiteral("北京"));
        form.findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("地址%1").arg(k));
        if (k % 3 == 0) form.photoBox()->setPhoto(photoOf(run, k));
        QTest::mouseClick(button("按钮2"), Qt::LeftButton);  // 保存
        std::printf("%d\n", k);
        std::fflush(stdout);
    }
    return 0;
}
