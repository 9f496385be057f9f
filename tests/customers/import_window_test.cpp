// The import window, driven as the operator does: the file dialog scripted,
// buttons clicked with QTest.
#include "customers/import/import_window.h"

#include "customers/import/xls_dates.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "tests/customers/crafted_sheets.h"
#include "tests/regions/region_data.h"
#include "tests/support/plain_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <map>

#include <gtest/gtest.h>

namespace c = store::customer;
using customers::import::ImportWindow;

namespace {

// The literals in this file are UTF-8 bytes; every expected string goes through this so
// comparisons are made between decoded QStrings.
QString u(const char* s) { return QString::fromUtf8(s); }

// Finds a widget by object name anywhere below w. A missing name is recorded as a test failure
// that names the object, and null is then returned.
template <typename T>
T* child(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

using testsupport::expectShownPlain;

// Each test starts from one region, 华北, and one customer, 北京甲公司. So customer counts start at 1,
// and the first imported row becomes record 2. `dialogs` is told beforehand what the next file
// dialog returns. `boxes` records each message box shown and answers it with the index last given
// to answer().
class ImportWindowTest : public ::testing::Test {
protected:
    ImportWindowTest() {
        d.addRegion(u("华北"), 1);
        d.addCustomer(u("北京甲公司"), u("华北"));
    }
    // Writes text as UTF-8 into the run directory and returns the path. The default name is
    // 客户.csv, so a second call with the default overwrites the same file.
    QString sheet(const QString& text, const QString& name = QStringLiteral("客户.csv")) {
        const QString path = d.run.runDir() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }
    // Scripts the next file dialog to return path, then presses the choose button. The window
    // reads and previews the file within that click, so the checks that follow see the finished
    // preview.
    void choose(ImportWindow& w, const QString& path) {
        dialogs.choose(path);
        QTest::mouseClick(child<QPushButton>(&w, "chooseButton"), Qt::LeftButton);
    }
    void click(ImportWindow& w, const char* name) {
        QTest::mouseClick(child<QAbstractButton>(&w, name), Qt::LeftButton);
    }
    QString label(ImportWindow& w, const char* name) { return child<QLabel>(&w, name)->text(); }
    // Closes all tables before reading, so the snapshot is taken while the program holds none
    // open. The result maps each data file name to its bytes; two snapshots are compared to show
    // that nothing was written.
    std::map<QString, QByteArray> dataFiles() {
        d.program.closeAllTables();
        std::map<QString, QByteArray> out;
        for (const QString& name : QDir(d.run.dataDir()).entryList(QDir::Files)) {
            QFile f(d.run.data(name));
            if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
        }
        return out;
    }

    testsupport::RegionData d;
    platform::ScriptedFileDialogs dialogs;
    platform::ScriptedMessageBoxes boxes;
};

TEST_F(ImportWindowTest, ChoosePreviewAndImport) {
    ImportWindow w(d.program);
    w.show();
    QSignalSpy imported(&w, &ImportWindow::customersImported);
    EXPECT_FALSE(child<QPushButton>(&w, "importButton")->isEnabled());
    choose(w, sheet(u("客户名称,联系电话,备注,所属地区\r\n天津丙公司,022-1,\"两\r\n行\",华北\r\n上海丁公司,"
                      "021-2,,华北\r\n")));
    // Exactly one dialog opened, and it was an open dialog, not a save dialog.
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_FALSE(dialogs.dialogs()[0].save);
    EXPECT_EQ(child<QLineEdit>(&w, "fileEdit")->text(), d.run.runDir() + u("/客户.csv"));
    auto* preview = child<QTableWidget>(&w, "previewTable");
    EXPECT_EQ(preview->columnCount(), 4);
    // Row 0 of the preview carries the column boxes, so the two records sit in rows 1 and 2.
    EXPECT_EQ(preview->rowCount(), 3);  // the boxes and two records
    EXPECT_EQ(preview->horizontalHeaderItem(0)->text(), u("客户名称"));
    EXPECT_EQ(preview->item(1, 0)->text(), u("天津丙公司"));
    EXPECT_EQ(preview->item(1, 2)->text(), u("两 行"));
    // The header names match field names, so each box preselects its field and the header box
    // comes up ticked.
    EXPECT_EQ(w.fieldBox(0)->currentText(), u("客户名称"));
    EXPECT_EQ(w.fieldBox(1)->currentText(), u("联系电话"));
    EXPECT_EQ(w.fieldBox(3)->currentText(), u("所属地区"));
    EXPECT_TRUE(child<QCheckBox>(&w, "headerBox")->isChecked());
    EXPECT_EQ(label(w, "sheetInfo"), u("共 2 行：0 行与已有客户或前面的行重复，0 行不能导入"));

    click(w, "importButton");
    EXPECT_EQ(imported.count(), 1);
    EXPECT_EQ(label(w, "summaryLabel"), u("新增 2 个客户，更新 0 个，跳过 0 个，拒绝 0 行。"));
    EXPECT_EQ(child<QProgressBar>(&w, "progressBar")->value(),
              child<QProgressBar>(&w, "progressBar")->maximum());
    EXPECT_FALSE(child<QPushButton>(&w, "importButton")->isEnabled());
    // One seeded customer plus the two imported ones makes 3; record 2 is 天津丙公司, the first data
    // row.
    EXPECT_EQ(d.customerCount(), 3);
    EXPECT_EQ(d.field(store::kCustomerFile, 2, c::Remarks).toString(), u("两\r\n行"));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ImportWindowTest, AFileImportedBeforeIsImportedAgainOnlyWhenTheOperatorSaysSo) {
    ImportWindow w(d.program);
    w.show();
    const QString file = sheet(u("客户名称,所属地区\r\n天津丙公司,华北\r\n"));
    choose(w, file);
    click(w, "importButton");
    ASSERT_EQ(d.customerCount(), 2);
    EXPECT_TRUE(boxes.boxes().empty());

    // The same file again: asked first, and 否 writes nothing.
    choose(w, file);
    click(w, "addRadio");
    // Answer 1 picks the second button, 否: the count stays at 2 and no summary is shown.
    boxes.answer(1);
    click(w, "importButton");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(u("这个文件（客户.csv）已经在")))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes()[0].text.contains(u("新增 1 个客户"))) << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes()[0].text.endsWith(u("还要再导入一次吗？")));
    EXPECT_EQ(d.customerCount(), 2);
    EXPECT_TRUE(label(w, "summaryLabel").isEmpty());

    // 是 imports it once more.
    boxes.clear();
    // The list was cleared, so size 1 below means one new question. Answer 0 (是) adds the row
    // again under addRadio, and the count reaches 3.
    boxes.answer(0);
    click(w, "importButton");
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(d.customerCount(), 3);
    EXPECT_EQ(label(w, "summaryLabel"), u("新增 1 个客户，更新 0 个，跳过 0 个，拒绝 0 行。"));
}

