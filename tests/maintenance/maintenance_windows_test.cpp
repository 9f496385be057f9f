// The backup and restore windows, driven through their controls.
#include "maintenance/backup.h"
#include "maintenance/backup_window.h"
#include "maintenance/banner_picture.h"
#include "maintenance/file_tools.h"
#include "maintenance/restore.h"
#include "maintenance/restore_window.h"
#include "maintenance/safety_copy.h"
#include "program/long_work.h"
#include "tests/maintenance/window_fixture.h"

#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

namespace {

using testsupport::WindowTest;

struct StatusLog : app::StatusWriter {
    void writeStatus(int part, const QString& text) override { written.push_back({part, text}); }
    std::vector<std::pair<int, QString>> written;
};

// What the program looks like from a timer that fires while the work's
// progress lets events through: the work it names, and whether the tables
// could be closed under it.
struct DuringWork {
    explicit DuringWork(app::Program& program) {
        QTimer::singleShot(0, [this, &program] {
            fired = true;
            work = program.runningWork();
            try {
                program.closeAllTables();
            } catch (const app::WorkRunning&) {
                closeRefused = true;
            }
        });
    }
    bool fired = false;
    QString work;
    bool closeRefused = false;
};

QString refusedText(const QString& work) {
    return QStringLiteral("正在%1，这次操作没有进行。请等%1完成后再试。").arg(work);
}

class BackupWindowTest : public WindowTest {
protected:
    std::unique_ptr<maintenance::BackupWindow> open() {
        auto w = std::make_unique<maintenance::BackupWindow>(d.program);
        w->show();
        return w;
    }
    QString target() const { return d.path(QStringLiteral("backups/今天.wbak")); }
    void backUpTo(maintenance::BackupWindow& w, const QString& file) {
        child<QLineEdit>(&w, "编辑框1")->setText(file);
        click(&w, "按钮3");
    }
};

TEST_F(BackupWindowTest, DesignedWindow) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("数据备份"));
    EXPECT_EQ(w->size(), QSize(480, 322));
    const struct {
        const char* name;
        QRect geometry;
        const char* text;
    } controls[] = {
        {"透明标签2", {4, 178, 64, 24}, "备份路径："}, {"编辑框1", {71, 178, 305, 24}, ""},
        {"按钮1", {379, 178, 88, 24}, "选择备份路径"}, {"按钮3", {77, 252, 80, 26}, "&B.备份开始"},
        {"按钮2", {294, 251, 80, 26}, "&X.退出"},
    };
    for (const auto& c : controls) {
        QWidget* widget = child<QWidget>(w.get(), c.name);
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
        QString text;
        if (auto* b = qobject_cast<QPushButton*>(widget)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(widget)) text = l->text();
        if (auto* e = qobject_cast<QLineEdit*>(widget)) text = e->text();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_EQ(child<QWidget>(w.get(), "图片框1")->geometry(), QRect(-8, 0, 480, 168));
    EXPECT_EQ(child<QProgressBar>(w.get(), "超级进度条1")->geometry(), QRect(3, 213, 464, 32));
    EXPECT_EQ(child<QProgressBar>(w.get(), "超级进度条1")->maximum(), 100);
    EXPECT_EQ(child<QLabel>(w.get(), "透明标签2")->font().pixelSize(), 14);
    EXPECT_TRUE(child<QLabel>(w.get(), "透明标签2")->font().bold());
    // The window holds the three tables open.
    for (const char* f : {store::kRegionFile, store::kCustomerFile, store::kUserFile})
        EXPECT_TRUE(d.program.tableIsOpen(f)) << f;
    auto* picture = child<maintenance::BannerPicture>(w.get(), "图片框1");
    const int phase = picture->phase();
    picture->tick();
    EXPECT_NE(picture->phase(), phase);
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) {
        child<QLineEdit>(w.get(), "编辑框1")->setText(QStringLiteral("/home/办公室/备份/客户档案.wbak"));
        child<QProgressBar>(w.get(), "超级进度条1")->setValue(40);
        w->grab().save(QDir(dir).filePath(QStringLiteral("backup_window.png")));
    }
}

