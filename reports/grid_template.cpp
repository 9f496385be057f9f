#include "reports/grid_template.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <optional>

namespace reports {

namespace {

constexpr int kMaxSize = 2000;
// A template is a small text; anything far bigger is not one.
constexpr qint64 kMaxTemplateBytes = 4 * 1024 * 1024;

struct Refused {
    QString why;
};

[[noreturn]] void refuse(const QString& why) { throw Refused{why}; }

int integer(const QJsonValue& v, const QString& what) {
    if (!v.isDouble()) refuse(what + QStringLiteral(" is not a number"));
    const double d = v.toDouble();
    // The range first: a number far out of it has no integer to compare with.
    if (!(d >= -1e9 && d <= 1e9) || d != std::trunc(d))
        refuse(what + QStringLiteral(" is not a whole number"));
    return int(d);
}

int size(const QJsonValue& v, const QString& what) {
    const int n = integer(v, what);
    if (n < 1 || n > kMaxSize) refuse(what + QStringLiteral(" is out of range"));
    return n;
}

int colour(const QJsonValue& v) {
    if (v.isString()) {
        bool ok = false;
        const QString s = v.toString().trimmed();
        const int value = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16)
                                                                                 : s.toInt(&ok, 10);
        if (!ok || value < 0 || value > 0xFFFFFF) refuse(QStringLiteral("bad colour \"%1\"").arg(s));
        return value;
    }
    const int value = integer(v, QStringLiteral("colour"));
    if (value < 0 || value > 0xFFFFFF) refuse(QStringLiteral("colour out of range"));
    return value;
}

SheetFont font(const QJsonValue& v) {
    if (!v.isObject()) refuse(QStringLiteral("a font is not an object"));
    const QJsonObject o = v.toObject();
    SheetFont f;
    f.family = o.value(QLatin1String("family")).toString();
    if (o.contains(QLatin1String("size"))) {
        f.pointSize = o.value(QLatin1String("size")).toDouble(-1);
        if (f.pointSize < 4 || f.pointSize > 96) refuse(QStringLiteral("font size out of range"));
    }
    f.bold = o.value(QLatin1String("bold")).toBool(false);
    f.italic = o.value(QLatin1String("italic")).toBool(false);
    f.underline = o.value(QLatin1String("underline")).toBool(false);
    return f;
}

// A format as a template gives it: what it sets, over whatever format a cell
// has. Read once, applied to as many cells as it covers.
struct FormatChange {
    std::optional<int> font;
    std::optional<Qt::Alignment> horizontal, vertical;
    std::optional<bool> wrap;

    CellFormat over(CellFormat f) const {
        if (font) f.font = *font;
        Qt::Alignment h = f.alignment & Qt::AlignHorizontal_Mask;
        Qt::Alignment vAlign = f.alignment & Qt::AlignVertical_Mask;
        if (horizontal) h = *horizontal;
        if (vertical) vAlign = *vertical;
        f.alignment = h | vAlign;
        if (wrap) f.wrap = *wrap;
        return f;
    }
};

FormatChange formatChange(const QJsonValue& v, int fontCount) {
    if (!v.isObject()) refuse(QStringLiteral("a format is not an object"));
    const QJsonObject o = v.toObject();
    FormatChange f;
    if (o.contains(QLatin1String("font"))) {
        f.font = integer(o.value(QLatin1String("font")), QStringLiteral("font"));
        if (*f.font < 0 || *f.font >= fontCount)
            refuse(QStringLiteral("font %1 is not defined").arg(*f.font));
    }
    if (o.contains(QLatin1String("align"))) {
        const QString a = o.value(QLatin1String("align")).toString();
        if (a == QLatin1String("left"))
            f.horizontal = Qt::AlignLeft;
        else if (a == QLatin1String("center"))
            f.horizontal = Qt::AlignHCenter;
        else if (a == QLatin1String("right"))
            f.horizontal = Qt::AlignRight;
        else
            refuse(QStringLiteral("bad align \"%1\"").arg(a));
    }
    if (o.contains(QLatin1String("valign"))) {
        const QString a = o.value(QLatin1String("valign")).toString();
        if (a == QLatin1String("top"))
            f.vertical = Qt::AlignTop;
        else if (a == QLatin1String("middle"))
            f.vertical = Qt::AlignVCenter;
        else if (a == QLatin1String("bottom"))
            f.vertical = Qt::AlignBottom;
        else
            refuse(QStringLiteral("bad valign \"%1\"").arg(a));
    }
    if (o.contains(QLatin1String("wrap"))) f.wrap = o.value(QLatin1String("wrap")).toBool();
    return f;
}

CellFormat format(const QJsonValue& v, int fontCount, CellFormat base = {}) {
    return formatChange(v, fontCount).over(base);
}

// [row, column] inside the sheet.
std::pair<int, int> place(const QJsonValue& v, const Sheet& sheet, const QString& what) {
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 2) refuse(what + QStringLiteral(" is not [row, column]"));
    const int r = integer(a[0], what);
    const int c = integer(a[1], what);
    if (!sheet.contains(r, c)) refuse(what + QStringLiteral(" is outside the sheet"));
    return {r, c};
}