// Markup in both the region and the customer name must come out as literal text. The name equals
// an existing customer's, so the row becomes a duplicate once its region exists.
TEST_F(ImportWindowTest, NamesFromTheFileAreShownAsTheyAre) {
    const QString region = u("<font size=7 color=red>华中</font>");
    const QString name = u("<font size=7 color=red>北京甲公司</font>");
    d.addCustomer(name, u("华北"));
    ImportWindow w(d.program);
    w.show();
    choose(w, sheet(u("客户名称,地区\r\n%1,%2\r\n").arg(name, region)));
    auto* regions = child<QLabel>(&w, "newRegionsLabel");
    expectShownPlain(regions, u("地区表里没有：") + region);
    // Tooltips take markup: the text is escaped and reads back as it is.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(regions->toolTip()).toPlainText(), regions->text());
    const QAbstractItemModel* duplicates = child<QTableView>(&w, "duplicateTable")->model();
    // The row names a region the table lacks: it is refused, and so not a
    // duplicate to decide on, unless the new regions are made.
    EXPECT_EQ(duplicates->rowCount(), 0);
    // Ticking the box recomputes the plan in place: the same model now holds the duplicate row.
    child<QCheckBox>(&w, "createRegionsBox")->setChecked(true);
    ASSERT_EQ(duplicates->rowCount(), 1);
    for (int column : {1, 2})
        EXPECT_EQ(
            QTextDocumentFragment::fromHtml(duplicates->index(0, column).data(Qt::ToolTipRole).toString())
                .toPlainText(),
            name);
}

