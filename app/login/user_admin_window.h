#pragma once
// The user management window: adds operators, changes an operator's password
// and level, deletes operators. Add mode shows the short upper part of the
// window, modify mode the whole window with the new-password rows.
//
// Rights: any operator may add (an ordinary one only ordinary operators);
// only an advanced operator may delete or change another operator, and does
// so without the other's old password (a reset); an ordinary operator may
// change only their own password, with the old one. The SuperUser's own
// password (kept with the per-user values) is changed here by the SuperUser.

#include "program/program.h"

#include <QWidget>

#include <memory>

namespace Ui {
class UserAdminWindow;
}

namespace login {

class UserAdminWindow : public QWidget {
    Q_OBJECT
public:
    explicit UserAdminWindow(app::Program& program, QWidget* parent = nullptr);
    ~UserAdminWindow() override;

    // Shows the permission group for a nonzero level, hides it otherwise.
    void applyOperatorLevel(app::OperatorLevel level);

    // Handlers, public so tests can drive them like the controls do.
    void addModePicked();
    void modifyModePicked();
    void operatorPicked(int index);
    void ordinaryClicked();
    void advancedClicked();
    void save();
    void remove();

    int locatedRecord() const { return located_; }

    static QString noRightMessage();  // "普通用户没有使用此功能的权限!"

private:
    bool advancedChosen() const;
    void resetCheckBoxes();
    void addOperator();
    void modifyOperator();
    void refuse();
    void modifyFailed();
    void modifySuperUser(const QString& oldPassword, const QString& newPassword,
                         const QString& checkPassword);
    void modified();  // after a successful change: the boxes empty again
    // The modify mode's operator list: the SuperUser (in its own session)
    // and every operator of the table.
    void fillOperatorBox();
    bool superUserSession() const;
    bool superUserPicked() const;
    static constexpr int kSuperUserItem = 1;  // item data of the SuperUser's entry
    void setLowerButtonsTop(int top);

    app::Program& program_;
    std::unique_ptr<Ui::UserAdminWindow> ui_;
    std::unique_ptr<app::TableUse> users_;
    int located_ = 0;
};

}  // namespace login
