#include "reports/print_fit.h"

#include "platform/ui/look.h"
#include "reports/record_sheet.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace reports {

QFont printFont(const SheetFont& font) {
    QFont f = platform::programFont();
    if (!font.family.isEmpty()) f.setFamilies({font.family, f.family()});
    f.setPixelSize(std::max(1, int(std::lround(font.pointSize * 96.0 / 72.0))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    // Widths that do not depend on the device's pixels: a line measured here
    // is as wide on any printer.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// --- TextMeasure ------------------------------------------------------------------

TextMeasure::TextMeasure(const QFont& font) : font_(font), advances_(0x10000, -1.0f) {
    lineHeight_ = QFontMetricsF(font_).lineSpacing();
}

double TextMeasure::advance(const QString& text, int i, int* length) const {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *length = 2;
        return QFontMetricsF(font_).horizontalAdvance(text.mid(i, 2));
    }
    *length = 1;
    float& a = advances_[c.unicode()];
    if (a < 0) a = float(QFontMetricsF(font_).horizontalAdvance(c));
    return a;
}

double TextMeasure::width(const QString& text) const {
    double w = 0;
    for (int i = 0; i < text.size();) {
        int n = 1;
        w += advance(text, i, &n);
        i += n;
    }
    return w;
}

QStringList TextMeasure::lines(const QString& text, double width) const {
    QStringList out;
    QString line;
    double x = 0;
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            out << line;
            line.clear();
            x = 0;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r')) {  // part of a line break ("\r\n"): not printed
            ++i;
            continue;
        }
        int n = 1;
        const double a = advance(text, i, &n);
        if (x + a > width + 1e-6 && !line.isEmpty()) {
            out << line;
            line.clear();
            x = 0;
        }
        x += a;
        line += text.mid(i, n);
        i += n;
    }
    out << line;
    return out;
}

int TextMeasure::lineCount(const QString& text, double width) const {
    // As lines() breaks them, without making the lines.
    int count = 1;
    bool lineEmpty = true;
    double x = 0;
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            ++count;
            lineEmpty = true;
            x = 0;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r')) {
            ++i;
            continue;
        }
        int n = 1;
        const double a = advance(text, i, &n);
        if (x + a > width + 1e-6 && !lineEmpty) {
            ++count;
            x = 0;
        }
        x += a;
        lineEmpty = false;
        i += n;
    }
    return count;
}

double wrappedHeight(const TextMeasure& measure, const QString& text, double width) {
    return measure.lineCount(text, width) * measure.lineHeight() + 2 * kWrapMargin;
}

// --- ContentFonts ---------------------------------------------------------------------

const QFont& ContentFonts::font(int index) {
    if (index < 0) index = 0;
    while (int(fonts_.size()) <= index) fonts_.push_back(printFont(content_.font(int(fonts_.size()))));
    return fonts_[std::size_t(index)];
}

const TextMeasure& ContentFonts::measure(int index) {
    if (index < 0) index = 0;
    font(index);
    if (int(measures_.size()) <= index) measures_.resize(std::size_t(index + 1));
    auto& m = measures_[std::size_t(index)];
    if (!m) m = std::make_unique<TextMeasure>(fonts_[std::size_t(index)]);
    return *m;
}

// --- FittedRows ------------------------------------------------------------------------

FittedRows::FittedRows(const GridContent& content, double padding) : content_(content) {
    const int rows = content.rowCount();
    const int columns = content.columnCount();
    heights_.resize(std::size_t(std::max(0, rows)));
    ContentFonts fonts(content);
    struct Tall {
        CellRange range;
        double needed;
    };
    std::vector<Tall> merged;  // wrapping values of merged cells over several rows
    for (int r = 1; r <= rows; ++r) {
        double height = content.rowHeight(r);
        for (int c = 1; c <= columns; ++c) {
            if (!content.cellFormat(r, c).wrap) continue;
            const CellData cell = content.textCell(r, c);
            if (!cell.format.wrap || cell.text.isEmpty()) continue;
            if (content.coveredByMerge(r, c)) continue;
            CellRange range{r, c, r, c};
            if (const auto m = content.mergeAt(r, c)) range = *m;
            double width = 0;
            for (int i = range.left; i <= std::min(range.right, columns); ++i)
                width += content.columnWidth(i);
            const double needed =
                wrappedHeight(fonts.measure(cell.format.font), cell.text, std::max(1.0, width - 2 * padding));
            if (range.bottom > range.top)
                merged.push_back({range, needed});
            else
                height = std::max(height, std::ceil(needed));
        }
        heights_[std::size_t(r - 1)] = int(height);
    }
    for (const Tall& t : merged) {
        const int bottom = std::min(t.range.bottom, rows);
        double total = 0;
        for (int r = t.range.top; r <= bottom; ++r) total += heights_[std::size_t(r - 1)];
        if (t.needed > total) heights_[std::size_t(bottom - 1)] += int(std::ceil(t.needed - total));
    }
}

std::vector<int> contentColumnWidths(const store::Table& table, double room, double padding) {
    const RecordSheet sheet(table);
    ContentFonts fonts(sheet);
    const TextMeasure& names = fonts.measure(1);
    const TextMeasure& values = fonts.measure(0);
    const int fields = sheet.columnCount();
    const double extra = 2 * padding + 2;
    std::vector<double> natural(std::size_t(fields), 0.0);
    std::vector<double> least(std::size_t(fields), 0.0);
    for (int c = 1; c <= fields; ++c) {
        const double name = std::ceil(names.width(sheet.pages().fieldName(c)) + extra);
        double widest = name;
        if (sheet.pages().fieldType(c) == store::FieldType::Text) {
            for (const QString& value : table.readColumn(c))
                for (const QString& line : value.split(QLatin1Char('\n')))
                    widest = std::max(widest, values.width(line));
            widest = std::ceil(widest + extra);
        } else {
            widest = std::max(widest, double(RecordSheet::defaultWidth(sheet.pages().fieldType(c))));
        }
        natural[std::size_t(c - 1)] = widest;
        least[std::size_t(c - 1)] = std::min(widest, std::max(name, 40.0));
    }
    // Columns wider than an equal share of what the others leave give way
    // and share it; the narrow ones keep their width.
    std::vector<double> width = natural;
    std::vector<bool> sharing(std::size_t(fields), false);
    for (;;) {
        double left = room;
        int sharers = 0;
        for (int i = 0; i < fields; ++i) {
            if (sharing[std::size_t(i)])
                ++sharers;
            else
                left -= natural[std::size_t(i)];
        }
        if (sharers == 0 && left >= 0) break;  // everything fits as it is
        const double share = sharers == 0 ? room / std::max(1, fields) : left / sharers;
        bool more = false;
        for (int i = 0; i < fields; ++i)
            if (!sharing[std::size_t(i)] && natural[std::size_t(i)] > share)
                sharing[std::size_t(i)] = more = true;
        if (more) continue;
        for (int i = 0; i < fields; ++i)
            if (sharing[std::size_t(i)]) width[std::size_t(i)] = std::max(least[std::size_t(i)], share);
        break;
    }
    std::vector<int> out;
    for (double w : width) out.push_back(std::max(1, int(w)));
    return out;
}

int FittedRows::rowHeight(int row) const {
    return row >= 1 && row <= rowCount() ? heights_[std::size_t(row - 1)] : 0;
}

}  // namespace reports
