#include "app/start_up.h"

#include "app/login/login_window.h"
#include "app/splash_window.h"

namespace app {

StartUp::StartUp(Program& program, QObject* parent) : QObject(parent), program_(program) {}

StartUp::~StartUp() {
    delete splash_.data();
    delete login_.data();
}

SplashWindow* StartUp::splash() const { return splash_; }
login::LoginWindow* StartUp::loginWindow() const { return login_; }

void StartUp::start() {
    splash_ = new SplashWindow;
    connect(splash_, &SplashWindow::finished, this, &StartUp::openLogin);
    splash_->show();
}

void StartUp::openLogin() {
    if (splash_) splash_->deleteLater();
    login_ = new login::LoginWindow(program_);
    connect(login_, &login::LoginWindow::loggedIn, this, &StartUp::openMainWindow);
    login_->show();
}

void StartUp::openMainWindow() {
    if (login_) login_->deleteLater();
    main_ = std::make_unique<MainWindow>(program_);
    main_->show();
    emit mainWindowOpened(main_.get());
}

}  // namespace app
