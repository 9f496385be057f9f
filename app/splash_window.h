#pragma once
// The splash window: shown for 1500 ms at start, then hands over to the login.

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class SplashWindow;
}

namespace app {

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);
    ~SplashWindow() override;

    QTimer& timer() { return timer_; }
    // The timer's tick: the splash has been shown long enough.
    void tick();

    static QString noticeText();

signals:
    void finished();

private:
    std::unique_ptr<Ui::SplashWindow> ui_;
    QTimer timer_;
};

}  // namespace app
