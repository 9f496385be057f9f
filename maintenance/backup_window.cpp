#include "maintenance/backup_window.h"

#include "maintenance/backup.h"
#include "maintenance/banner_picture.h"
#include "maintenance/permission.h"
#include "maintenance/window_look.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "program/long_work.h"
#include "store/tables.h"
#include "ui_backup_window.h"

#include <QApplication>
#include <QCloseEvent>

namespace maintenance {

BackupWindow::BackupWindow(app::Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window),
      program_(program),
      regions_(program, store::kRegionFile),
      customers_(program, store::kCustomerFile),
      users_(program, store::kUserFile),
      ui_(std::make_unique<Ui::BackupWindow>()) {
    ui_->setupUi(this);
    move(50, 50);
    setPathLabelFont(ui_->透明标签2);
    ui_->透明标签1->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_->图片框1->setDirection(BannerPicture::Direction::IntoBackup);
    for (const app::TableUse* use : {&regions_, &customers_, &users_})
        app::runGuarded(program_, this, [use] { use->table(); });

    connect(ui_->按钮1, &QPushButton::clicked, this, &BackupWindow::chooseTarget);
    connect(ui_->按钮3, &QPushButton::clicked, this, app::guarded(program_, this, [this] { start(); }));
    connect(ui_->按钮2, &QPushButton::clicked, this, &QWidget::close);
}

BackupWindow::~BackupWindow() = default;

BackupWindow* BackupWindow::open(app::Program& program, app::StatusWriter& status, QWidget* parent) {
    if (!mayMaintainData(program, parent)) return nullptr;
    BackupWindow* window =
        parent ? parent->findChild<BackupWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!window) {
        window = new BackupWindow(program, parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    status.writeStatus(3, QStringLiteral("启动了数据备份项"));
    window->show();
    window->raise();
    return window;
}

void BackupWindow::chooseTarget() {
    const QString file =
        platform::saveFileDialog(QStringLiteral("请输入欲保存的文件名"), QStringLiteral("备份文件(*.wbak)"),
                                 QStringLiteral("wbak"), this);
    if (!file.isEmpty()) ui_->编辑框1->setText(file);
}

QString BackupWindow::successText(const QStringList& missing) {
    QString text = QStringLiteral("数据备份成功！");
    if (!missing.isEmpty())
        text += QStringLiteral("\n\n以下数据文件不在数据文件夹中，没有备份：\n") +
                missing.join(QStringLiteral("、"));
    return text;
}

void BackupWindow::start() {
    const QString target = ui_->编辑框1->text();
    if (target.isEmpty()) {
        platform::messageBox(
            QStringLiteral("备份目录不能为空，请点击［选择备份路径］选择备份数据存放的目录！"),
            platform::box::Stop, QStringLiteral("错误！"), this);
        return;
    }
    // Nothing closes or changes the tables while their files are read; throws
    // WorkRunning (told by the guard) when other long work runs.
    const app::LongWorkRun run(program_, this, QStringLiteral("数据备份"));
    busy_ = true;
    showProgress(ui_->超级进度条1, 0);
    BackupOptions options;
    options.progress = [this](int percent) { showProgress(ui_->超级进度条1, percent); };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BackupResult result = createBackup(program_.dataDir(), target, options);
    QApplication::restoreOverrideCursor();
    busy_ = false;
    if (result.ok) {
        showProgress(ui_->超级进度条1, 100);
        platform::messageBox(successText(result.missing), platform::box::Information,
                             QStringLiteral("恭喜！"), this);
    } else {
        showProgress(ui_->超级进度条1, 0);
        platform::messageBox(QStringLiteral("数据备份失败！请退出系统重试！"), platform::box::Stop,
                             QStringLiteral("错误！"), this);
    }
}

void BackupWindow::closeEvent(QCloseEvent* event) {
    // Not in the middle of a backup.
    if (busy_)
        event->ignore();
    else
        event->accept();
}

}  // namespace maintenance