TEST_F(BackupWindowTest, AnEmptyPathIsRefused) {
    auto w = open();
    click(w.get(), "按钮3");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              QStringLiteral("备份目录不能为空，请点击［选择备份路径］选择备份数据存放的目录！"));
    EXPECT_EQ(boxes.boxes()[0].flags, 16);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("错误！"));
    EXPECT_TRUE(maintenance::stagingFoldersIn(d.run.dataDir()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(d.run.runDir() + QStringLiteral("/bak")));
    EXPECT_EQ(progress(w.get()), 0);
}

TEST_F(BackupWindowTest, ThePathIsChosenInTheSaveDialog) {
    auto w = open();
    dialogs.choose(target());
    click(w.get(), "按钮1");
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_TRUE(dialogs.dialogs()[0].save);
    EXPECT_EQ(dialogs.dialogs()[0].title, QStringLiteral("请输入欲保存的文件名"));
    EXPECT_EQ(dialogs.dialogs()[0].filter, QStringLiteral("备份文件(*.wbak)"));
    EXPECT_EQ(pathText(w.get()), target());
    dialogs.cancel();
    click(w.get(), "按钮1");
    EXPECT_EQ(pathText(w.get()), target());
}

TEST_F(BackupWindowTest, ABackupSucceedsWithTheTablesOpen) {
    auto w = open();
    backUpTo(*w, target());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("数据备份成功！"));
    EXPECT_EQ(boxes.boxes()[0].flags, 64);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("恭喜！"));
    EXPECT_EQ(progress(w.get()), 100);
    EXPECT_TRUE(maintenance::verifyBackup(target()).ok);
    EXPECT_EQ(maintenance::readThrough(target()).size(), 21);
    EXPECT_TRUE(maintenance::stagingFoldersIn(d.run.dataDir()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(d.run.runDir() + QStringLiteral("/bak")));
    // The tables still work.
    d.addCustomer(QStringLiteral("后来的"), QStringLiteral("科技园"));
    EXPECT_EQ(d.customerCount(), 3);
}

TEST_F(BackupWindowTest, WhileABackupRunsNothingClosesTheTables) {
    auto w = open();
    d.program.table(store::kCustomerFile);
    const DuringWork during(d.program);
    backUpTo(*w, target());
    ASSERT_TRUE(during.fired);
    EXPECT_EQ(during.work, QStringLiteral("数据备份"));
    EXPECT_TRUE(during.closeRefused);
    EXPECT_TRUE(d.program.tableIsOpen(store::kCustomerFile));
    EXPECT_TRUE(d.program.runningWork().isEmpty());  // over with the backup
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("数据备份成功！"));
}

TEST_F(BackupWindowTest, RefusedWhileOtherLongWorkRuns) {
    auto w = open();
    {
        const app::LongWork import(d.program, QStringLiteral("导入客户"));
        backUpTo(*w, target());
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, refusedText(QStringLiteral("导入客户")));
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_EQ(progress(w.get()), 0);
    EXPECT_TRUE(w->isVisible());
    // Afterwards it runs.
    boxes.clear();
    backUpTo(*w, target());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("数据备份成功！"));
}

TEST_F(BackupWindowTest, MissingFilesAreNamedInTheSuccessMessage) {
    QFile::remove(d.run.data(QStringLiteral("bcxx.edb")));
    QFile::remove(d.run.data(QStringLiteral("709.mid")));
    auto w = open();
    backUpTo(*w, target());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(
        boxes.boxes()[0].text,
        QStringLiteral("数据备份成功！\n\n以下数据文件不在数据文件夹中，没有备份：\nbcxx.edb、709.mid"));
    EXPECT_EQ(boxes.boxes()[0].flags, 64);
    EXPECT_EQ(maintenance::readThrough(target()).size(), 19);
}

