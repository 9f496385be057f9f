// The spreadsheet writer: the file byte for byte, cell texts, empty and
// one-field sources, photos, field choice, and what a failure leaves behind.
#include "reports/export_sheet.h"

#include "platform/core/durable_file.h"
#include "platform/core/encoding.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace reports;

namespace {

const char kRowStart[] = "<tr height=19 style='mso-height-source:userset;height:14.25pt'>\r\n";
const char kFirstCell[] = "<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>";
const char kNextCell[] = "<td class=xl24 width=72 style='border-left:none;width:54pt'>";
const char kFooter[] = "</table>\r\n\r\n</body>\r\n\r\n</html>\r\n";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray gbk(const char* utf8) { return platform::toGbk(QString::fromUtf8(utf8)); }

// One row as it must stand in the file, from cell texts already in file form.
QByteArray row(const std::vector<QByteArray>& cells) {
    QByteArray r = kRowStart;
    for (std::size_t i = 0; i < cells.size(); ++i)
        r += (i == 0 ? kFirstCell : kNextCell) + cells[i] + "</td>\r\n";
    return r + "</tr>\r\n";
}

class ExportSheetTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return run.data(name); }
    // A record file with the given fields and records.
    QString makeSource(const QString& name, const store::Layout& layout,
                       const std::vector<store::Values>& records) {
        const QString p = path(name);
        store::RecordStore rs;
        store::Table t = rs.open(p, layout);
        if (!records.empty()) t.appendAll(records);
        return p;
    }
    QString threeFields(const std::vector<store::Values>& records) {
        return makeSource(QStringLiteral("three.edb"),
                          {{QStringLiteral("客户名称"), store::FieldType::Text},
                           {QStringLiteral("备注"), store::FieldType::Text},
                           {QStringLiteral("相片"), store::FieldType::Bytes}},
                          records);
    }
    QByteArray header() const {
        QByteArray h;
        for (const QByteArray& line : sheetHeaderLines()) h += line + "\r\n";
        return h;
    }
    // Files in the data folder, for checks that a failure left nothing.
    QStringList dataFiles() const { return QDir(run.dataDir()).entryList(QDir::Files | QDir::Hidden); }

    testsupport::TempRunDir run;
};

// The whole file, compared with a file written by hand from the worksheet's
// description (GBK, CR LF).
TEST_F(ExportSheetTest, TheFileIsTheGoldenOneByteForByte) {
    const QString source = threeFields({
        {QStringLiteral("北京甲公司"), QStringLiteral("A&B <x> \"q\""), QByteArray("\x89PNG-photo", 10)},
        {QStringLiteral("乙"), QStringLiteral("行1\r\n行2\n行3\r行4"), QByteArray()},
    });
    const QString out = path(QStringLiteral("out.xls"));
    ASSERT_TRUE(ExportSheet(source, out));
    const QByteArray golden = readAll(QStringLiteral(DORVANE_SOURCE_DIR "/tests/reports/export_golden.xls"));
    ASSERT_FALSE(golden.isEmpty());
    const QByteArray written = readAll(out);
    EXPECT_EQ(written.size(), golden.size());
    // The first line that differs, readable.
    const QList<QByteArray> a = written.split('\n'), b = golden.split('\n');
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        ASSERT_EQ(a[i].toStdString(), b[i].toStdString()) << "line " << i + 1;
    EXPECT_TRUE(written == golden);
}

