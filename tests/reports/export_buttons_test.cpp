// The browse page's two export buttons: the dialog, the name, the file and
// the message of each outcome.
#include "customers/import/sheet.h"
#include "platform/core/encoding.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "reports/browse_page.h"
#include "reports/export_action.h"
#include "reports/report_grid.h"
#include "store/tables.h"
#include "tests/regions/region_data.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace reports;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A workbook's first sheet, row by row, through the import's own reader.
std::vector<QStringList> readWorkbookRows(const QString& path) {
    std::vector<QStringList> rows;
    for (const customers::import::SheetRow& r : customers::import::readXlsx(path).rows)
        rows.push_back(r.cells.toList());
    return rows;
}

struct ExportCase {
    const char* name;
    const char* button;
    bool saveColumns;     // 保存设置 (fields 1 and 3) before the export
    const char* chosen;   // the name chosen in the dialog; null: cancelled
    const char* written;  // the file expected, relative to the folder; null: none
    const char* message;  // null: no message
    const char* title;
    int columns;  // cells of the name row
};

class ExportButtons : public ::testing::TestWithParam<ExportCase> {
protected:
    ExportButtons() {
        for (int i = 1; i <= 3; ++i)
            data.addCustomer(QStringLiteral("客户%1<&>").arg(i), QStringLiteral("西湖区"),
                             QStringLiteral("kh%1").arg(i));
        page.show();
        page.enter();
    }
    void click(const char* name) {
        QTest::mouseClick(page.findChild<QPushButton*>(QString::fromUtf8(name)), Qt::LeftButton);
    }

    testsupport::RegionData data;
    app::TableUse customerUse{data.program, store::kCustomerFile};
    BrowsePage page{data.program};
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs dialogs;
    QTemporaryDir out;
};