QJsonArray array(const QJsonObject& o, const char* key, bool required) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() && !required) return {};
    if (!v.isArray()) refuse(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    return v.toArray();
}

Sheet build(const QJsonObject& root) {
    if (!root.contains(QLatin1String("dorvaneGrid")) ||
        integer(root.value(QLatin1String("dorvaneGrid")), QStringLiteral("version")) != kGridTemplateVersion)
        refuse(QStringLiteral("not a version %1 grid template").arg(kGridTemplateVersion));

    const QJsonArray columns = array(root, "columns", true);
    const QJsonArray rows = array(root, "rows", true);
    if (columns.isEmpty() || columns.size() > kMaxTemplateColumns)
        refuse(QStringLiteral("bad number of columns"));
    if (rows.isEmpty() || rows.size() > kMaxTemplateRows) refuse(QStringLiteral("bad number of rows"));
    if (rows.size() * columns.size() > kMaxTemplateCells) refuse(QStringLiteral("too many cells"));

    Sheet sheet;
    sheet.reset(int(rows.size()), int(columns.size()));
    if (root.contains(QLatin1String("baseFont")))
        sheet.setBaseFont(font(root.value(QLatin1String("baseFont"))));
    const QJsonArray fonts = array(root, "fonts", false);
    if (fonts.size() > kMaxTemplateFonts) refuse(QStringLiteral("too many fonts"));
    for (const QJsonValue& f : fonts) sheet.addFont(font(f));

    const int rowHeight = root.contains(QLatin1String("rowHeight"))
                              ? size(root.value(QLatin1String("rowHeight")), QStringLiteral("rowHeight"))
                              : Sheet::kDefaultRowHeight;
    for (int c = 1; c <= columns.size(); ++c) {
        const QJsonValue col = columns[c - 1];
        if (!col.isObject()) refuse(QStringLiteral("column %1 is not an object").arg(c));
        const QJsonObject o = col.toObject();
        sheet.setColumnWidth(
            c, size(o.value(QLatin1String("width")), QStringLiteral("width of column %1").arg(c)));
        if (o.contains(QLatin1String("format")))
            sheet.setColumnFormat(c, format(o.value(QLatin1String("format")), sheet.fontCount()));
    }
    for (int r = 1; r <= rows.size(); ++r) {
        const QJsonValue row = rows[r - 1];
        if (!row.isObject()) refuse(QStringLiteral("row %1 is not an object").arg(r));
        const QJsonObject o = row.toObject();
        sheet.setRowHeight(
            r, o.contains(QLatin1String("height"))
                   ? size(o.value(QLatin1String("height")), QStringLiteral("height of row %1").arg(r))
                   : rowHeight);
    }
    if (root.contains(QLatin1String("appendedRows"))) {
        const QJsonObject o = root.value(QLatin1String("appendedRows")).toObject();
        sheet.setAppendedRowHeight(
            o.contains(QLatin1String("height"))
                ? size(o.value(QLatin1String("height")), QStringLiteral("appended row height"))
                : rowHeight);
    } else {
        sheet.setAppendedRowHeight(rowHeight);
    }
    if (root.contains(QLatin1String("fixedRows"))) {
        const int n = integer(root.value(QLatin1String("fixedRows")), QStringLiteral("fixedRows"));
        if (n < 0 || n > sheet.rowCount()) refuse(QStringLiteral("fixedRows out of range"));
        sheet.SetFixedRows(n);
    }

    // Ranges first, then single cells, so a cell can say what differs from
    // its range. What the ranges cover in all is bounded, however many cells
    // each covers.
    qint64 rangeCells = 0;
    for (const QJsonValue& v : array(root, "ranges", false)) {
        if (!v.isObject()) refuse(QStringLiteral("a range is not an object"));
        const QJsonObject o = v.toObject();
        const auto [r1, c1] = place(o.value(QLatin1String("first")), sheet, QStringLiteral("range start"));
        const auto [r2, c2] = place(o.value(QLatin1String("last")), sheet, QStringLiteral("range end"));
        if (r1 > r2 || c1 > c2) refuse(QStringLiteral("a range ends before it starts"));
        rangeCells += qint64(r2 - r1 + 1) * (c2 - c1 + 1);
        if (rangeCells > kMaxTemplateRangeCells) refuse(QStringLiteral("the ranges cover too many cells"));
        if (o.contains(QLatin1String("format"))) {
            const FormatChange change = formatChange(o.value(QLatin1String("format")), sheet.fontCount());
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c)
                    sheet.setCellFormat(r, c, change.over(sheet.cell(r, c).format));
        }
        if (o.contains(QLatin1String("lines"))) {
            const int mask = integer(o.value(QLatin1String("lines")), QStringLiteral("lines"));
            if (mask < 0 || mask > int(rangeLine::All)) refuse(QStringLiteral("bad line mask"));
            sheet.SetRangeBorders(r1, c1, r2, c2, unsigned(mask));
        }
        if (o.contains(QLatin1String("background")))
            sheet.SetRangeBackground(r1, c1, r2, c2, colour(o.value(QLatin1String("background"))));
    }
    for (const QJsonValue& v : array(root, "cells", false)) {
        if (!v.isObject()) refuse(QStringLiteral("a cell is not an object"));
        const QJsonObject o = v.toObject();
        const int r = integer(o.value(QLatin1String("row")), QStringLiteral("cell row"));
        const int c = integer(o.value(QLatin1String("column")), QStringLiteral("cell column"));
        if (!sheet.contains(r, c)) refuse(QStringLiteral("cell %1,%2 is outside the sheet").arg(r).arg(c));
        if (o.contains(QLatin1String("text")))
            sheet.SetCellText(r, c, o.value(QLatin1String("text")).toString());
        if (o.contains(QLatin1String("picture"))) {
            const auto decoded =
                QByteArray::fromBase64Encoding(o.value(QLatin1String("picture")).toString().toLatin1(),
                                               QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) refuse(QStringLiteral("cell %1,%2: the picture is not base64").arg(r).arg(c));
            sheet.SetCellPicture(r, c, *decoded);
        }
        if (o.contains(QLatin1String("format")))
            sheet.setCellFormat(
                r, c, format(o.value(QLatin1String("format")), sheet.fontCount(), sheet.cell(r, c).format));
        if (o.contains(QLatin1String("lines"))) {
            const int lines = integer(o.value(QLatin1String("lines")), QStringLiteral("lines"));
            if (lines < 0 || lines > int(cellLine::All)) refuse(QStringLiteral("bad cell lines"));
            sheet.setCellLines(r, c, unsigned(lines));
        }
        if (o.contains(QLatin1String("background")))
            sheet.SetRangeBackground(r, c, r, c, colour(o.value(QLatin1String("background"))));
    }
    const QJsonArray merges = array(root, "merges", false);
    if (merges.size() > kMaxTemplateMerges) refuse(QStringLiteral("too many merges"));
    for (const QJsonValue& v : merges) {
        if (!v.isObject()) refuse(QStringLiteral("a merge is not an object"));
        const QJsonObject o = v.toObject();
        const auto [r1, c1] = place(o.value(QLatin1String("first")), sheet, QStringLiteral("merge start"));
        const auto [r2, c2] = place(o.value(QLatin1String("last")), sheet, QStringLiteral("merge end"));
        if (r1 > r2 || c1 > c2) refuse(QStringLiteral("a merge ends before it starts"));
        if (!sheet.addMerge({r1, c1, r2, c2})) refuse(QStringLiteral("merges overlap"));
    }
    if (root.contains(QLatin1String("print"))) {
        const QJsonValue pv = root.value(QLatin1String("print"));
        if (!pv.isObject()) refuse(QStringLiteral("\"print\" is not an object"));
        PrintSettings settings;
        const QJsonObject p = pv.toObject();
        for (auto it = p.begin(); it != p.end(); ++it) {
            bool ok = false;
            const int position = it.key().toInt(&ok);
            if (!ok || position < 1 || position > PrintSettings::kPositions)
                refuse(QStringLiteral("bad print position \"%1\"").arg(it.key()));
            if (position == PrintSettings::kTextPosition)
                settings.setHeading(it.value().toString());
            else
                settings.set(position, integer(it.value(), QStringLiteral("print position")));
        }
        sheet.SetPrintSettings(settings);
    }
    return sheet;
}

}  // namespace

std::optional<Sheet> readGridTemplate(const QByteArray& json, QString* error) {
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parse.error != QJsonParseError::NoError ? parse.errorString()
                                                             : QStringLiteral("not an object");
        return std::nullopt;
    }
    try {
        return build(doc.object());
    } catch (const Refused& r) {
        if (error) *error = r.why;
        return std::nullopt;
    }
}

std::optional<Sheet> readGridTemplateFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    if (file.size() > kMaxTemplateBytes) {
        if (error) *error = QStringLiteral("too big for a template");
        return std::nullopt;
    }
    return readGridTemplate(file.readAll(), error);
}

}  // namespace reports