// The window is never shown here; a cancelled dialog leaves the path empty and import disabled.
TEST_F(ImportWindowTest, CancelledFileDialogChangesNothing) {
    ImportWindow w(d.program);
    dialogs.cancel();
    click(w, "chooseButton");
    EXPECT_TRUE(child<QLineEdit>(&w, "fileEdit")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>(&w, "importButton")->isEnabled());
}

TEST_F(ImportWindowTest, UnreadableFileIsTold) {
    ImportWindow w(d.program);
    // The quote opened before 甲 is never closed. One Stop box titled 导入客户 names the quote (引号),
    // and import stays disabled.
    choose(w, sheet(u("客户名称,地区\r\n\"甲,华北\r\n")));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Stop);
    EXPECT_EQ(boxes.boxes()[0].title, u("导入客户"));
    EXPECT_TRUE(boxes.boxes()[0].text.contains(u("引号"))) << boxes.boxes()[0].text.toStdString();
    EXPECT_FALSE(child<QPushButton>(&w, "importButton")->isEnabled());
}

// A header a million columns wide once made a million boxes: the file is
// refused with the limit it passes, and the file shown before stays.
TEST_F(ImportWindowTest, AFileWiderThanTheImportReadsIsToldAndTheWindowStays) {
    ImportWindow w(d.program);
    choose(w, sheet(u("客户名称,地区\r\n甲,华北\r\n")));
    ASSERT_TRUE(boxes.boxes().empty());
    auto* preview = child<QTableWidget>(&w, "previewTable");
    ASSERT_EQ(preview->columnCount(), 2);
    // The header has 1,000,001 commas, so 备注 lands in column 1,000,002, which is the number the
    // message must give against the 256-column limit.
    choose(w, sheet(u("客户名称,地区") + QString(1000000, u',') + u("备注\r\n乙,华北\r\n"),
                    QStringLiteral("wide.csv")));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Stop);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(u("第1行第1000002列有内容，导入最多读 256 列的表格。")))
        << boxes.boxes()[0].text.toStdString();
    // The earlier two-column preview, path and enabled import button all survive the refused file.
    EXPECT_EQ(preview->columnCount(), 2);
    EXPECT_EQ(child<QLineEdit>(&w, "fileEdit")->text(), d.run.runDir() + u("/客户.csv"));
    EXPECT_TRUE(child<QPushButton>(&w, "importButton")->isEnabled());
}

// Choosing an .xls that keeps the library busy for a minute (dates of the
// last year, millions of steps each).
class ImportWindowReadTest : public ImportWindowTest {
protected:
    // Chooses the slow file; `during` runs once while it is read, as soon as
    // the cancel button takes a click. Whether it ran.
    bool chooseSlowFile(ImportWindow& w, const std::function<void()>& during) {
        // Returns false at once if the slow file cannot be written.
        const QString slow = d.run.runDir() + QStringLiteral("/slow.xls");
        if (!testsupport::writeBytes(slow, testsupport::datesXls(25000, customers::import::kLastDay1900)))
            return false;
        auto* cancel = child<QPushButton>(&w, "cancelButton");
        bool ran = false;
        // The cancel button is enabled only while a read runs. The timer therefore sees it enabled
        // only inside choose(), whose click keeps the event loop turning during the read. `ran` is
        // set before during() runs, so later ticks skip it. A false result means no tick caught
        // the read.
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, &w, [&] {
            if (ran || !cancel->isEnabled()) return;
            ran = true;
            during();
        });
        look.start();
        choose(w, slow);
        return ran;
    }
};

