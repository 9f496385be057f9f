// The text formats: CSV, and the HTML table this program writes as .xls.
#include "customers/import/sheet.h"
#include "platform/core/encoding.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace customers::import {

namespace {

bool allEmpty(const QStringList& cells) {
    for (const QString& c : cells)
        if (!c.isEmpty()) return false;
    return true;
}

void addRow(Sheet& sheet, int number, QStringList cells) {
    while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
    if (allEmpty(cells)) return;
    sheet.rows.push_back({number, std::move(cells)});
}

QByteArray readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("无法打开文件：%1（%2）").arg(path, f.errorString()));
    QByteArray bytes = f.readAll();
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
            const qsizetype semi = raw.indexOf(u';', i + 1);
            if (semi > i + 1 && semi - i <= 10) {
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

}  // namespace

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

Sheet readSheet(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("无法打开文件：%1（%2）").arg(path, f.errorString()));
    const QByteArray head = f.read(512);
    f.close();
    switch (formatOf(head)) {
        case SheetFormat::Xlsx:
            return readXlsx(path);
        case SheetFormat::BinaryXls:
            return readBinaryXls(path);
        case SheetFormat::HtmlXls:
            return readHtmlSheet(readWhole(path));
        case SheetFormat::Csv:
            break;
    }
    return readCsv(readWhole(path));
}

Sheet readCsv(const QByteArray& bytes) {
    if (bytes.contains('\0')) throw SheetError(QStringLiteral("这不是一个文本（CSV）文件。"));
    const QString text = decodeText(bytes);
    Sheet sheet;
    QStringList cells;
    QString cell;
    int number = 1;
    bool quoted = false;     // inside a quoted cell
    bool wasQuoted = false;  // the cell began with a quote
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        if (c == u'"' && cell.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == u',') {
            cells << cell;
            cell.clear();
            wasQuoted = false;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            cells << cell;
            addRow(sheet, number++, std::move(cells));
            cells = {};
            cell.clear();
            wasQuoted = false;
        } else {
            cell += c;  // a quote inside an unquoted cell is kept as it is
        }
    }
    if (quoted) throw SheetError(QStringLiteral("第%1行的引号没有结束，文件不完整。").arg(number));
    if (!cell.isEmpty() || !cells.isEmpty() || wasQuoted) {
        cells << cell;
        addRow(sheet, number, std::move(cells));
    }
    return sheet;
}

Sheet readHtmlSheet(const QByteArray& bytes) {
    // The program writes GBK and says GB2312; a file saved again as UTF-8 is
    // read as such.
    const QString text = decodeText(bytes);
    Sheet sheet;
    int number = 0;
    qsizetype pos = 0;
    while (true) {
        const qsizetype tr = text.indexOf(QLatin1String("<tr"), pos, Qt::CaseInsensitive);
        if (tr < 0) break;
        qsizetype rowEnd = text.indexOf(QLatin1String("</tr>"), tr, Qt::CaseInsensitive);
        if (rowEnd < 0) rowEnd = text.size();
        ++number;
        QStringList cells;
        qsizetype p = text.indexOf(u'>', tr);
        while (p >= 0 && p < rowEnd) {
            const qsizetype td = text.indexOf(QLatin1String("<td"), p, Qt::CaseInsensitive);
            if (td < 0 || td >= rowEnd) break;
            const qsizetype open = text.indexOf(u'>', td);
            if (open < 0 || open >= rowEnd) break;
            qsizetype close = text.indexOf(QLatin1String("</td>"), open, Qt::CaseInsensitive);
            if (close < 0 || close > rowEnd) close = rowEnd;
            cells << cellText(QStringView(text).mid(open + 1, close - open - 1));
            p = close + 5;
        }
        addRow(sheet, number, std::move(cells));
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
