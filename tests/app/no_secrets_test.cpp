// No password, and no hash of one, is ever shown or logged, and none is stored
// as typed.
#include "app/login/login_window.h"
#include "app/login/operator_window.h"
#include "app/login/user_admin_window.h"
#include "app/main_window.h"
#include "app/splash_window.h"
#include "app/start_up.h"
#include "platform/core/ini_file.h"
#include "tests/app/app_fixture.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

QStringList g_log;

void collect(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

class NoSecrets : public apptest::AppTest {
protected:
    NoSecrets() { previous_ = qInstallMessageHandler(collect); }
    ~NoSecrets() override { qInstallMessageHandler(previous_); }
    QtMessageHandler previous_ = nullptr;
};

TEST_F(NoSecrets, NotInMessagesLogsStatusBarOrFiles) {
    const QStringList secrets = {"41352",        "Alpha-pw-1",  "Bravo-pw-2",
                                 "Charlie-pw-3", "Delta-new-4", "Wrong-pw-5"};
    addOperator(QStringLiteral("alpha"), secrets[1], true);
    addOperator(QStringLiteral("bravo"), secrets[2], false);
    closeUserTable();

    QStringList shown;
    boxes.onBox([&](const platform::MessageBoxRecord& r) { shown << r.text << r.title; });

    app::StartUp startUp(*program);
    startUp.start();
    startUp.splash()->tick();
    login::LoginWindow* lw = startUp.loginWindow();
    auto attempt = [&](const QString& name, const QString& password) {
        lw->findChild<QComboBox*>(QStringLiteral("nameBox"))->setEditText(name);
        lw->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(password);
        lw->check();
    };
    attempt(QStringLiteral("rootadmin"), secrets[5]);
    attempt(QStringLiteral("alpha"), secrets[2]);
    attempt(QStringLiteral("alpha"), secrets[1]);
    app::MainWindow* main = startUp.mainWindow();
    ASSERT_TRUE(main);

    main->openOperatorWindow();
    auto* ow = main->operatorWindow();
    ow->findChild<QComboBox*>(QStringLiteral("operatorBox"))->setEditText(QStringLiteral("bravo"));
    ow->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(secrets[5]);
    ow->confirm();
    ow->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(secrets[2]);
    ow->confirm();
    shown << main->statusText(1);
    program->setOperatorLevel(app::OperatorLevel::Advanced);

    main->openUserAdmin();
    auto* ua = main->userAdminWindow();
    ua->findChild<QLineEdit*>(QStringLiteral("nameBox"))->setText(QStringLiteral("charlie"));
    ua->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(secrets[3]);
    ua->save();
    ua->findChild<QRadioButton*>(QStringLiteral("modifyRadio"))->click();
    auto* ob = ua->findChild<QComboBox*>(QStringLiteral("operatorBox"));
    ob->setCurrentIndex(ob->findText(QStringLiteral("charlie")));
    ua->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(secrets[5]);
    ua->findChild<QLineEdit*>(QStringLiteral("newPasswordBox"))->setText(secrets[4]);
    ua->findChild<QLineEdit*>(QStringLiteral("checkPasswordBox"))->setText(secrets[4]);
    ua->save();  // wrong old password
    ua->findChild<QLineEdit*>(QStringLiteral("passwordBox"))->setText(secrets[3]);
    ua->save();
    auto charlie = login::findOperator(program->table(store::kUserFile), QStringLiteral("charlie"));
    ASSERT_TRUE(charlie);
    EXPECT_TRUE(login::verifyPassword(secrets[4], charlie->passwordHash));
    for (int i = 0; i < app::MainWindow::kStatusParts; ++i) shown << main->statusText(i);
    ASSERT_FALSE(shown.filter(QStringLiteral("密码错误")).isEmpty());  // the boxes were seen

    const QString everything = shown.join(QLatin1Char('\n')) + g_log.join(QLatin1Char('\n'));
    for (const QString& s : secrets) EXPECT_FALSE(everything.contains(s)) << s.toStdString();
    EXPECT_FALSE(everything.contains(QStringLiteral("$argon2")));

    // On disk: only hashes, in the data folder and the per-user values alike.
    main->close();
    QStringList files = {run.registryFile()};
    QDirIterator it(run.dataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    for (const QString& f : files) {
        if (f.endsWith(QStringLiteral("superuser.ini"))) continue;  // the shipped default itself
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.toStdString();
        const QByteArray bytes = file.readAll();
        for (const QString& s : secrets)
            EXPECT_FALSE(bytes.contains(s.toUtf8())) << f.toStdString() << " " << s.toStdString();
    }
    const QString stored =
        program->registry()
            .read(platform::RegistryRoot::CurrentUser, QStringLiteral("softwar\\Dorvane\\密码"))
            .value();
    EXPECT_TRUE(login::looksLikeHash(stored));
}

}  // namespace