// The file is read off the window's thread: the window goes on taking events,
// the other windows none (long work runs), and 取消导入 stops the read at
// once. The file shown before stays, with its plan.
TEST_F(ImportWindowReadTest, CancelStopsTheReadAndTheFileShownBeforeStays) {
    ImportWindow w(d.program);
    w.show();
    const QString quick = sheet(u("客户名称,地区\r\n甲,华北\r\n"));
    choose(w, quick);
    QString running;
    const bool ran = chooseSlowFile(w, [&] {
        // While the read runs, the program reports the running work as 导入客户.
        running = d.program.runningWork();
        EXPECT_FALSE(child<QPushButton>(&w, "chooseButton")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(&w, "importButton")->isEnabled());
        QTest::mouseClick(child<QPushButton>(&w, "cancelButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(running, u("导入客户"));
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_TRUE(label(w, "summaryLabel").startsWith(u("已取消读取")))
        << label(w, "summaryLabel").toStdString();
    // After the cancel, the quick file's path and preview (甲 in row 1) are still shown.
    EXPECT_EQ(child<QLineEdit>(&w, "fileEdit")->text(), quick);
    EXPECT_EQ(child<QTableWidget>(&w, "previewTable")->item(1, 0)->text(), u("甲"));
    EXPECT_TRUE(d.program.runningWork().isEmpty());
    EXPECT_FALSE(child<QPushButton>(&w, "cancelButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&w, "chooseButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&w, "importButton")->isEnabled());
}

// Closing the window while a file is read stops the read; the window stays
// until it is closed again.
TEST_F(ImportWindowReadTest, ClosingWhileAFileIsReadStopsTheRead) {
    ImportWindow w(d.program);
    w.show();
    bool closed = true;
    // The close is refused while reading: close() returns false and stops the read. No file was
    // shown before, so the path stays empty. The second close, with nothing running, succeeds.
    EXPECT_TRUE(chooseSlowFile(w, [&] { closed = w.close(); }));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(child<QLineEdit>(&w, "fileEdit")->text().isEmpty());
    EXPECT_TRUE(w.close());
}

TEST_F(ImportWindowTest, ColumnBoxesChangeTheMapping) {
    ImportWindow w(d.program);
    // 名字 matches no field name, so box 0 stays on index 0 (no field). The sheet info says that no
    // column fills 客户名称, and import is disabled.
    choose(w, sheet(u("名字,地区\r\n甲,华北\r\n")));
    // 名字 names no field: nothing fills the name.
    EXPECT_EQ(w.fieldBox(0)->currentIndex(), 0);
    EXPECT_EQ(label(w, "sheetInfo"), u("没有哪一列对应“客户名称”，无法导入。"));
    EXPECT_FALSE(child<QPushButton>(&w, "importButton")->isEnabled());
    // Field values index the boxes directly: selecting c::Name maps column 0 to the name and
    // enables import.
    w.fieldBox(0)->setCurrentIndex(c::Name);
    EXPECT_TRUE(child<QPushButton>(&w, "importButton")->isEnabled());
    click(w, "importButton");
    EXPECT_EQ(d.customerCount(), 2);
    EXPECT_EQ(d.field(store::kCustomerFile, 2, c::Name).toString(), u("甲"));
}

TEST_F(ImportWindowTest, HeaderlessFile) {
    ImportWindow w(d.program);
    // The first line matches no field name, so it is taken as data and the header box is unticked.
    // The boxes then follow the field order: column 1 holds the address and column 11 the region.
    choose(w, sheet(u("天津丙公司,天津路,,,,,,,,,,华北\r\n")));
    EXPECT_FALSE(child<QCheckBox>(&w, "headerBox")->isChecked());
    EXPECT_EQ(w.fieldBox(11)->currentText(), u("所属地区"));
    click(w, "importButton");
    EXPECT_EQ(d.customerCount(), 2);
    EXPECT_EQ(d.field(store::kCustomerFile, 2, c::Address).toString(), u("天津路"));
}

TEST_F(ImportWindowTest, DuplicatesForAllAndPerRow) {
    d.addCustomer(u("上海乙公司"), u("华北"));
    ImportWindow w(d.program);
    // "北京 甲公司" still matches the existing 北京甲公司 by name despite its space; 上海乙公司 matches exactly.
    choose(w, sheet(u("客户名称,客户地址,地区\r\n北京 甲公司,新甲路,华北\r\n上海乙公司,新乙路,华北\r\n")));
    const QAbstractItemModel* dups = child<QTableView>(&w, "duplicateTable")->model();
    ASSERT_EQ(dups->rowCount(), 2);
    const auto cell = [&](int row, int column) { return dups->index(row, column).data().toString(); };
    // Column 0 gives 2 for the first data row, the file's second line. Column 2 gives the matched
    // existing name, column 3 the reason, and column 4 the choice, which by default follows the
    // radio buttons.
    EXPECT_EQ(cell(0, 0), u("2"));
    EXPECT_EQ(cell(0, 2), u("北京甲公司"));
    EXPECT_EQ(cell(0, 3), u("客户名称相同"));
    EXPECT_EQ(cell(1, 4), u("按上面的选择"));
    click(w, "updateRadio");
    QComboBox* choice = w.duplicateChoiceBox(1);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->count(), 4);
    // updateRadio makes 更新 the default; the second row is overridden to 跳过. No sixth duplicate row
    // exists, so box 5 is null.
    choice->setCurrentIndex(1);  // 跳过 for the second row
    EXPECT_EQ(cell(1, 4), u("跳过"));
    EXPECT_EQ(w.duplicateChoiceBox(5), nullptr);
    click(w, "importButton");
    EXPECT_EQ(label(w, "summaryLabel"), u("新增 0 个客户，更新 1 个，跳过 1 个，拒绝 0 行。"));
    // Record 1 takes the file's address. Record 2, which was skipped, keeps the address
    // addCustomer gave it.
    EXPECT_EQ(d.field(store::kCustomerFile, 1, c::Address).toString(), u("新甲路"));
    EXPECT_EQ(d.field(store::kCustomerFile, 2, c::Address).toString(), u("上海乙公司路1号"));
}

TEST_F(ImportWindowTest, NewRegionsOnlyWhenTicked) {
    ImportWindow w(d.program);
    const QString file = sheet(u("客户名称,地区\r\n甲,西南\r\n乙,华北\r\n"));
    choose(w, file);
    EXPECT_EQ(label(w, "newRegionsLabel"), u("地区表里没有：西南"));
    auto* create = child<QCheckBox>(&w, "createRegionsBox");
    EXPECT_TRUE(create->isEnabled());
    EXPECT_FALSE(create->isChecked());
    // The preview counts the row the import will refuse, and marks it with why.
    EXPECT_EQ(label(w, "sheetInfo"), u("共 2 行：0 行与已有客户或前面的行重复，1 行不能导入"));
    auto* preview = child<QTableWidget>(&w, "previewTable");
    const auto reasonOf = [&](int row) {
        return QTextDocumentFragment::fromHtml(preview->verticalHeaderItem(row)->toolTip()).toPlainText();
    };
    EXPECT_EQ(reasonOf(1), u("不能导入：所属地区“西南”不存在"));
    EXPECT_EQ(reasonOf(2), QString());
    create->setChecked(true);
    EXPECT_EQ(label(w, "sheetInfo"), u("共 2 行：0 行与已有客户或前面的行重复，0 行不能导入"));
    EXPECT_EQ(reasonOf(1), QString());
    create->setChecked(false);
    // Imported unticked: 乙 is added, 甲 is refused, and no region is made.
    click(w, "importButton");
    EXPECT_EQ(label(w, "summaryLabel"),
              u("新增 1 个客户，更新 0 个，跳过 0 个，拒绝 1 行。没有导入的行可以保存下来，改好后再导入。"));
    EXPECT_EQ(d.regionCount(), 1);

    // The rows left out, saved for correcting.
    auto* save = child<QPushButton>(&w, "saveRejectedButton");
    ASSERT_TRUE(save->isEnabled());
    const QString rejected = d.run.runDir() + u("/没导入.csv");
    dialogs.choose(rejected);
    click(w, "saveRejectedButton");
    EXPECT_TRUE(dialogs.dialogs().back().save);
    QFile f(rejected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The rejected file starts with three fixed bytes, then the original columns plus 拒绝原因,
    // holding each refused row with its reason.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") +
                               u("客户名称,地区,拒绝原因\r\n甲,西南,所属地区“西南”不存在\r\n").toUtf8());

    // Again with the box ticked.
    choose(w, sheet(u("客户名称,地区\r\n甲,西南\r\n")));
    click(w, "createRegionsBox");
    click(w, "importButton");
    EXPECT_EQ(label(w, "summaryLabel"),
              u("新增 1 个客户，更新 0 个，跳过 0 个，拒绝 0 行；新建一级地区 1 个。"));
    EXPECT_EQ(d.regionCount(), 2);
}

TEST_F(ImportWindowTest, CancelDuringTheImportChangesNoFile) {
    QString csv = u("客户名称,地区\r\n");
    for (int i = 0; i < 3000; ++i) csv += u("客户%1,新地区\r\n").arg(i);
    ImportWindow w(d.program);
    w.show();
    choose(w, sheet(csv));
    click(w, "createRegionsBox");
    const auto before = dataFiles();
    QSignalSpy imported(&w, &ImportWindow::customersImported);
    auto* cancel = child<QPushButton>(&w, "cancelButton");
    EXPECT_FALSE(cancel->isEnabled());
    bool clicked = false;
    // The operator presses 取消导入 while the progress bar moves.
    QObject::connect(child<QProgressBar>(&w, "progressBar"), &QProgressBar::valueChanged, &w, [&](int v) {
        if (v > 0 && !clicked && cancel->isEnabled()) {
            clicked = true;
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    click(w, "importButton");
    EXPECT_TRUE(clicked);
    EXPECT_EQ(imported.count(), 0);
    EXPECT_EQ(label(w, "summaryLabel"), u("导入已取消，没有写入任何内容。"));
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&w, "importButton")->isEnabled());
    // No signal was sent, and every data file is byte-equal to the snapshot, including the region
    // table despite the ticked box.
    EXPECT_EQ(dataFiles(), before);
}

TEST_F(ImportWindowTest, ClosingDuringTheImportCancelsIt) {
    QString csv = u("客户名称,地区\r\n");
    for (int i = 0; i < 3000; ++i) csv += u("客户%1,华北\r\n").arg(i);
    ImportWindow w(d.program);
    w.show();
    choose(w, sheet(csv));
    const auto before = dataFiles();
    bool closed = true;
    QObject::connect(child<QProgressBar>(&w, "progressBar"), &QProgressBar::valueChanged, &w, [&](int v) {
        if (v > 0 && closed) closed = w.close();
    });
    click(w, "importButton");
    EXPECT_FALSE(closed);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(label(w, "summaryLabel"), u("导入已取消，没有写入任何内容。"));
    EXPECT_EQ(dataFiles(), before);
    EXPECT_TRUE(w.close());
}

TEST_F(ImportWindowTest, FailedImportIsToldOnceAndChangesNoFile) {
    ImportWindow w(d.program);
    // With updateRadio, 北京甲公司 becomes an update and 新客户 an addition, so both kinds of write are
    // attempted.
    choose(w, sheet(u("客户名称,地址,地区\r\n北京甲公司,新,华北\r\n新客户,新,华北\r\n")));
    click(w, "updateRadio");
    d.program.closeAllTables();
    {
        // Another program damages the region table under the window.
        QFile f(d.run.data(store::kRegionFile));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Opened for ReadWrite without truncating: 200 bytes overwrite the start of the region
        // table, and the rest stays.
        f.write(QByteArray(200, '\x5a'));
    }
    std::map<QString, QByteArray> before;
    for (const QString& name : QDir(d.run.dataDir()).entryList(QDir::Files)) {
        QFile f(d.run.data(name));
        if (f.open(QIODevice::ReadOnly)) before[name] = f.readAll();
    }
    click(w, "importButton");
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(child<QPushButton>(&w, "importButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&w, "closeButton")->isEnabled());
    // One box reports the failure, the buttons come back, and no data file differs from the
    // damaged state.
    EXPECT_EQ(dataFiles(), before);
}

TEST_F(ImportWindowTest, Picture) {
    d.addCustomer(u("上海乙公司"), u("华北"));
    ImportWindow w(d.program);
    w.show();
    // Two rows match existing customers, one names the missing region 华南, and one has no name, so
    // each part of the window has content.
    choose(w, sheet(u("客户名称,客户地址,联系人,联系电话,手机,所属地区,备注\r\n"
                      "北京甲公司,北京路1号,张三,010-1,139,华北,老客户\r\n"
                      "上海乙公司,上海路,李四,021-2,138,华北,\r\n"
                      "广州丙公司,广州路,王五,020-3,137,华南,新客户\r\n"
                      ",无名路,,,,华北,\r\n")));
    EXPECT_EQ(child<QTableView>(&w, "duplicateTable")->model()->rowCount(), 2);
    const QPixmap picture = w.grab();
    // The grab size is fixed. The image is saved only when the environment variable names a
    // directory.
    EXPECT_EQ(picture.size(), QSize(720, 616));
    const QString dir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!dir.isEmpty()) EXPECT_TRUE(picture.save(dir + QStringLiteral("/import_window.png")));
}

}  // namespace
