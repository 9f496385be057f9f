// The sheet of the report grid: every operation the reports call, as a table
// of cases, and the templates it is loaded from.
#include "reports/sheet.h"

#include "reports/grid_template.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <utility>

#include <gtest/gtest.h>

using namespace reports;

namespace {

QString sourceFile(const char* name) {
    return QStringLiteral(DORVANE_SOURCE_DIR "/data/") + QLatin1String(name);
}

// A 4 x 5 sheet of empty cells.
Sheet plain() {
    Sheet s;
    s.reset(4, 5);
    return s;
}

struct SheetCase {
    const char* name;
    std::function<bool(Sheet&)> operation;
    bool accepted;
    std::function<void(const Sheet&)> check;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

class SheetOperations : public ::testing::TestWithParam<SheetCase> {};

TEST_P(SheetOperations, ChangeTheSheetAsDescribed) {
    Sheet s = plain();
    const SheetCase& c = GetParam();
    EXPECT_EQ(c.operation(s), c.accepted) << c.name;
    c.check(s);
}

unsigned lines(const Sheet& s, int r, int c) { return s.cell(r, c).lines; }

const QByteArray kPicture("\xFF\xD8\xFF\xE0 a picture", 14);

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetOperations,
    ::testing::Values(
        SheetCase{"text", [](Sheet& s) { return s.SetCellText(2, 3, QStringLiteral("客户名称")); }, true,
                  [](const Sheet& s) {
                      EXPECT_EQ(s.cell(2, 3).text, QStringLiteral("客户名称"));
                      EXPECT_TRUE(s.cell(2, 4).text.isEmpty());
                      EXPECT_TRUE(s.cell(3, 3).text.isEmpty());
                  }},
        SheetCase{"text in the last cell", [](Sheet& s) { return s.SetCellText(4, 5, QStringLiteral("末")); },
                  true, [](const Sheet& s) { EXPECT_EQ(s.cell(4, 5).text, QStringLiteral("末")); }},
        SheetCase{"text below the sheet", [](Sheet& s) { return s.SetCellText(5, 1, QStringLiteral("x")); },
                  false, [](const Sheet& s) { EXPECT_EQ(s.rowCount(), 4); }},
        SheetCase{"text in row 0", [](Sheet& s) { return s.SetCellText(0, 1, QStringLiteral("x")); }, false,
                  [](const Sheet& s) { EXPECT_TRUE(s.cell(1, 1).text.isEmpty()); }},
        SheetCase{"text right of the sheet",
                  [](Sheet& s) { return s.SetCellText(1, 6, QStringLiteral("x")); }, false,
                  [](const Sheet& s) { EXPECT_EQ(s.columnCount(), 5); }},
        SheetCase{"picture", [](Sheet& s) { return s.SetCellPicture(2, 2, kPicture); }, true,
                  [](const Sheet& s) {
                      EXPECT_EQ(s.cell(2, 2).picture, kPicture);
                      EXPECT_TRUE(s.cell(2, 2).text.isEmpty());
                      EXPECT_TRUE(s.cell(2, 3).picture.isEmpty());
                  }},
        SheetCase{"empty picture leaves the cell blank",
                  [](Sheet& s) { return s.SetCellPicture(2, 2, kPicture) && s.SetCellPicture(2, 2, {}); },
                  true, [](const Sheet& s) { EXPECT_TRUE(s.cell(2, 2).picture.isEmpty()); }},
        SheetCase{
            "picture replaced",
            [](Sheet& s) { return s.SetCellPicture(1, 1, kPicture) && s.SetCellPicture(1, 1, "other"); },
            true, [](const Sheet& s) { EXPECT_EQ(s.cell(1, 1).picture, QByteArray("other")); }},
        SheetCase{"borders 63 draw every line of the range",
                  [](Sheet& s) { return s.SetRangeBorders(2, 2, 3, 4, 63); }, true,
                  [](const Sheet& s) {
                      for (int r = 2; r <= 3; ++r)
                          for (int c = 2; c <= 4; ++c)
                              EXPECT_EQ(lines(s, r, c), cellLine::All) << r << "," << c;
                      EXPECT_EQ(lines(s, 1, 2), 0u);
                      EXPECT_EQ(lines(s, 2, 1), 0u);
                      EXPECT_EQ(lines(s, 4, 4), 0u);
                  }},
        SheetCase{"borders: outline only (15)", [](Sheet& s) { return s.SetRangeBorders(1, 1, 2, 3, 15); },
                  true,
                  [](const Sheet& s) {
                      using namespace cellLine;
                      EXPECT_EQ(lines(s, 1, 1), Left | Top);
                      EXPECT_EQ(lines(s, 1, 2), Top);
                      EXPECT_EQ(lines(s, 1, 3), Top | Right);
                      EXPECT_EQ(lines(s, 2, 1), Left | Bottom);
                      EXPECT_EQ(lines(s, 2, 2), Bottom);
                      EXPECT_EQ(lines(s, 2, 3), Right | Bottom);
                  }},
        SheetCase{"borders: inner lines only (48)",
                  [](Sheet& s) { return s.SetRangeBorders(1, 1, 2, 2, 48); }, true,
                  [](const Sheet& s) {
                      using namespace cellLine;
                      EXPECT_EQ(lines(s, 1, 1), Right | Bottom);
                      EXPECT_EQ(lines(s, 1, 2), Left | Bottom);
                      EXPECT_EQ(lines(s, 2, 1), Right | Top);
                      EXPECT_EQ(lines(s, 2, 2), Left | Top);
                  }},
        SheetCase{"borders: bottom edge of one row (8)",
                  [](Sheet& s) { return s.SetRangeBorders(3, 1, 5, 8); }, true,
                  [](const Sheet& s) {
                      for (int c = 1; c <= 5; ++c) EXPECT_EQ(lines(s, 3, c), cellLine::Bottom);
                  }},
        SheetCase{
            "borders 0 take the lines away",
            [](Sheet& s) { return s.SetRangeBorders(1, 1, 4, 5, 63) && s.SetRangeBorders(2, 2, 2, 2, 0); },
            true,
            [](const Sheet& s) {
                EXPECT_EQ(lines(s, 2, 2), 0u);
                EXPECT_EQ(lines(s, 2, 3), cellLine::All);
            }},
        SheetCase{"borders over a range that leaves the sheet",
                  [](Sheet& s) { return s.SetRangeBorders(3, 1, 5, 5, 63); }, false,
                  [](const Sheet& s) { EXPECT_EQ(lines(s, 3, 1), 0u); }},
        SheetCase{"borders over a reversed range", [](Sheet& s) { return s.SetRangeBorders(3, 3, 2, 4, 63); },
                  false, [](const Sheet& s) { EXPECT_EQ(lines(s, 2, 3), 0u); }},
        SheetCase{"background 0xBBGGRR", [](Sheet& s) { return s.SetRangeBackground(1, 1, 5, 0xC0C0C0); },
                  true,
                  [](const Sheet& s) {
                      for (int c = 1; c <= 5; ++c) EXPECT_EQ(s.cell(1, c).background, 0xC0C0C0);
                      EXPECT_EQ(s.cell(2, 1).background, kNoBackground);
                  }},
        SheetCase{"background of a block keeps its bytes",
                  [](Sheet& s) { return s.SetRangeBackground(2, 2, 3, 3, 0x0000FF); }, true,
                  [](const Sheet& s) {
                      EXPECT_EQ(s.cell(3, 3).background, 0x0000FF);  // red as 0xBBGGRR
                      EXPECT_EQ(s.cell(3, 4).background, kNoBackground);
                  }},
        SheetCase{"background taken away",
                  [](Sheet& s) {
                      return s.SetRangeBackground(1, 1, 1, 1, 0x123456) &&
                             s.SetRangeBackground(1, 1, 1, 1, kNoBackground);
                  },
                  true, [](const Sheet& s) { EXPECT_EQ(s.cell(1, 1).background, kNoBackground); }},
        SheetCase{"background outside", [](Sheet& s) { return s.SetRangeBackground(1, 4, 6, 0xFF); }, false,
                  [](const Sheet& s) { EXPECT_EQ(s.cell(1, 4).background, kNoBackground); }},
        SheetCase{"fixed rows",
                  [](Sheet& s) {
                      s.SetFixedRows(3);
                      return s.fixedRows() == 3;
                  },
                  true, [](const Sheet&) {}},
        SheetCase{"fixed rows beyond the sheet stop at its end",
                  [](Sheet& s) {
                      s.SetFixedRows(9);
                      return s.fixedRows() == 4;
                  },
                  true, [](const Sheet&) {}},
        SheetCase{"append one row",
                  [](Sheet& s) {
                      s.AppendRows();
                      return s.SetCellText(5, 5, QStringLiteral("x"));
                  },
                  true,
                  [](const Sheet& s) {
                      EXPECT_EQ(s.rowCount(), 5);
                      EXPECT_EQ(s.cell(5, 5).text, QStringLiteral("x"));
                      EXPECT_EQ(s.cell(5, 5).lines, 0u);
                  }},
        SheetCase{"append eight rows, then write the last",
                  [](Sheet& s) {
                      s.AppendRows(8);
                      return s.SetCellText(12, 2, QStringLiteral("八"));
                  },
                  true,
                  [](const Sheet& s) {
                      EXPECT_EQ(s.rowCount(), 12);
                      EXPECT_EQ(s.cell(12, 2).text, QStringLiteral("八"));
                      EXPECT_EQ(s.rowHeight(12), Sheet::kDefaultRowHeight);
                  }},
        SheetCase{"append nothing",
                  [](Sheet& s) {
                      s.AppendRows(0);
                      s.AppendRows(-3);
                      return s.rowCount() == 4;
                  },
                  true, [](const Sheet&) {}},
        SheetCase{"format 165 styles the block as values",
                  [](Sheet& s) { return s.FormatRange(2, 2, 3, 1, 165); }, true,
                  [](const Sheet& s) {
                      for (int r = 2; r <= 4; ++r) {
                          EXPECT_TRUE(s.cell(r, 2).format.wrap) << r;
                          EXPECT_EQ(s.cell(r, 2).format.alignment, Qt::AlignLeft | Qt::AlignVCenter);
                          EXPECT_TRUE(s.cell(r, 2).lines & cellLine::Bottom);
                      }
                      EXPECT_FALSE(s.cell(1, 2).format.wrap);
                      EXPECT_FALSE(s.cell(2, 3).format.wrap);
                  }},
        SheetCase{"another format changes nothing", [](Sheet& s) { return s.FormatRange(1, 1, 1, 1, 7); },
                  false, [](const Sheet& s) { EXPECT_FALSE(s.cell(1, 1).format.wrap); }},
        SheetCase{"format past the sheet", [](Sheet& s) { return s.FormatRange(2, 2, 8, 1, 165); }, false,
                  [](const Sheet& s) { EXPECT_FALSE(s.cell(2, 2).format.wrap); }},
        SheetCase{"print settings",
                  [](Sheet& s) {
                      s.SetPrintSettings(PrintSettings::listSheet());
                      return s.printSettings() == PrintSettings::listSheet();
                  },
                  true, [](const Sheet&) {}}));

TEST(Sheet, FixedRowsAndAppendedRowsTakeTheTemplateLook) {
    Sheet s = plain();
    s.setAppendedRowHeight(30);
    CellFormat centred;
    centred.alignment = Qt::AlignCenter;
    s.setColumnFormat(2, centred);
    s.AppendRows(2);
    EXPECT_EQ(s.rowHeight(5), 30);
    EXPECT_EQ(s.rowHeight(6), 30);
    EXPECT_EQ(s.cell(6, 2).format.alignment, Qt::AlignCenter);
    EXPECT_EQ(s.cell(6, 1).format.alignment, Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(s.rowHeight(1), Sheet::kDefaultRowHeight);
}

TEST(Sheet, MergesMayNotOverlap) {
    Sheet s = plain();
    EXPECT_TRUE(s.addMerge({1, 1, 1, 5}));
    EXPECT_FALSE(s.addMerge({1, 3, 2, 3}));
    EXPECT_TRUE(s.addMerge({2, 1, 3, 2}));
    EXPECT_FALSE(s.addMerge({4, 4, 5, 5}));  // leaves the sheet
    ASSERT_TRUE(s.mergeAt(1, 1));
    EXPECT_EQ(*s.mergeAt(1, 1), (CellRange{1, 1, 1, 5}));
    EXPECT_FALSE(s.mergeAt(1, 2));
    EXPECT_TRUE(s.coveredByMerge(1, 2));
    EXPECT_TRUE(s.coveredByMerge(3, 2));
    EXPECT_FALSE(s.coveredByMerge(2, 1));
    EXPECT_FALSE(s.coveredByMerge(4, 4));
}

// --- Templates ----------------------------------------------------------------------

struct ShippedTemplate {
    const char* file;
    int rows;
    int columns;
    int fixedRows;
    std::vector<std::pair<int, int>> cellsThatMustExist;
};

void PrintTo(const ShippedTemplate& t, std::ostream* os) { *os << t.file; }

class ShippedTemplates : public ::testing::TestWithParam<ShippedTemplate> {};

TEST_P(ShippedTemplates, LoadWithRoomForTheirReportsCells) {
    const ShippedTemplate& t = GetParam();
    QString error;
    const auto loaded = readGridTemplateFile(sourceFile(t.file), &error);
    ASSERT_TRUE(loaded) << t.file << ": " << error.toStdString();
    EXPECT_EQ(loaded->rowCount(), t.rows);
    EXPECT_EQ(loaded->columnCount(), t.columns);
    EXPECT_EQ(loaded->fixedRows(), t.fixedRows);
    for (const auto& [r, c] : t.cellsThatMustExist) {
        EXPECT_TRUE(loaded->contains(r, c)) << r << "," << c;
        EXPECT_FALSE(loaded->coveredByMerge(r, c)) << r << "," << c << " is hidden under a merge";
    }
    Sheet sheet;
    EXPECT_TRUE(sheet.LoadTemplate(sourceFile(t.file)));
    EXPECT_EQ(sheet.templatePath(), sourceFile(t.file));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShippedTemplates,
    ::testing::Values(
        // Customer list: title, four header cells, field names in row 3.
        ShippedTemplate{
            "dadyk.grd", 3, 14, 3, {{1, 1}, {2, 1}, {2, 5}, {2, 9}, {2, 12}, {3, 1}, {3, 7}, {3, 14}}},
        // Person list: title, subtitle, field names 1-10, lines over 14 columns.
        ShippedTemplate{"grxxyl.grd", 3, 14, 3, {{1, 1}, {2, 1}, {3, 1}, {3, 10}, {3, 14}}},
        // Labels: the header and the first label's seven rows.
        ShippedTemplate{
            "bqdy.grd",
            9,
            8,
            2,
            {{1, 1}, {2, 1}, {2, 5}, {3, 1}, {3, 2}, {3, 3}, {3, 5}, {3, 6}, {9, 2}, {9, 3}, {9, 5}, {9, 6}}},
        // Single customer.
        ShippedTemplate{
            "ddzldy.grd", 10, 8, 1, {{1, 1}, {2, 1}, {2, 2}, {2, 7}, {3, 1},  {3, 2}, {4, 1}, {4, 2},
                                     {4, 4}, {4, 5}, {5, 1}, {5, 2}, {5, 4},  {5, 5}, {6, 1}, {6, 2},
                                     {6, 4}, {6, 5}, {7, 1}, {7, 2}, {7, 5},  {7, 6}, {8, 1}, {8, 2},
                                     {9, 1}, {9, 2}, {9, 4}, {9, 5}, {10, 1}, {10, 2}}},
        // Single person.
        ShippedTemplate{"grxx.grd",
                        7,
                        5,
                        2,
                        {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 4}, {3, 5}, {7, 1}, {7, 2}, {7, 4}, {7, 5}}}));

TEST(GridTemplate, GivesSizesFontsLinesColoursAndMerges) {
    const QByteArray json = R"({
        "dorvaneGrid": 1,
        "baseFont": {"size": 10},
        "fonts": [{"family": "AR PL UMing CN", "size": 16, "bold": true}],
        "columns": [{"width": 120}, {"width": 60, "format": {"align": "right"}}],
        "rows": [{"height": 40}, {}],
        "rowHeight": 25,
        "fixedRows": 1,
        "appendedRows": {"height": 18},
        "cells": [{"row": 1, "column": 1, "text": "标题", "format": {"font": 1, "align": "center"},
                   "lines": 15, "background": "0xC0C0C0"},
                  {"row": 2, "column": 2, "picture": "aGVsbG8=", "background": 255}],
        "ranges": [{"first": [2, 1], "last": [2, 2], "lines": 63, "format": {"valign": "top", "wrap": true}}],
        "merges": [{"first": [1, 1], "last": [1, 2]}],
        "print": {"1": 2, "11": "页眉", "12": 1}
    })";
    QString error;
    auto s = readGridTemplate(json, &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(s->rowCount(), 2);
    EXPECT_EQ(s->columnCount(), 2);
    EXPECT_EQ(s->columnWidth(1), 120);
    EXPECT_EQ(s->columnWidth(2), 60);
    EXPECT_EQ(s->rowHeight(1), 40);
    EXPECT_EQ(s->rowHeight(2), 25);
    EXPECT_EQ(s->fixedRows(), 1);
    EXPECT_EQ(s->font(0).pointSize, 10);
    EXPECT_EQ(s->font(1).family, QStringLiteral("AR PL UMing CN"));
    EXPECT_TRUE(s->font(1).bold);
    EXPECT_EQ(s->font(7), s->font(0));
    const CellData title = s->cell(1, 1);
    EXPECT_EQ(title.text, QStringLiteral("标题"));
    EXPECT_EQ(title.format.font, 1);
    EXPECT_EQ(title.format.alignment, Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(title.lines, cellLine::All);
    EXPECT_EQ(title.background, 0xC0C0C0);
    const CellData picture = s->cell(2, 2);
    EXPECT_EQ(picture.picture, QByteArray("hello"));
    EXPECT_EQ(picture.background, 0xFF);
    EXPECT_TRUE(picture.format.wrap);
    // The column's format is that of its appended rows; the range's applies here.
    EXPECT_EQ(picture.format.alignment, Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(s->cell(2, 1).lines, cellLine::All);
    EXPECT_TRUE(s->coveredByMerge(1, 2));
    EXPECT_EQ(s->printSettings().value(1), 2);
    EXPECT_EQ(s->printSettings().heading(), QStringLiteral("页眉"));
    EXPECT_EQ(s->printSettings().value(3), 230);  // the defaults stay
    s->AppendRows();
    EXPECT_EQ(s->rowHeight(3), 18);
    EXPECT_EQ(s->cell(3, 2).format.alignment, Qt::AlignRight | Qt::AlignVCenter);
}

// A template of rows x columns (each 9 wide) with the members `more` adds.
QByteArray gridJson(int rows, int columns, const QByteArray& more = {}) {
    QByteArray json = R"({"dorvaneGrid": 1, "columns": [)";
    for (int c = 0; c < columns; ++c) json += c ? R"(, {"width": 9})" : R"({"width": 9})";
    json += R"(], "rows": [)";
    for (int r = 0; r < rows; ++r) json += r ? ", {}" : "{}";
    return json + "]" + more + "}";
}

// A second font and count formatted ranges over the whole sheet; the
// alignment goes round left, right, center, the font between 0 and 1.
QByteArray wholeSheetRanges(int count, int rows, int columns) {
    static const char* const aligns[] = {"left", "right", "center"};
    QByteArray json = R"(, "fonts": [{"size": 12}], "ranges": [)";
    for (int i = 0; i < count; ++i) {
        if (i) json += ", ";
        json +=
            QStringLiteral(R"({"first": [1, 1], "last": [%1, %2], "format": {"align": "%3", "font": %4}})")
                .arg(rows)
                .arg(columns)
                .arg(QLatin1String(aligns[i % 3]))
                .arg(i % 2)
                .toLatin1();
    }
    return json + "]";
}

QByteArray listOf(const char* member, int count, const QByteArray& (*item)(int, QByteArray&)) {
    QByteArray json = QByteArray(", \"") + member + "\": [";
    QByteArray scratch;
    for (int i = 0; i < count; ++i) json += (i ? ", " : "") + item(i, scratch);
    return json + "]";
}

const QByteArray& fontItem(int, QByteArray& out) { return out = R"({"size": 10})"; }
const QByteArray& mergeItem(int i, QByteArray& out) {
    return out = QStringLiteral(R"({"first": [%1, %2], "last": [%1, %2]})")
                     .arg(i / 200 + 1)
                     .arg(i % 200 + 1)
                     .toLatin1();
}

struct BadTemplate {
    const char* why;
    QByteArray json;
};

void PrintTo(const BadTemplate& b, std::ostream* os) { *os << b.why; }

class BadTemplates : public ::testing::TestWithParam<BadTemplate> {};

TEST_P(BadTemplates, AreRefusedAndLeaveTheSheetAsItWas) {
    QString error;
    EXPECT_FALSE(readGridTemplate(GetParam().json, &error)) << GetParam().why;
    EXPECT_FALSE(error.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.grd"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().json);
    f.close();
    Sheet sheet;
    ASSERT_TRUE(sheet.LoadTemplate(sourceFile("dadyk.grd")));
    sheet.SetCellText(1, 1, QStringLiteral("已有"));
    EXPECT_FALSE(sheet.LoadTemplate(path));
    EXPECT_EQ(sheet.columnCount(), 14);
    EXPECT_EQ(sheet.cell(1, 1).text, QStringLiteral("已有"));
    EXPECT_EQ(sheet.templatePath(), sourceFile("dadyk.grd"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTemplates,
    ::testing::Values(
        BadTemplate{"empty file", ""}, BadTemplate{"not JSON", "columns: 3"},
        BadTemplate{"cut off", R"({"dorvaneGrid": 1, "columns": [{"width": 10}], "rows": [{})"},
        BadTemplate{"a list", "[1, 2]"},
        BadTemplate{"no version", R"({"columns": [{"width": 10}], "rows": [{}]})"},
        BadTemplate{"version 2", R"({"dorvaneGrid": 2, "columns": [{"width": 10}], "rows": [{}]})"},
        BadTemplate{"no columns", R"({"dorvaneGrid": 1, "rows": [{}]})"},
        BadTemplate{"no rows", R"({"dorvaneGrid": 1, "columns": [{"width": 10}], "rows": []})"},
        BadTemplate{"width 0", R"({"dorvaneGrid": 1, "columns": [{"width": 0}], "rows": [{}]})"},
        BadTemplate{"width as text", R"({"dorvaneGrid": 1, "columns": [{"width": "10"}], "rows": [{}]})"},
        BadTemplate{"huge height",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}], "rows": [{"height": 99999}]})"},
        BadTemplate{"a width beyond every integer",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 4.7e115}], "rows": [{}]})"},
        BadTemplate{"a fractional width", R"({"dorvaneGrid": 1, "columns": [{"width": 9.5}], "rows": [{}]})"},
        BadTemplate{
            "cell outside",
            R"({"dorvaneGrid": 1, "columns": [{"width": 9}], "rows": [{}], "cells": [{"row": 2, "column": 1}]})"},
        BadTemplate{"unknown font",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}], "rows": [{}],
                        "cells": [{"row": 1, "column": 1, "format": {"font": 3}}]})"},
        BadTemplate{"bad colour",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}], "rows": [{}],
                        "cells": [{"row": 1, "column": 1, "background": "0xGG0000"}]})"},
        BadTemplate{"colour too big",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}], "rows": [{}],
                        "cells": [{"row": 1, "column": 1, "background": 16777216}]})"},
        BadTemplate{"bad line mask",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}], "rows": [{}],
                        "ranges": [{"first": [1, 1], "last": [1, 1], "lines": 64}]})"},
        BadTemplate{"overlapping merges",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}, {"width": 9}], "rows": [{}, {}],
                        "merges": [{"first": [1, 1], "last": [2, 2]}, {"first": [2, 2], "last": [2, 2]}]})"},
        BadTemplate{"merge reversed",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}, {"width": 9}], "rows": [{}],
                        "merges": [{"first": [1, 2], "last": [1, 1]}]})"},
        BadTemplate{"picture not base64",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}], "rows": [{}],
                        "cells": [{"row": 1, "column": 1, "picture": "***"}]})"},
        BadTemplate{"fixed rows beyond the rows",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}], "rows": [{}], "fixedRows": 2})"},
        BadTemplate{
            "bad alignment",
            R"({"dorvaneGrid": 1, "columns": [{"width": 9, "format": {"align": "middle"}}], "rows": [{}]})"},
        BadTemplate{"bad print position",
                    R"({"dorvaneGrid": 1, "columns": [{"width": 9}], "rows": [{}], "print": {"20": 1}})"},
        // What a template may cost.
        BadTemplate{"more cells than a template may have", gridJson(1000, 256)},
        BadTemplate{"ranges covering more cells than they may in all",
                    gridJson(400, 250, wholeSheetRanges(kMaxTemplateRangeCells / (400 * 250) + 1, 400, 250))},
        BadTemplate{"more fonts than a template may have",
                    gridJson(1, 1, listOf("fonts", kMaxTemplateFonts + 1, fontItem))},
        BadTemplate{"more merges than a template may have",
                    gridJson(kMaxTemplateMerges / 200 + 1, 200,
                             listOf("merges", kMaxTemplateMerges + 1, mergeItem))}));