TEST_F(ExportSheetTest, HeaderLinesAsDescribed) {
    const auto& h = sheetHeaderLines();
    ASSERT_EQ(h.size(), 208u);
    EXPECT_EQ(h[0], "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"");
    EXPECT_EQ(h[2], gbk("xmlns:u1=\"“urn:schemas-microsoft-com:office:office”\""));
    EXPECT_EQ(h[4], "xmlns=\"http://www.w3.org/TR/REC-html40\">");
    EXPECT_EQ(h[5], "");
    EXPECT_EQ(h[7], "<meta http-equiv=Content-Type content=\"text/html; charset=GB2312\">");
    // The cells' class first in the style sheet: text format.
    EXPECT_EQ(h[21], "<!--");
    EXPECT_EQ(h[22], ".xl24");
    EXPECT_EQ(h[23], " {mso-style-parent:style0;");
    EXPECT_EQ(h[24], " mso-number-format:\"\\@\";}");
    EXPECT_EQ(h[25], "<!-table");
    EXPECT_EQ(h[26], gbk(" {mso-displayed-decimal-separator:“\\.”;"));
    EXPECT_EQ(h[30], " mso-displayed-thousand-separator:\"\\,\";}");
    EXPECT_EQ(h[41], "br");
    EXPECT_EQ(h[42], " {mso-data-placement:same-cell;}");
    EXPECT_EQ(h[56], gbk(" font-family:宋体;"));
    EXPECT_EQ(h[61], gbk(" mso-style-name:常规;"));
    EXPECT_EQ(h[77], " mso-number-format:General;");
    EXPECT_EQ(h[152], gbk("  <u1:LocationOfComponents HRef=\"“file:///G:/msowc.cab”\"/>"));
    EXPECT_EQ(h[202], "");
    EXPECT_EQ(h[204], "");
    EXPECT_EQ(h[207], " <col width=72 span=5 style='width:54pt'>");
}

// Cell texts: what each value becomes in the file.
struct CellCase {
    const char* name;
    QString text;
    QByteArray written;
};

class CellText : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellText, IsWrittenSafeForHtmlInGbk) {
    EXPECT_EQ(sheetCellText(GetParam().text), GetParam().written) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellText,
    ::testing::Values(CellCase{"plain", QStringLiteral("abc 123"), "abc 123"},
                      CellCase{"chinese", QStringLiteral("北京"), gbk("北京")},
                      CellCase{"less than", QStringLiteral("a<b"), "a&lt;b"},
                      CellCase{"greater than", QStringLiteral("a>b"), "a&gt;b"},
                      CellCase{"ampersand", QStringLiteral("A&B"), "A&amp;B"},
                      CellCase{"double quote", QStringLiteral("\"x\""), "&quot;x&quot;"},
                      CellCase{"a tag stays text", QStringLiteral("<script>"), "&lt;script&gt;"},
                      CellCase{"crlf", QStringLiteral("a\r\nb"), "a&#10;b"},
                      CellCase{"lf", QStringLiteral("a\nb"), "a&#10;b"},
                      CellCase{"cr", QStringLiteral("a\rb"), "a&#10;b"},
                      CellCase{"two breaks", QStringLiteral("a\r\n\r\nb"), "a&#10;&#10;b"},
                      CellCase{"a break tag stays text", QStringLiteral("a<br>b"), "a&lt;br&gt;b"},
                      CellCase{"one blank between words", QStringLiteral("a b c"), "a b c"},
                      CellCase{"blanks in a run", QStringLiteral("a  b   c"), "a&#32;&#32;b&#32;&#32;&#32;c"},
                      CellCase{"blanks at the ends", QStringLiteral(" a "), "&#32;a&#32;"},
                      CellCase{"only a blank", QStringLiteral(" "), "&#32;"},
                      CellCase{"leading zero and formula stay as they are", QStringLiteral("021884 =1+1"),
                               "021884 =1+1"},
                      CellCase{"full-width", QStringLiteral("“全角”\u3000"), gbk("“全角”\u3000")},
                      CellCase{"pinyin letter in gbk", QStringLiteral("\u00E9"), "\xA8\xA6"},
                      CellCase{"outside gbk", QStringLiteral("a\uD55C\u20A9"), "a&#54620;&#8361;"},
                      CellCase{"outside the bmp", QString::fromUcs4(U"\U00020000x", 2), "&#131072;x"},
                      CellCase{"empty", QString(), ""}));

TEST_F(ExportSheetTest, AnEmptySourceGivesHeaderNamesAndFooter) {
    const QString out = path(QStringLiteral("out.xls"));
    const ExportResult r = writeSpreadsheet(threeFields({}), out);
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(r.records, 0);
    EXPECT_EQ(readAll(out), header() + row({gbk("客户名称"), gbk("备注"), gbk("相片")}) + kFooter);
}

