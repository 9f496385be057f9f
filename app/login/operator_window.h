#pragma once
// The change-operator window: another table operator takes over while the
// main window stays open. Three wrong passwords close it without a change.
// However it closes, it ends by announcing finished() (the main window then
// re-applies the operator level).

#include "program/program.h"

#include <QWidget>

#include <memory>

namespace Ui {
class OperatorWindow;
}

namespace login {

class OperatorWindow : public QWidget {
    Q_OBJECT
public:
    OperatorWindow(app::Program& program, app::StatusWriter& status, QWidget* parent = nullptr);
    ~OperatorWindow() override;

    // "&E.确认", or Enter in the password box.
    void confirm();
    int wrongPasswords() const { return wrongPasswords_; }

signals:
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wrongPassword();

    app::Program& program_;
    app::StatusWriter& status_;
    std::unique_ptr<Ui::OperatorWindow> ui_;
    std::unique_ptr<app::TableUse> users_;
    int wrongPasswords_ = 0;
    bool closed_ = false;
};

}  // namespace login