TEST_F(BackupWindowTest, AFailedBackupSaysSoAndKeepsTheOlderOne) {
    auto w = open();
    backUpTo(*w, target());
    const QByteArray older = testsupport::readAll(target());
    boxes.clear();
    d.program.closeAllTables();
    testsupport::writeAll(d.run.data(QStringLiteral("qyb.edb")), "damaged");
    backUpTo(*w, target());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("数据备份失败！请退出系统重试！"));
    EXPECT_EQ(boxes.boxes()[0].flags, 16);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("错误！"));
    EXPECT_EQ(testsupport::readAll(target()), older);
    EXPECT_EQ(progress(w.get()), 0);
}

TEST_F(BackupWindowTest, OpenedFromTheMenuForAdvancedOperatorsOnly) {
    QWidget main;
    StatusLog status;
    d.program.setOperatorLevel(app::OperatorLevel::Ordinary);
    EXPECT_EQ(maintenance::BackupWindow::open(d.program, status, &main), nullptr);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("普通用户没有使用此功能的权限!"));
    EXPECT_EQ(boxes.boxes()[0].flags, 0);
    EXPECT_EQ(boxes.boxes()[0].title, QString());
    EXPECT_TRUE(status.written.empty());

    d.program.setOperatorLevel(app::OperatorLevel::Advanced);
    maintenance::BackupWindow* w = maintenance::BackupWindow::open(d.program, status, &main);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    ASSERT_EQ(status.written.size(), 1u);
    EXPECT_EQ(status.written[0], std::make_pair(3, QStringLiteral("启动了数据备份项")));
    EXPECT_EQ(maintenance::BackupWindow::open(d.program, status, &main), w);  // the one already open
    click(w, "按钮2");
    EXPECT_FALSE(w->isVisible());
}

class RestoreWindowTest : public WindowTest {
protected:
    RestoreWindowTest() {
        EXPECT_TRUE(maintenance::createBackup(d.run.dataDir(), backup()).ok);
        d.addCustomer(QStringLiteral("备份后的客户"), QStringLiteral("科技园"));
        d.program.table(store::kRegionFile);
    }
    QString backup() const { return d.path(QStringLiteral("backups/data.wbak")); }
    std::unique_ptr<maintenance::RestoreWindow> open() {
        auto w = std::make_unique<maintenance::RestoreWindow>(d.program);
        w->show();
        return w;
    }
    void restoreFrom(maintenance::RestoreWindow& w, const QString& file) {
        child<QLineEdit>(&w, "编辑框1")->setText(file);
        click(&w, "按钮2");
    }
};

TEST_F(RestoreWindowTest, DesignedWindowClosesEveryRecordFile) {
    ASSERT_TRUE(d.program.tableIsOpen(store::kCustomerFile));
    auto w = open();
    EXPECT_FALSE(d.program.tableIsOpen(store::kCustomerFile));
    EXPECT_FALSE(d.program.tableIsOpen(store::kRegionFile));
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("数据恢复窗口"));
    EXPECT_EQ(w->size(), QSize(480, 322));
    EXPECT_EQ(child<QWidget>(w.get(), "图片框1")->geometry(), QRect(0, 0, 472, 152));
    EXPECT_EQ(child<QLabel>(w.get(), "透明标签2")->geometry(), QRect(4, 167, 72, 32));
    EXPECT_EQ(child<QLabel>(w.get(), "透明标签2")->text(), QStringLiteral("恢复路径："));
    EXPECT_EQ(child<QLineEdit>(w.get(), "编辑框1")->geometry(), QRect(70, 171, 320, 24));
    EXPECT_EQ(child<QPushButton>(w.get(), "按钮1")->geometry(), QRect(392, 171, 80, 24));
    EXPECT_EQ(child<QPushButton>(w.get(), "按钮1")->text(), QStringLiteral("选择恢复路径"));
    EXPECT_EQ(child<QProgressBar>(w.get(), "超级进度条1")->geometry(), QRect(7, 210, 464, 32));
    EXPECT_EQ(child<QPushButton>(w.get(), "按钮2")->geometry(), QRect(76, 256, 72, 26));
    EXPECT_EQ(child<QPushButton>(w.get(), "按钮2")->text(), QStringLiteral("&B.开始恢复"));
    EXPECT_EQ(child<QPushButton>(w.get(), "按钮3")->geometry(), QRect(322, 256, 72, 26));
    EXPECT_EQ(child<QPushButton>(w.get(), "按钮3")->text(), QStringLiteral("&X.退出"));
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) {
        child<QLineEdit>(w.get(), "编辑框1")->setText(QStringLiteral("/home/办公室/备份/客户档案.wbak"));
        child<QProgressBar>(w.get(), "超级进度条1")->setValue(70);
        w->grab().save(QDir(dir).filePath(QStringLiteral("restore_window.png")));
    }
}