TEST_F(ExportSheetTest, OneFieldWritesOnlyFirstCells) {
    const QString source =
        makeSource(QStringLiteral("one.edb"), {{QStringLiteral("名称"), store::FieldType::Text}},
                   {{QStringLiteral("甲")}, {QStringLiteral("a<b&c")}});
    const QString out = path(QStringLiteral("out.xls"));
    ASSERT_TRUE(ExportSheet(source, out));
    const QByteArray written = readAll(out);
    EXPECT_EQ(written, header() + row({gbk("名称")}) + row({gbk("甲")}) + row({"a&lt;b&amp;c"}) + kFooter);
    EXPECT_FALSE(written.contains(kNextCell));
}

TEST_F(ExportSheetTest, PhotosShowTheirSizeAndOtherTypesAsTheGridShowsThem) {
    const QString source =
        makeSource(QStringLiteral("types.edb"),
                   {{QStringLiteral("相片"), store::FieldType::Bytes},
                    {QStringLiteral("权限"), store::FieldType::Logical},
                    {QStringLiteral("生日"), store::FieldType::DateTime}},
                   {{QByteArray(2048, 'x'), true, QDateTime(QDate(1970, 5, 1), QTime(0, 0))},
                    {QByteArray(), false, QDateTime()}});
    const QString out = path(QStringLiteral("out.xls"));
    ASSERT_TRUE(ExportSheet(source, out));
    EXPECT_EQ(readAll(out), header() + row({gbk("相片"), gbk("权限"), gbk("生日")}) +
                                row({gbk("[图片 2048 字节]"), gbk("是"), "1970-05-01 00:00:00"}) +
                                row({"", gbk("否"), ""}) + kFooter);
}

TEST_F(ExportSheetTest, TheCustomerTableWithEveryField) {
    store::RecordStore rs;
    const QString source = path(QLatin1String(store::kCustomerFile));
    store::Table t = rs.open(source, store::customerLayout());
    store::Values v(16, QString());
    v[0] = QStringLiteral("北京甲公司");
    v[14] = QStringLiteral("第一行\r\n第二行");
    v[15] = QByteArray(300, 'p');
    t.append(v);
    const QString out = path(QStringLiteral("khb.xls"));
    ASSERT_TRUE(ExportSheet(source, out));
    std::vector<QByteArray> names, values;
    for (const store::FieldDef& f : store::customerLayout()) names.push_back(platform::toGbk(f.name));
    values.push_back(gbk("北京甲公司"));
    for (int i = 2; i <= 14; ++i) values.push_back("");
    values.push_back(gbk("第一行&#10;第二行"));
    values.push_back(gbk("[图片 300 字节]"));
    EXPECT_EQ(readAll(out), header() + row(names) + row(values) + kFooter);
}

TEST_F(ExportSheetTest, ChosenFieldsInTheOrderGiven) {
    const QString source = threeFields({{QStringLiteral("甲"), QStringLiteral("备1"), QByteArray()}});
    const QString out = path(QStringLiteral("out.xls"));
    const ExportResult r =
        writeSpreadsheet(source, out, {QStringLiteral("备注"), QStringLiteral("客户名称")});
    ASSERT_TRUE(r.ok()) << r.detail.toStdString();
    EXPECT_EQ(readAll(out),
              header() + row({gbk("备注"), gbk("客户名称")}) + row({gbk("备1"), gbk("甲")}) + kFooter);
}

TEST_F(ExportSheetTest, AnUnknownFieldWritesNothing) {
    const QString source = threeFields({{QStringLiteral("甲"), QString(), QByteArray()}});
    const QStringList before = dataFiles();
    const ExportResult r =
        writeSpreadsheet(source, path(QStringLiteral("out.xls")), {QStringLiteral("电话")});
    EXPECT_EQ(r.status, ExportStatus::UnknownField);
    EXPECT_TRUE(r.detail.contains(QStringLiteral("电话")));
    EXPECT_EQ(dataFiles(), before);
}

