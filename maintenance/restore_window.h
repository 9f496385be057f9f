#pragma once
// The restore window ("数据恢复窗口"), modal: the data set replaced from a
// backup file, all or nothing, after a safety copy of the data as it is.
// Every record file is closed while the window is open. After a successful
// restore the program ends (the next start works on the restored data,
// operators and passwords included); leaving the window with "&X.退出" or
// its close box rejects it, and whoever opened it carries on.

#include "program/program.h"

#include <QDialog>

#include <memory>

namespace Ui {
class RestoreWindow;
}

namespace maintenance {

struct RestoreResult;

class RestoreWindow : public QDialog {
    Q_OBJECT
public:
    explicit RestoreWindow(app::Program& program, QWidget* parent = nullptr);
    ~RestoreWindow() override;

    void chooseFile();  // 按钮1 "选择恢复路径"
    void start();       // 按钮2 "&B.开始恢复"

    static QString warningText();
    static QString successText(const RestoreResult& result);
    static QString failureText(const RestoreResult& result);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    app::Program& program_;
    std::unique_ptr<Ui::RestoreWindow> ui_;
    bool busy_ = false;
};

}  // namespace maintenance
