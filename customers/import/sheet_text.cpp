// The text formats: CSV, and the HTML table this program writes as .xls.
#include "customers/import/sheet.h"
#include "platform/core/encoding.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace customers::import {

namespace {

QByteArray readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("无法打开文件：%1（%2）").arg(path, f.errorString()));
    requireReadableSize(f.size(), path);
    // What the file holds, and on to the limit only when it has grown since:
    // a buffer as large as the limit for every file is costly where memory
    // is watched (the fuzz targets).
    QByteArray bytes = f.read(f.size());
    if (!f.atEnd()) bytes += f.read(kMaxFileBytes + 1 - bytes.size());
    requireReadableSize(bytes.size(), path);
    if (f.error() != QFileDevice::NoError)
        throw SheetError(QStringLiteral("无法读取文件：%1（%2）").arg(path, f.errorString()));
    return bytes;
}

// The character a reference (without & and ;) stands for; null when none.
QString entity(QStringView name) {
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral(" ")},
    };
    if (name.size() > 1 && name[0] == u'#') {
        bool ok = false;
        const uint code =
            (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
        const char32_t c = char32_t(code);
        return QString::fromUcs4(&c, 1);
    }
    return named.value(name.toString().toLower());
}

// A cell of the HTML table: "<br>" becomes a line break, character references
// their characters. Nothing else is taken for markup: the program writes
// values as they are, so a "<" in a value stays.
QString cellText(QStringView raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size();) {
        const QChar c = raw[i];
        if (c == u'<') {
            const QStringView rest = raw.mid(i);
            if (rest.startsWith(u"<br>", Qt::CaseInsensitive)) {
                out += u'\n';
                i += 4;
                continue;
            }
            if (rest.startsWith(u"<br/>", Qt::CaseInsensitive)) {
                out += u'\n';
                i += 5;
                continue;
            }
            if (rest.startsWith(u"<br />", Qt::CaseInsensitive)) {
                out += u'\n';
                i += 6;
                continue;
            }
        } else if (c == u'&') {
            // A reference is short: look no further than its longest.
            const qsizetype found = raw.mid(i + 1, 10).indexOf(u';');
            const qsizetype semi = found < 0 ? -1 : i + 1 + found;
            if (semi > i + 1) {
                const QString ch = entity(raw.mid(i + 1, semi - i - 1));
                if (!ch.isNull()) {
                    out += ch;
                    i = semi + 1;
                    continue;
                }
            }
        } else if (c == u'\r' || c == u'\n') {
            ++i;  // the file's own line breaks are not part of a value
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The next place of a pattern at or after a position, remembered: asked with
// positions that do not go back, the text is searched once in all, however
// often it is asked.
class Finder {
public:
    Finder(QStringView text, QLatin1StringView pattern) : text_(text), pattern_(pattern) {}
    qsizetype next(qsizetype from) {
        if (from < searchedFrom_ || (found_ >= 0 && found_ < from)) {
            found_ = text_.indexOf(pattern_, from, Qt::CaseInsensitive);
            searchedFrom_ = from;
        }
        return found_;
    }

private:
    QStringView text_;
    QLatin1StringView pattern_;
    qsizetype searchedFrom_ = std::numeric_limits<qsizetype>::max();
    qsizetype found_ = -1;
};

}  // namespace

SheetCells::SheetCells(const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isEmpty()) cells_.emplace_back(c, cells[c]);
}

QString SheetCells::value(int column) const {
    const auto it = std::lower_bound(cells_.begin(), cells_.end(), column,
                                     [](const auto& cell, int c) { return cell.first < c; });
    return it != cells_.end() && it->first == column ? it->second : QString();
}

void SheetCells::set(int column, const QString& text) {
    if (cells_.empty() || cells_.back().first < column) {
        if (!text.isEmpty()) cells_.emplace_back(column, text);
        return;
    }
    const auto it = std::lower_bound(cells_.begin(), cells_.end(), column,
                                     [](const auto& cell, int c) { return cell.first < c; });
    if (it != cells_.end() && it->first == column) {
        if (text.isEmpty())
            cells_.erase(it);
        else
            it->second = text;
    } else if (!text.isEmpty()) {
        cells_.insert(it, {column, text});
    }
}

QStringList SheetCells::toList() const {
    QStringList out;
    out.reserve(size());
    for (const auto& [column, text] : cells_) {
        while (out.size() < column) out << QString();
        out << text;
    }
    return out;
}

