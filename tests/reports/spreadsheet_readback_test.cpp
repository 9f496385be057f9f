// The exports as a real spreadsheet program reads them. One customer table
// with every awkward cell (leading zeros, long digit strings, two-line
// remarks, texts beginning with = + - @, Chinese, number-like texts, runs of
// blanks) is written by dorvane-export as .xls and as .xlsx; LibreOffice
// (headless, in a profile of its own, one start for both files) opens them
// and saves them again as flat OpenDocument, and every cell must come back as
// the text stored, as a text cell and never a formula. The same two files are then imported back through the
// program's own import and give the same customers.
//
// LibreOffice is part of the test set-up (scripts/setup.sh installs it): a
// machine without it fails here rather than skipping.
#include "customers/import/customer_import.h"
#include "customers/import/sheet.h"
#include "tests/regions/region_data.h"
#include "tests/support/cli_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace c = store::customer;
using namespace customers::import;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The awkward texts, each in the field a user would type it in.
struct Awkward {
    c::Field field;
    const char* text;
};

const Awkward kAwkward[] = {
    {c::PostCode, "021884"},
    {c::Account, "9986086942615218"},
    {c::Phone1, "+86 10 8888 0000"},
    {c::Phone2, "-5"},
    {c::Fax, "0001"},
    {c::Email, "@home"},
    {c::Web, "=HYPERLINK(\"http://example.com/?\"&B2,\"点这里\")"},
    {c::Remarks, "=1+1"},
    {c::ContactPhone, "1e5"},
    {c::ContactMobile, "13800138000"},
    {c::Contact, "3.50"},
    {c::Address, "河南省洛阳市西工区工业路2号  3单元"},
};

// One cell as LibreOffice holds it: its value type ("string" for text,
// "float" for a number, empty for an empty cell), a formula if it has one, and
// its text (paragraphs joined by line feeds).
struct OfficeCell {
    QString type;
    QString formula;
    QString text;
};

// The first sheet of a flat OpenDocument spreadsheet (.fods), row by row,
// without the empty rows and cells after the last one with content.
std::vector<std::vector<OfficeCell>> readFirstSheet(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&f);
    std::vector<std::vector<OfficeCell>> rows;
    std::vector<OfficeCell> row;
    OfficeCell cell;
    int rowRepeat = 1, cellRepeat = 1, paragraphs = 0;
    bool inSheet = false, inCell = false, inParagraph = false;
    const auto attribute = [&](const char* name) {
        return xml.attributes().value(QLatin1String(name)).toString();
    };
    const auto repeat = [](const QString& n) { return n.isEmpty() ? 1 : std::min(n.toInt(), 64); };
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.qualifiedName().toString();
        if (xml.isStartElement()) {
            if (name == u"table:table") {
                if (inSheet || !rows.empty()) break;  // the first sheet only
                inSheet = true;
            } else if (!inSheet) {
                continue;
            } else if (name == u"table:table-row") {
                row.clear();
                rowRepeat = repeat(attribute("table:number-rows-repeated"));
            } else if (name == u"table:table-cell" || name == u"table:covered-table-cell") {
                cell = {attribute("office:value-type"), attribute("table:formula"), {}};
                cellRepeat = repeat(attribute("table:number-columns-repeated"));
                paragraphs = 0;
                inCell = true;
            } else if (inCell && name == u"text:p") {
                if (paragraphs++ > 0) cell.text += u'\n';
                inParagraph = true;
            } else if (inCell && name == u"text:s") {
                const QString c = attribute("text:c");
                cell.text += QString(c.isEmpty() ? 1 : c.toInt(), u' ');
            } else if (inCell && name == u"text:tab") {
                cell.text += u'\t';
            } else if (inCell && name == u"text:line-break") {
                cell.text += u'\n';
            }
        } else if (xml.isCharacters() && inParagraph) {
            cell.text += xml.text();
        } else if (xml.isEndElement() && inSheet) {
            if (name == u"text:p") {
                inParagraph = false;
            } else if (name == u"table:table-cell" || name == u"table:covered-table-cell") {
                for (int i = 0; i < cellRepeat; ++i) row.push_back(cell);
                inCell = false;
            } else if (name == u"table:table-row") {
                while (!row.empty() && row.back().text.isEmpty() && row.back().type.isEmpty()) row.pop_back();
                for (int i = 0; i < rowRepeat; ++i) rows.push_back(row);
            } else if (name == u"table:table") {
                break;
            }
        }
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

