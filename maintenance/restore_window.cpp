#include "maintenance/restore_window.h"

#include "maintenance/banner_picture.h"
#include "maintenance/restore.h"
#include "maintenance/window_look.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "program/long_work.h"
#include "ui_restore_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>

namespace maintenance {

RestoreWindow::RestoreWindow(app::Program& program, QWidget* parent)
    : QDialog(parent), program_(program), ui_(std::make_unique<Ui::RestoreWindow>()) {
    ui_->setupUi(this);
    move(50, 50);
    setModal(true);
    setPathLabelFont(ui_->透明标签2);
    ui_->图片框1->setDirection(BannerPicture::Direction::OutOfBackup);
    // Nothing may hold a file that the restore replaces.
    program_.closeAllTables();

    connect(ui_->按钮1, &QPushButton::clicked, this, &RestoreWindow::chooseFile);
    connect(ui_->按钮2, &QPushButton::clicked, this, app::guarded(program_, this, [this] { start(); }));
    connect(ui_->按钮3, &QPushButton::clicked, this, &RestoreWindow::reject);
}

RestoreWindow::~RestoreWindow() = default;

void RestoreWindow::chooseFile() {
    const QString file = platform::openFileDialog(QStringLiteral("请选择欲打开的文件"),
                                                  QStringLiteral("备份文件(*.wbak)"), QString(), this);
    if (!file.isEmpty()) ui_->编辑框1->setText(file);
}

QString RestoreWindow::warningText() {
    return QStringLiteral(
        "数据恢复将恢复您上次备份的数据，如果您在上次备份之后输入了新数据，\n"
        "数据恢复后该数据将会丢失！用户名和密码也将恢复上次备份时的状态！\n"
        "\n"
        "确定要进行数据恢复吗？");
}

namespace {
QString safetyLine(const RestoreResult& r) {
    return r.safetyCopy.isEmpty()
               ? QString()
               : QStringLiteral("\n\n恢复前的数据已另存为：\n") + QDir::toNativeSeparators(r.safetyCopy) +
                     QLatin1Char('\n') + keptCopiesText(r.keptCopies, r.safetyLimits);
}
}  // namespace

QString RestoreWindow::successText(const RestoreResult& r) {
    QString text = QStringLiteral("数据恢复成功，请退出系统重新登录！") + safetyLine(r);
    if (!r.notInBackup.isEmpty())
        text += QStringLiteral("\n\n备份文件中没有以下文件，它们保持原样：\n") +
                r.notInBackup.join(QStringLiteral("、"));
    return text;
}

QString RestoreWindow::failureText(const RestoreResult& r) {
    // Normally the data folder is as it was, and that is all there is to
    // say; when it could not be put back, the program ends and its next
    // start finishes or undoes the restore.
    return r.dataChanged
               ? QStringLiteral("数据恢复没有完成，也没能撤销。程序将退出，下次启动时会先把它完成或撤销。")
               : QStringLiteral("数据恢复失败，请退出系统重试！");
}

void RestoreWindow::start() {
    if (platform::ask(warningText(), platform::box::ExclamationYesNo, QStringLiteral("警告！"), this) !=
        platform::Answer::Yes)
        return;
    const QString file = ui_->编辑框1->text();
    if (file.isEmpty()) {
        platform::messageBox(
            QStringLiteral("数据恢复目录不能为空，请点击［选择恢复路径］选择欲恢复的备份文件！"),
            platform::box::Stop, QStringLiteral("错误！"), this);
        return;
    }
    // Nothing else runs long work or changes a record while the files are
    // replaced; throws WorkRunning (told by the guard) when other work runs.
    const app::LongWorkRun run(program_, this, QStringLiteral("数据恢复"));
    busy_ = true;
    showProgress(ui_->超级进度条1, 0);
    RestoreOptions options;
    options.progress = [this](int percent) { showProgress(ui_->超级进度条1, percent); };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const RestoreResult result = restoreBackup(file, program_.dataDir(), options);
    QApplication::restoreOverrideCursor();
    busy_ = false;
    if (!result.settled.isEmpty())
        platform::messageBox(result.settled, platform::box::Information, QStringLiteral("提示"), this);
    if (!result.ok) {
        showProgress(ui_->超级进度条1, 0);
        platform::messageBox(failureText(result), platform::box::Stop, QStringLiteral("错误！"), this);
        if (result.dataChanged) {
            accept();
            program_.endProgram();
        }
        return;
    }
    showProgress(ui_->超级进度条1, 100);
    platform::messageBox(successText(result), platform::box::Information, QStringLiteral("恭喜！"), this);
    accept();
    program_.endProgram();
}

void RestoreWindow::reject() {
    if (!busy_) QDialog::reject();
}

void RestoreWindow::closeEvent(QCloseEvent* event) {
    if (busy_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

}  // namespace maintenance