void requirePlainText(const QString& text, int row, int column) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r') continue;
        throw SheetError(QStringLiteral("第%1行第%2列有不能导入的控制字符（U+%3），这不是普通的文字。")
                             .arg(row)
                             .arg(column)
                             .arg(uint(u), 4, 16, QLatin1Char('0')));
    }
}

void requireReadableSize(qint64 bytes, const QString& what) {
    if (bytes <= kMaxFileBytes) return;
    throw SheetError(QStringLiteral("%1 有 %2 MB，导入最多读 %3 MB 的文件。")
                         .arg(what)
                         .arg((bytes + 1024 * 1024 - 1) / (1024 * 1024))
                         .arg(kMaxFileBytes / (1024 * 1024)));
}

void requireCellLength(qint64 chars, int row, int column) {
    if (chars <= kMaxCellChars) return;
    throw SheetError(QStringLiteral("第%1行第%2列的文字有 %3 个字，导入最多读 %4 个字的单元格。")
                         .arg(row)
                         .arg(column)
                         .arg(chars)
                         .arg(kMaxCellChars));
}

void TextCount::add(qint64 chars, int row) {
    chars_ += chars;
    if (chars_ <= kMaxFileBytes) return;
    throw SheetError(QStringLiteral("表格里的文字到第%1行超过了 %2 MB（几个单元格共用的文字，用几次算几次），"
                                    "导入最多读 %2 MB 的文字。")
                         .arg(row)
                         .arg(kMaxFileBytes / (1024 * 1024)));
}

void addCell(SheetCells& cells, int row, int column, const QString& text) {
    if (text.isEmpty()) return;
    if (column >= kMaxColumns)
        throw SheetError(QStringLiteral("第%1行第%2列有内容，导入最多读 %3 列的表格。")
                             .arg(row)
                             .arg(column + 1)
                             .arg(kMaxColumns));
    requireCellLength(text.size(), row, column + 1);
    requirePlainText(text, row, column + 1);
    cells.set(column, text);
}

void addRow(Sheet& sheet, int number, SheetCells cells, const ReadStop* stop) {
    if (stop && stop->stopped()) throw ReadStopped();
    if (cells.isEmpty()) return;
    if (sheet.rows.size() >= std::size_t(kMaxRows))
        throw SheetError(
            QStringLiteral("表格超过 %1 行（到第%2行），导入一次最多读 %1 行。").arg(kMaxRows).arg(number));
    sheet.rows.push_back({number, std::move(cells)});
}

QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return platform::fromGbk(bytes);
}

SheetFormat formatOf(const QByteArray& head) {
    if (head.startsWith("PK\x03\x04")) return SheetFormat::Xlsx;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return SheetFormat::BinaryXls;
    QByteArray start = head.left(512);
    if (start.startsWith("\xEF\xBB\xBF")) start.remove(0, 3);
    start = start.trimmed().toLower();
    if (start.startsWith("<html") || start.startsWith("<!doctype html") || start.startsWith("<table"))
        return SheetFormat::HtmlXls;
    return SheetFormat::Csv;
}

Sheet readSheet(const QString& path, const ReadStop* stop) {
    // A pipe or a device would keep the reader waiting for bytes that may
    // never come.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw SheetError(QStringLiteral("%1 不是一个普通的文件，导入只读电子表格文件。").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("无法打开文件：%1（%2）").arg(path, f.errorString()));
    requireReadableSize(f.size(), path);
    const QByteArray head = f.read(512);
    f.close();
    switch (formatOf(head)) {
        case SheetFormat::Xlsx:
            return readXlsx(path, stop);
        case SheetFormat::BinaryXls:
            return readBinaryXls(path, {}, stop);
        case SheetFormat::HtmlXls:
            return readHtmlSheet(readWhole(path), stop);
        case SheetFormat::Csv:
            break;
    }
    return readCsv(readWhole(path), stop);
}