class SpreadsheetReadBack : public ::testing::Test {
protected:
    SpreadsheetReadBack() {
        for (const auto& r : {std::pair{"华北", 1}, {"北京", 2}}) d.addRegion(u(r.first), r.second);
        store::Values plain = customer(u("北京恒通贸易有限公司"), u("北京"));
        store::Values awkward = customer(u("上海“全角”公司"), u("华北"));
        for (const Awkward& a : kAwkward) awkward[a.field - 1] = u(a.text);
        store::Values remarks = customer(u("两行备注"), u("北京"));
        remarks[c::Remarks - 1] = u("第一行\n第二行：电话 010-88886666");
        remarks[c::PostCode - 1] = u("000000");
        remarks[c::Account - 1] = u("6222 0200 1234 5678 901");
        store::Values signs = customer(u("+加号开头"), u("北京"));
        signs[c::Remarks - 1] = u("-减号开头\n@第二行");
        signs[c::Email - 1] = u("=A1&\"x\"");
        d.customers().appendAll({plain, awkward, remarks, signs});
    }
    static store::Values customer(const QString& name, const QString& region) {
        store::Values v(c::kFieldCount, QString());
        v[c::Name - 1] = name;
        v[c::Region - 1] = region;
        v[c::ShortCode - 1] = platform::pinyin::initialsOf(name);
        v[c::Photo - 1] = QByteArray();
        return v;
    }
    // The table as the export shows it: the field names, then every record.
    std::vector<QStringList> expectedRows() {
        std::vector<QStringList> rows;
        QStringList names;
        for (const store::FieldDef& f : store::customerLayout()) names << f.name;
        rows.push_back(names);
        store::Table t = d.customers();
        for (int n = 1; n <= t.count(); ++n) {
            t.goTo(n);
            QStringList cells;
            for (int f = 1; f <= c::kFieldCount; ++f) cells << (f == c::Photo ? QString() : t.readText(f));
            rows.push_back(cells);
        }
        return rows;
    }
    // Writes the customer table through dorvane-export.
    void exportTo(const QString& out) {
        const testsupport::CliRun r =
            testsupport::runCli(QStringLiteral(DORVANE_EXPORT_CLI), {d.run.data(store::kCustomerFile), out});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    testsupport::RegionData d;
};

// Both files through LibreOffice: one start converts the two.
TEST_F(SpreadsheetReadBack, LibreOfficeReadsEveryCellAsTheTextStored) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(soffice.isEmpty())
        << "LibreOffice (soffice) is not installed; scripts/setup.sh installs libreoffice-calc-nogui";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString xls = work.filePath(QStringLiteral("客户.xls"));
    const QString xlsx = work.filePath(QStringLiteral("客户簿.xlsx"));
    exportTo(xls);
    exportTo(xlsx);
    const QString outDir = work.filePath(QStringLiteral("read"));
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    // Saved again as flat OpenDocument, which tells each cell's type.
    office.start(soffice,
                 {QStringLiteral("-env:UserInstallation=") +
                      QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
                  QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                  QStringLiteral("fods"), QStringLiteral("--outdir"), outDir, xls, xlsx});
    ASSERT_TRUE(office.waitForFinished(240'000)) << "LibreOffice did not finish";
    const QString said = QString::fromLocal8Bit(office.readAll());
    ASSERT_EQ(office.exitCode(), 0) << said.toStdString();

    const std::vector<QStringList> expected = expectedRows();
    for (const QString& name : {QStringLiteral("客户.fods"), QStringLiteral("客户簿.fods")}) {
        SCOPED_TRACE(name.toStdString());
        const auto rows = readFirstSheet(QDir(outDir).filePath(name));
        ASSERT_FALSE(rows.empty()) << "nothing read from LibreOffice's file: " << said.toStdString();
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            ASSERT_LE(rows[r].size(), std::size_t(c::kFieldCount)) << "row " << r + 1;
            for (int f = 0; f < c::kFieldCount; ++f) {
                const OfficeCell got =
                    std::size_t(f) < rows[r].size() ? rows[r][std::size_t(f)] : OfficeCell{};
                const QString& want = expected[r][f];
                EXPECT_EQ(got.text, want) << "row " << r + 1 << ", column " << f + 1;
                if (!want.isEmpty()) {
                    EXPECT_EQ(got.type, QStringLiteral("string")) << "row " << r + 1 << ", column " << f + 1;
                    EXPECT_TRUE(got.formula.isEmpty()) << "row " << r + 1 << ", column " << f + 1
                                                       << " became a formula: " << got.formula.toStdString();
                }
            }
        }
    }
}

// The same two files back through the program's own import, into a data
// folder with the same regions: the same customers, field by field.
TEST_F(SpreadsheetReadBack, TheExportsImportBackAsTheSameCustomers) {
    QTemporaryDir work;
    for (const QString& name : {QStringLiteral("客户.xls"), QStringLiteral("客户簿.xlsx")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = work.filePath(name);
        exportTo(file);
        testsupport::RegionData fresh;
        for (const auto& r : {std::pair{"华北", 1}, {"北京", 2}}) fresh.addRegion(u(r.first), r.second);
        const Sheet sheet = readSheet(file);
        const ColumnMapping m = guessMapping(sheet);
        ASSERT_TRUE(m.hasHeader);
        ImportOptions o;
        o.onDuplicate = OnDuplicate::Add;
        const ImportSummary s = runImport(planImport(sheet, m, fresh.customers(), fresh.regions()), o,
                                          fresh.customers(), fresh.regions());
        EXPECT_TRUE(s.rejected.empty());
        EXPECT_TRUE(s.regionsCreated.isEmpty());
        store::Table a = d.customers();
        store::Table b = fresh.customers();
        ASSERT_EQ(b.count(), a.count());
        for (int n = 1; n <= a.count(); ++n) {
            a.goTo(n);
            b.goTo(n);
            for (int f = 1; f < c::kFieldCount; ++f)
                EXPECT_EQ(b.readText(f), a.readText(f)) << "record " << n << " field " << f;
        }
    }
}

}  // namespace
