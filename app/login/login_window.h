#pragma once
// The login window: the operator's name and password decide who works and at
// which level. Only a successful check leads on (loggedIn()); closing the
// window any other way ends the program.

#include "program/program.h"

#include <QDateTime>
#include <QWidget>

#include <memory>

namespace Ui {
class LoginWindow;
}

namespace login {

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(app::Program& program, const QDateTime& now = QDateTime::currentDateTime(),
                         QWidget* parent = nullptr);
    ~LoginWindow() override;

    // "&E.确定", or Enter in the password box.
    void check();

    static QString noticeText();

signals:
    // The check succeeded: CurrentOperator and OperatorLevel are set and the
    // window is closed.
    void loggedIn();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void succeed(app::OperatorLevel level);
    void wrongTablePassword();
    QString companyText() const;

    app::Program& program_;
    std::unique_ptr<Ui::LoginWindow> ui_;
    std::unique_ptr<app::TableUse> users_;
    bool succeeded_ = false;
};

}  // namespace login