Sheet readCsv(const QByteArray& bytes, const ReadStop* stop) {
    // memchr: a NUL is looked for in the whole file at the machine's speed.
    if (std::memchr(bytes.constData(), '\0', std::size_t(bytes.size())))
        throw SheetError(QStringLiteral("这不是一个文本（CSV）文件。"));
    const QString text = decodeText(bytes);
    Sheet sheet;
    SheetCells cells;
    QString cell;
    int number = 1;
    int column = 0;
    bool quoted = false;     // inside a quoted cell
    bool wasQuoted = false;  // the cell began with a quote
    // Texts repeat down a column (a region, a post code, a remark): a text
    // met lately in its column is shared rather than stored again, and each
    // text stored takes just the room it needs.
    constexpr std::size_t kRecent = 8;
    std::vector<std::array<QString, kRecent>> recent;  // by column
    std::vector<std::size_t> recentNext;
    const auto stored = [&](int col, const QString& t) {
        if (col >= kMaxColumns) return QString(t.constData(), t.size());  // refused by addCell
        if (std::size_t(col) >= recent.size()) {
            recent.resize(std::size_t(col) + 1);
            recentNext.resize(std::size_t(col) + 1);
        }
        std::array<QString, kRecent>& texts = recent[std::size_t(col)];
        for (const QString& r : texts)
            if (r.size() == t.size() && r == t) return r;
        QString made(t.constData(), t.size());
        texts[recentNext[std::size_t(col)]++ % kRecent] = made;
        return made;
    };
    const auto endCell = [&] {
        if (!cell.isEmpty()) addCell(cells, number, column, stored(column, cell));
        cell.truncate(0);  // its room serves the next cell
        ++column;
        wasQuoted = false;
    };
    const qsizetype n = text.size();
    const QChar* const data = text.constData();
    // The plain characters from i on up to the next one that means something
    // in the state the reader is in: taken into the cell as one piece.
    const auto plainRun = [&](qsizetype i, bool inQuotes) {
        qsizetype j = i;
        if (inQuotes) {
            while (j < n && data[j] != u'"') ++j;
        } else {
            while (j < n) {
                const char16_t u = data[j].unicode();
                if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') break;
                ++j;
            }
        }
        return j;
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (const qsizetype end = plainRun(i, quoted); end > i) {
            cell.append(data + i, end - i);
            i = end - 1;
            continue;
        }
        const QChar c = data[i];
        if (quoted) {
            // c is a quote
            if (i + 1 < n && data[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == u'"' && cell.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == u',') {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && data[i + 1] == u'\n') ++i;
            endCell();
            // The next row likely holds as many cells as this one.
            const int held = int(cells.entries().size());
            addRow(sheet, number++, std::move(cells), stop);
            cells = {};
            cells.reserve(held);
            column = 0;
        } else {
            cell += c;  // a quote inside an unquoted cell is kept as it is
        }
    }
    if (quoted) throw SheetError(QStringLiteral("第%1行的引号没有结束，文件不完整。").arg(number));
    if (!cell.isEmpty() || !cells.isEmpty() || column > 0 || wasQuoted) {
        endCell();
        addRow(sheet, number, std::move(cells), stop);
    }
    return sheet;
}

Sheet readHtmlSheet(const QByteArray& bytes, const ReadStop* stop) {
    // The program writes GBK and says GB2312; a file saved again as UTF-8 is
    // read as such.
    const QString text = decodeText(bytes);
    // One pass: each tag is looked for from where the last one was found, so
    // a row without cells or an end tag costs no search to the file's end.
    Finder rowStart(text, QLatin1StringView("<tr"));
    Finder rowEndTag(text, QLatin1StringView("</tr>"));
    Finder cellStart(text, QLatin1StringView("<td"));
    Finder cellEndTag(text, QLatin1StringView("</td>"));
    Finder tagEnd(text, QLatin1StringView(">"));
    Sheet sheet;
    int number = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype tr = rowStart.next(pos);
        if (tr < 0) break;
        qsizetype rowEnd = rowEndTag.next(tr);
        if (rowEnd < 0) rowEnd = text.size();
        ++number;
        SheetCells cells;
        int column = 0;
        qsizetype p = tagEnd.next(tr);
        while (p >= 0 && p < rowEnd) {
            const qsizetype td = cellStart.next(p);
            if (td < 0 || td >= rowEnd) break;
            const qsizetype open = tagEnd.next(td);
            if (open < 0 || open >= rowEnd) break;
            qsizetype close = cellEndTag.next(open);
            if (close < 0 || close > rowEnd) close = rowEnd;
            addCell(cells, number, column++, cellText(QStringView(text).mid(open + 1, close - open - 1)));
            p = close + 5;
        }
        addRow(sheet, number, std::move(cells), stop);
        pos = rowEnd + 5;
    }
    if (number == 0) throw SheetError(QStringLiteral("文件里没有表格。"));
    return sheet;
}

QByteArray csvBytes(const std::vector<QStringList>& rows) {
    QString out;
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0) out += u',';
            const QString& c = row[i];
            const bool quote = c.contains(u',') || c.contains(u'"') || c.contains(u'\n') ||
                               c.contains(u'\r') || c.startsWith(u' ') || c.endsWith(u' ');
            if (quote) {
                QString q = c;
                q.replace(u'"', QLatin1String("\"\""));
                out += u'"' + q + u'"';
            } else {
                out += c;
            }
        }
        out += QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

}  // namespace customers::import