TEST_F(RestoreWindowTest, TheFileIsChosenInTheOpenDialog) {
    auto w = open();
    dialogs.choose(backup());
    click(w.get(), "按钮1");
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_FALSE(dialogs.dialogs()[0].save);
    EXPECT_EQ(dialogs.dialogs()[0].title, QStringLiteral("请选择欲打开的文件"));
    EXPECT_EQ(dialogs.dialogs()[0].filter, QStringLiteral("备份文件(*.wbak)"));
    EXPECT_EQ(pathText(w.get()), backup());
}

TEST_F(RestoreWindowTest, NoAtTheWarningChangesNothing) {
    auto w = open();
    const auto before = d.dataHashes();
    boxes.answer(1);
    restoreFrom(*w, backup());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              QStringLiteral("数据恢复将恢复您上次备份的数据，如果您在上次备份之后输入了新数据，\n"
                             "数据恢复后该数据将会丢失！用户名和密码也将恢复上次备份时的状态！\n\n"
                             "确定要进行数据恢复吗？"));
    EXPECT_EQ(boxes.boxes()[0].flags, 52);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("警告！"));
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(RestoreWindowTest, AnEmptyPathIsRefusedAfterTheWarning) {
    auto w = open();
    restoreFrom(*w, QString());
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].text,
              QStringLiteral("数据恢复目录不能为空，请点击［选择恢复路径］选择欲恢复的备份文件！"));
    EXPECT_EQ(boxes.boxes()[1].flags, 16);
    EXPECT_EQ(boxes.boxes()[1].title, QStringLiteral("错误！"));
}

TEST_F(RestoreWindowTest, ASuccessfulRestoreTellsWhereTheOldDataAreAndEndsTheProgram) {
    auto w = open();
    QSignalSpy accepted(w.get(), &QDialog::accepted);
    restoreFrom(*w, backup());
    ASSERT_EQ(boxes.boxes().size(), 2u);
    const QStringList copies = maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir()));
    ASSERT_EQ(copies.size(), 1);
    // With what the kept copies use, against the budget (2 GB unless the
    // settings file says otherwise).
    EXPECT_EQ(boxes.boxes()[1].text,
              QStringLiteral("数据恢复成功，请退出系统重新登录！\n\n恢复前的数据已另存为：\n") + copies[0] +
                  QStringLiteral("\n保留的 1 份安全副本共占 %1（上限 2 GB）")
                      .arg(maintenance::sizeText(testsupport::bytesIn(copies[0]))));
    EXPECT_EQ(boxes.boxes()[1].flags, 64);
    EXPECT_EQ(boxes.boxes()[1].title, QStringLiteral("恭喜！"));
    EXPECT_EQ(progress(w.get()), 100);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(d.program.endRequests(), 1);
    EXPECT_EQ(d.customerCount(), 2);
}

TEST_F(RestoreWindowTest, TheSafetyCopysFolderTypedAsThePathUndoesTheRestore) {
    d.program.closeAllTables();
    const auto before = d.dataSetHashes();
    {
        auto w = open();
        restoreFrom(*w, backup());
        ASSERT_EQ(boxes.boxes().size(), 2u);
    }
    EXPECT_EQ(d.customerCount(), 2);
    const QStringList copies = maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir()));
    ASSERT_EQ(copies.size(), 1);
    ASSERT_TRUE(QFileInfo(copies[0]).isDir());
    auto w = open();
    restoreFrom(*w, copies[0]);
    ASSERT_EQ(boxes.boxes().size(), 4u);
    EXPECT_TRUE(boxes.boxes()[3].text.startsWith(QStringLiteral("数据恢复成功")))
        << boxes.boxes()[3].text.toStdString();
    EXPECT_EQ(d.dataSetHashes(), before);
    EXPECT_EQ(d.customerCount(), 3);
}