TEST_F(ExportSheetTest, AMissingOrDamagedSourceLeavesNoFile) {
    QFile junk(path(QStringLiteral("junk.edb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a record file at all, just some text that goes on for a while");
    junk.close();
    for (const QString& source : {path(QStringLiteral("missing.edb")), path(QStringLiteral("junk.edb"))}) {
        const QStringList before = dataFiles();
        const ExportResult r = writeSpreadsheet(source, path(QStringLiteral("out.xls")));
        EXPECT_EQ(r.status, ExportStatus::SourceUnavailable) << source.toStdString();
        EXPECT_EQ(dataFiles(), before) << source.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing.edb"))));
}

TEST_F(ExportSheetTest, AnOutputThatCannotBeWrittenFailsAndLeavesNothing) {
    const QString source = threeFields({{QStringLiteral("甲"), QString(), QByteArray()}});
    QFile plain(path(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QStringList before = dataFiles();
    for (const QString& out : {path(QStringLiteral("no/such/folder/out.xls")),
                               path(QStringLiteral("plain.txt/out.xls")), run.dataDir()}) {
        const ExportResult r = writeSpreadsheet(source, out);
        EXPECT_EQ(r.status, ExportStatus::WriteFailed) << out.toStdString();
        EXPECT_FALSE(r.detail.isEmpty());
    }
    EXPECT_EQ(dataFiles(), before);
}

TEST_F(ExportSheetTest, AFailedExportKeepsAnOlderFileOfThatName) {
    const QString out = path(QStringLiteral("out.xls"));
    QFile older(out);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older");
    older.close();
    EXPECT_FALSE(ExportSheet(path(QStringLiteral("missing.edb")), out));
    EXPECT_EQ(readAll(out), "older");
    ASSERT_TRUE(ExportSheet(threeFields({}), out));
    EXPECT_TRUE(readAll(out).startsWith("<html"));
}

// A full disk, played by a file-size limit in a child process (with SIGXFSZ
// ignored a write past the limit fails with EFBIG instead of ending it).
TEST_F(ExportSheetTest, AFullDiskFailsAndLeavesNothing) {
    std::vector<store::Values> records;
    for (int i = 0; i < 400; ++i)
        records.push_back(
            {QStringLiteral("客户%1").arg(i), QStringLiteral("备注").repeated(20), QByteArray()});
    const QString source = threeFields(records);
    const QString out = path(QStringLiteral("out.xls"));
    const QStringList before = dataFiles();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const ExportResult r = writeSpreadsheet(source, out);
        if (r.status != ExportStatus::WriteFailed) _exit(1);
        // Told in the system's words, naming the file.
        _exit(r.detail.contains(platform::systemErrorText(EFBIG)) && r.detail.contains(out) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not a write failure, 2: the reason is not told";
    EXPECT_EQ(dataFiles(), before);
    // Without the limit the same export fits.
    ASSERT_TRUE(ExportSheet(source, out));
    EXPECT_GT(QFileInfo(out).size(), 64 * 1024);
}

class CountingProgress : public ExportProgress {
public:
    explicit CountingProgress(int stopAt = -1) : stopAt_(stopAt) {}
    bool advance(int done, int total) override {
        calls.push_back({done, total});
        return done != stopAt_;
    }
    std::vector<std::pair<int, int>> calls;

private:
    int stopAt_;
};

TEST_F(ExportSheetTest, ProgressAfterTheHeaderAndEveryRowAndAStopLeavesNothing) {
    std::vector<store::Values> records;
    for (int i = 0; i < 5; ++i) records.push_back({QStringLiteral("客户%1").arg(i), QString(), QByteArray()});
    const QString source = threeFields(records);
    const QString out = path(QStringLiteral("out.xls"));
    CountingProgress all;
    ASSERT_TRUE(ExportSheet(source, out, &all));
    const std::vector<std::pair<int, int>> expected = {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}};
    EXPECT_EQ(all.calls, expected);
    QFile::remove(out);
    const QStringList before = dataFiles();
    CountingProgress stop(3);
    EXPECT_EQ(writeSpreadsheet(source, out, {}, &stop).status, ExportStatus::Stopped);
    EXPECT_EQ(dataFiles(), before);
}

}  // namespace