// Ranges covering as many cells as they may in all load, each format over
// the one before it.
TEST(GridTemplate, ManyFormattedRangesUpToTheLimitLoad) {
    const int rows = 400, columns = 250;
    const int ranges = kMaxTemplateRangeCells / (rows * columns);
    ASSERT_EQ(ranges * rows * columns, kMaxTemplateRangeCells);
    QString error;
    const auto s = readGridTemplate(gridJson(rows, columns, wholeSheetRanges(ranges, rows, columns)), &error);
    ASSERT_TRUE(s) << error.toStdString();
    // The last range (index ranges - 1) is the one seen.
    const Qt::Alignment last[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    for (const auto [r, c] : {std::pair{1, 1}, std::pair{rows, columns}, std::pair{200, 17}}) {
        EXPECT_EQ(s->cell(r, c).format.alignment, last[(ranges - 1) % 3] | Qt::AlignVCenter);
        EXPECT_EQ(s->cell(r, c).format.font, (ranges - 1) % 2);
    }
}

// A format given to part of a range changes only what it names there.
TEST(GridTemplate, RangeFormatsChangeOnlyWhatTheyName) {
    const QByteArray more = R"(, "fonts": [{"size": 12}], "ranges": [
        {"first": [1, 1], "last": [2, 2], "format": {"align": "right", "wrap": true}},
        {"first": [2, 2], "last": [2, 2], "format": {"valign": "bottom"}},
        {"first": [1, 2], "last": [2, 2], "format": {"font": 1}}])";
    const auto s = readGridTemplate(gridJson(2, 2, more));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cell(1, 1).format, (CellFormat{0, Qt::AlignRight | Qt::AlignVCenter, true}));
    EXPECT_EQ(s->cell(1, 2).format, (CellFormat{1, Qt::AlignRight | Qt::AlignVCenter, true}));
    EXPECT_EQ(s->cell(2, 2).format, (CellFormat{1, Qt::AlignRight | Qt::AlignBottom, true}));
    EXPECT_EQ(s->cell(2, 1).format, (CellFormat{0, Qt::AlignRight | Qt::AlignVCenter, true}));
}

