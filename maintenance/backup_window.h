#pragma once
// The backup window ("数据备份"): the data set saved into one backup file the
// operator names. Not modal: the main window stays usable. The customer,
// region and operator tables are held open while the window lives; the
// backup reads them under a read lock, so they need not be closed.

#include "program/program.h"

#include <QWidget>

#include <memory>

namespace Ui {
class BackupWindow;
}

namespace maintenance {

class BackupWindow : public QWidget {
    Q_OBJECT
public:
    explicit BackupWindow(app::Program& program, QWidget* parent = nullptr);
    ~BackupWindow() override;

    // Menu "&B.数据备份": an ordinary operator is refused; for an advanced one
    // the window opens (the one already open, when there is one) and status
    // part 3 tells "启动了数据备份项". The window deletes itself when closed.
    static BackupWindow* open(app::Program& program, app::StatusWriter& status, QWidget* parent);

    void chooseTarget();  // 按钮1 "选择备份路径"
    void start();         // 按钮3 "&B.备份开始"

    // The success box's text; the files missing from the data folder are named.
    static QString successText(const QStringList& missing);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    app::Program& program_;
    app::TableUse regions_;
    app::TableUse customers_;
    app::TableUse users_;
    std::unique_ptr<Ui::BackupWindow> ui_;
    bool busy_ = false;
};

}  // namespace maintenance
