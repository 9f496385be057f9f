#pragma once
// The about window ("关于"): the program's pictures, the disk totals and the
// operating system of this computer, a scrolling message, a link to the user
// manual and one to the project's page, and a button that starts the
// desktop's system monitor.
//
// The message scrolls every 10 ms from the start; giving the message panel
// the focus (a click on it) stops it, and moving the pointer over the
// window's own surface scrolls it again, every 50 ms. A left click on the
// window's own surface closes the window.

#include "utilities/help.h"
#include "utilities/system_info.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;

namespace Ui {
class AboutWindow;
}

namespace utilities {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    AboutWindow(const AboutFacts& facts, const AboutLinks& links, QWidget* parent = nullptr);
    ~AboutWindow() override;

    // The scroll timer (时钟1) and its tick: tests call the tick directly.
    QTimer& scrollTimer() { return scrollTimer_; }
    void scrollStep();
    QLabel* scrollLabel() const;

    void startSystemMonitor();  // 系统信息按钮

    // The text of the scrolling message.
    static QString scrollMessage();

signals:
    // The manual link was clicked: the opener shows 帮助.html.
    void helpRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillPictures();
    void projectLinkActivated(const QString& address);

    std::unique_ptr<Ui::AboutWindow> ui_;
    QTimer scrollTimer_;
};

}  // namespace utilities