TEST_P(ExportButtons, WriteAndTell) {
    const ExportCase& c = GetParam();
    if (c.saveColumns || std::string(c.button) == "超级按钮10") click("超级按钮4");
    if (c.saveColumns) {
        page.columnBox(1)->setChecked(true);
        page.columnBox(3)->setChecked(true);
        click("超级按钮6");
    }
    if (c.chosen)
        dialogs.choose(QString::fromUtf8(c.chosen).replace(QStringLiteral("$OUT"), out.path()));
    else
        dialogs.cancel();
    boxes.clear();
    click(c.button);

    ASSERT_EQ(dialogs.dialogs().size(), 1u) << c.name;
    EXPECT_TRUE(dialogs.dialogs()[0].save);
    EXPECT_EQ(dialogs.dialogs()[0].title, QStringLiteral("请输入欲保存的文件名"));
    EXPECT_EQ(dialogs.dialogs()[0].filter, QStringLiteral("Microsoft Excel(*.xls)|Excel 工作簿(*.xlsx)"));
    if (c.message) {
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.name;
        EXPECT_EQ(boxes.boxes()[0].text, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(boxes.boxes()[0].title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(boxes.boxes()[0].flags, 0) << c.name;
    } else {
        EXPECT_TRUE(boxes.boxes().empty()) << c.name;
    }
    const QStringList files = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    if (!c.written) {
        EXPECT_TRUE(files.isEmpty()) << c.name << ": " << files.join(QLatin1Char(' ')).toStdString();
        return;
    }
    EXPECT_EQ(files, QStringList{QString::fromUtf8(c.written)}) << c.name;
    if (isWorkbookName(QString::fromUtf8(c.written))) {
        // A real workbook: a zip holding the sheet, read back cell by cell.
        const QString book = out.filePath(QString::fromUtf8(c.written));
        EXPECT_TRUE(readAll(book).startsWith("PK\x03\x04")) << c.name;
        const std::vector<QStringList> rows = readWorkbookRows(book);
        ASSERT_EQ(rows.size(), 4u) << c.name;
        EXPECT_EQ(rows[0].size(), c.columns) << c.name;
        EXPECT_EQ(rows[2][0], QStringLiteral("客户2<&>")) << c.name;
        return;
    }
    const QByteArray sheet = readAll(out.filePath(QString::fromUtf8(c.written)));
    EXPECT_EQ(sheet.count("<tr "), 4) << c.name;
    const QByteArray nameRow =
        sheet.mid(sheet.indexOf("<tr "), sheet.indexOf("</tr>") - sheet.indexOf("<tr "));
    EXPECT_EQ(nameRow.count("<td "), c.columns) << c.name;
    EXPECT_TRUE(sheet.contains(platform::toGbk(QStringLiteral("客户2&lt;&amp;&gt;")))) << c.name;
    // The grid still shows what it showed.
    EXPECT_EQ(page.grid()->model()->rowCount(), 3) << c.name;
    EXPECT_EQ(page.grid()->model()->index(1, 0).data().toString(), QStringLiteral("客户2<&>")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportButtons,
    ::testing::Values(ExportCase{"customers", "超级按钮9", false, "$OUT/客户", "客户.xls", "另存Excel成功！",
                                 "成功提示", 16},
                      ExportCase{"a name ending in .xls", "超级按钮9", false, "$OUT/客户.XLS", "客户.XLS",
                                 "另存Excel成功！", "成功提示", 16},
                      ExportCase{"another extension", "超级按钮9", false, "$OUT/客户.txt", "客户.txt.xls",
                                 "另存Excel成功！", "成功提示", 16},
                      ExportCase{"cancelled", "超级按钮9", false, nullptr, nullptr, nullptr, nullptr, 0},
                      ExportCase{"a folder that does not exist", "超级按钮9", false, "$OUT/无/客户", nullptr,
                                 "另存Excel失败！", "失败提示", 0},
                      ExportCase{"print columns before any save", "超级按钮10", false, "$OUT/列", nullptr,
                                 "另存为Excel失败！", "失败提示", 0},
                      ExportCase{"print columns", "超级按钮10", true, "$OUT/列", "列.xls",
                                 "另存为Excel成功！", "成功提示", 2},
                      ExportCase{"customers as a workbook", "超级按钮9", false, "$OUT/客户.xlsx", "客户.xlsx",
                                 "另存Excel成功！", "成功提示", 16},
                      ExportCase{"print columns as a workbook", "超级按钮10", true, "$OUT/列.XLSX", "列.XLSX",
                                 "另存为Excel成功！", "成功提示", 2},
                      ExportCase{"a workbook in a folder that does not exist", "超级按钮9", false,
                                 "$OUT/无/客户.xlsx", nullptr, "另存Excel失败！", "失败提示", 0},
                      ExportCase{"print columns cancelled", "超级按钮10", true, nullptr, nullptr, nullptr,
                                 nullptr, 0}));

TEST(SpreadsheetPath, XlsIsAppendedOnlyWhenMissing) {
    EXPECT_EQ(spreadsheetPath(QStringLiteral("/a/b")), QStringLiteral("/a/b.xls"));
    EXPECT_EQ(spreadsheetPath(QStringLiteral("/a/b.xls")), QStringLiteral("/a/b.xls"));
    EXPECT_EQ(spreadsheetPath(QStringLiteral("/a/b.Xls")), QStringLiteral("/a/b.Xls"));
    EXPECT_EQ(spreadsheetPath(QStringLiteral("/a/b.xlsx")), QStringLiteral("/a/b.xlsx.xls"));
    EXPECT_EQ(spreadsheetPath(QStringLiteral("/a/xls")), QStringLiteral("/a/xls.xls"));
}

}  // namespace

namespace {

// Pending events run at most every 50 ms; a long export shows a progress
// dialog whose 取消 stops it.
TEST(WindowExportProgress, EventsAtMostEvery50MsAndTheDialogStops) {
    QWidget parent;
    parent.show();
    int delivered = 0;
    WindowExportProgress progress(&parent);
    QMetaObject::invokeMethod(
        &parent, [&] { ++delivered; }, Qt::QueuedConnection);
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(progress.advance(i, 100000));
    EXPECT_EQ(delivered, 0);  // well within the first 50 ms
    QTest::qSleep(WindowExportProgress::kEventPeriodMs + 10);
    EXPECT_TRUE(progress.advance(1001, 100000));
    EXPECT_EQ(delivered, 1);
    QMetaObject::invokeMethod(
        &parent, [&] { ++delivered; }, Qt::QueuedConnection);
    EXPECT_TRUE(progress.advance(1002, 100000));
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(progress.dialog());

    QTest::qSleep(WindowExportProgress::kDialogAfterMs);
    EXPECT_TRUE(progress.advance(2000, 100000));
    EXPECT_EQ(delivered, 2);
    ASSERT_TRUE(progress.dialog());
    EXPECT_TRUE(progress.dialog()->isVisible());
    EXPECT_EQ(progress.dialog()->labelText(), QStringLiteral("正在另存为Excel……"));
    EXPECT_EQ(progress.dialog()->value(), 2000);
    progress.dialog()->cancel();
    QTest::qSleep(WindowExportProgress::kEventPeriodMs + 10);
    EXPECT_FALSE(progress.advance(2001, 100000));
}

}  // namespace