TEST_F(RestoreWindowTest, WhileARestoreRunsItIsTheWorkNamed) {
    auto w = open();
    const DuringWork during(d.program);
    restoreFrom(*w, backup());
    ASSERT_TRUE(during.fired);
    EXPECT_EQ(during.work, QStringLiteral("数据恢复"));
    EXPECT_TRUE(during.closeRefused);
    EXPECT_TRUE(d.program.runningWork().isEmpty());
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_TRUE(boxes.boxes()[1].text.startsWith(QStringLiteral("数据恢复成功")));
    EXPECT_EQ(d.customerCount(), 2);
}

TEST_F(RestoreWindowTest, RefusedWhileOtherLongWorkRunsAndTheDataStay) {
    auto w = open();
    const auto before = d.dataHashes();
    {
        const app::LongWork import(d.program, QStringLiteral("导入客户"));
        restoreFrom(*w, backup());
    }
    ASSERT_EQ(boxes.boxes().size(), 2u);  // the warning, then the refusal
    EXPECT_EQ(boxes.boxes()[1].text, refusedText(QStringLiteral("导入客户")));
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_TRUE(maintenance::safetyCopies(maintenance::safetyFolderFor(d.run.dataDir())).isEmpty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(d.program.endRequests(), 0);
}

TEST_F(RestoreWindowTest, ADamagedBackupFailsAndTheWindowStays) {
    QByteArray bytes = testsupport::readAll(backup());
    bytes.chop(1);
    const QString bad = d.path(QStringLiteral("bad.wbak"));
    testsupport::writeAll(bad, bytes);
    auto w = open();
    const auto before = d.dataHashes();
    restoreFrom(*w, bad);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("数据恢复失败，请退出系统重试！"));
    EXPECT_EQ(boxes.boxes()[1].flags, 16);
    EXPECT_EQ(boxes.boxes()[1].title, QStringLiteral("错误！"));
    EXPECT_EQ(d.dataHashes(), before);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(d.program.endRequests(), 0);
    EXPECT_EQ(progress(w.get()), 0);
    // It can be tried again with a sound file.
    boxes.clear();
    restoreFrom(*w, backup());
    EXPECT_EQ(d.program.endRequests(), 1);
}

TEST_F(RestoreWindowTest, MissingFilesOfTheBackupAreNamed) {
    maintenance::RestoreResult r;
    r.safetyCopy = QStringLiteral("/x/safety/a.wbak");
    r.notInBackup = QStringList{QStringLiteral("bcxx.edb"), QStringLiteral("51.mid")};
    r.keptCopies = {2, qint64(3) << 20};
    r.safetyLimits.budgetBytes = qint64(100) << 20;
    EXPECT_EQ(maintenance::RestoreWindow::successText(r),
              QStringLiteral("数据恢复成功，请退出系统重新登录！\n\n恢复前的数据已另存为：\n/x/safety/a.wbak"
                             "\n保留的 2 份安全副本共占 3 MB（上限 100 MB）"
                             "\n\n备份文件中没有以下文件，它们保持原样：\nbcxx.edb、51.mid"));
    r.dataChanged = true;
    EXPECT_EQ(maintenance::RestoreWindow::failureText(r),
              QStringLiteral("数据恢复没有完成，也没能撤销。程序将退出，下次启动时会先把它完成或撤销。"));
}

TEST_F(RestoreWindowTest, ExitRejects) {
    auto w = open();
    QSignalSpy rejected(w.get(), &QDialog::rejected);
    click(w.get(), "按钮3");
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(d.program.endRequests(), 0);
}

}  // namespace
