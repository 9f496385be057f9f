#pragma once
// The way into the program: splash, then login, then the main window.

#include "app/main_window.h"
#include "program/program.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace login {
class LoginWindow;
}

namespace app {

class SplashWindow;

class StartUp : public QObject {
    Q_OBJECT
public:
    explicit StartUp(Program& program, QObject* parent = nullptr);
    ~StartUp() override;

    // Shows the splash window; the rest follows from the windows' own events.
    void start();

    SplashWindow* splash() const;
    login::LoginWindow* loginWindow() const;
    MainWindow* mainWindow() const { return main_.get(); }

signals:
    // The main window was made and shown.
    void mainWindowOpened(MainWindow* window);

private:
    void openLogin();
    void openMainWindow();

    Program& program_;
    QPointer<SplashWindow> splash_;
    QPointer<login::LoginWindow> login_;
    std::unique_ptr<MainWindow> main_;
};

}  // namespace app
