#include "app/splash_window.h"

#include "ui_splash_window.h"

namespace app {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ui_(new Ui::SplashWindow) {
    ui_->setupUi(this);
    move(50, 50);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    ui_->welcomeLabel->setText(QStringLiteral("欢迎您使用档案管理软件"));
    ui_->noticeLabel->setText(noticeText());

    timer_.setInterval(1500);
    connect(&timer_, &QTimer::timeout, this, &SplashWindow::tick);
    timer_.start();
}

SplashWindow::~SplashWindow() = default;

QString SplashWindow::noticeText() { return QStringLiteral("正在启动，请稍候……"); }

void SplashWindow::tick() {
    timer_.stop();
    close();
    emit finished();
}

}  // namespace app