TEST(GridTemplate, MissingFileIsRefusedWithoutTouchingTheSheet) {
    Sheet sheet;
    EXPECT_FALSE(sheet.LoadTemplate(QStringLiteral("/nonexistent/dadyk.grd")));
    EXPECT_EQ(sheet.rowCount(), 0);
    QString error;
    EXPECT_FALSE(readGridTemplateFile(QStringLiteral("/nonexistent/dadyk.grd"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(GridTemplate, PrepareSheetGoesBackToTheTemplate) {
    Sheet sheet;
    ASSERT_TRUE(sheet.LoadTemplate(sourceFile("dadyk.grd")));
    const int background = sheet.cell(3, 1).background;
    ASSERT_NE(background, kNoBackground);
    // A report fills the sheet ...
    sheet.SetCellText(1, 1, QStringLiteral("甲公司客户资料"));
    sheet.SetFixedRows(3);
    sheet.AppendRows(1);
    sheet.SetCellText(4, 1, QStringLiteral("客户一"));
    sheet.SetRangeBorders(4, 1, 14, 63);
    sheet.SetRangeBackground(3, 1, 3, 0x00FF00);
    sheet.SetCellPicture(2, 1, "photo");
    sheet.SetPrintSettings(PrintSettings::labelSheet());
    // ... and the next one starts from the template.
    sheet.PrepareSheet();
    EXPECT_EQ(sheet.rowCount(), 3);
    EXPECT_TRUE(sheet.cell(1, 1).text.isEmpty());
    EXPECT_TRUE(sheet.cell(2, 1).picture.isEmpty());
    EXPECT_EQ(sheet.cell(3, 1).background, background);
    EXPECT_EQ(sheet.fixedRows(), 3);
    EXPECT_EQ(sheet.printSettings(), PrintSettings());
    // The merges and sizes are the template's all along.
    EXPECT_TRUE(sheet.coveredByMerge(1, 14));
    EXPECT_EQ(sheet.columnWidth(1), 150);
}

TEST(GridTemplate, PrepareSheetOnANeverLoadedSheetEmptiesIt) {
    Sheet sheet = plain();
    sheet.SetCellText(1, 1, "x");
    sheet.PrepareSheet();
    EXPECT_EQ(sheet.rowCount(), 0);
}

}  // namespace
