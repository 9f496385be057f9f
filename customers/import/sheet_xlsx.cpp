// .xlsx: a ZIP archive of XML parts. The first sheet of the workbook is read,
// its cells as text: shared strings, inline strings, formula results and
// numbers (an integral number without a decimal point or exponent).
#include "customers/import/sheet.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <memory>

#include <zip.h>

namespace customers::import {

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

[[noreturn]] void damaged(const QString& detail) {
    throw SheetError(QStringLiteral("这个 .xlsx 文件无法读取：%1").arg(detail));
}

// The part's bytes; empty and false when the archive has no such part.
bool readPart(zip_t* z, const QString& name, QByteArray* out) {
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, n.constData(), 0, &st) != 0) return false;
    // The size the archive's directory gives, checked before anything is
    // unpacked; no more than that is read.
    if (!(st.valid & ZIP_STAT_SIZE)) damaged(QStringLiteral("%1 没有标明大小").arg(name));
    requireReadableSize(qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(kMaxFileBytes) + 1)), name);
    zip_file_t* f = zip_fopen(z, n.constData(), 0);
    if (!f) damaged(QStringLiteral("%1 打不开").arg(name));
    out->resize(qsizetype(st.size));
    const zip_int64_t got = st.size ? zip_fread(f, out->data(), st.size) : 0;
    zip_fclose(f);
    if (got < 0 || zip_uint64_t(got) != st.size) damaged(QStringLiteral("%1 不完整").arg(name));
    return true;
}

void requireWellFormed(const QXmlStreamReader& xml, const QString& part) {
    if (xml.hasError()) damaged(QStringLiteral("%1（%2）").arg(part, xml.errorString()));
}

// A string as the sheet stores it: a character XML cannot carry (a carriage
// return, another control character) is written "_xHHHH_", and a text that
// itself looks like that has its underscore written "_x005F_".
QString unescaped(const QString& stored) {
    if (!stored.contains(QLatin1String("_x"))) return stored;
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size();) {
        if (stored[i] == u'_' && i + 6 < stored.size() && stored[i + 1] == u'x' && stored[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(stored).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));  // a control character is refused with the cell
                i += 7;
                continue;
            }
        }
        out += stored[i++];
    }
    return out;
}

// Text of the <t> elements under the current element (a shared string or an
// inline string, rich text runs included; phonetic runs left out).
QString stringItem(QXmlStreamReader& xml) {
    QString text;
    int phonetic = 0;
    const QString endName = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += unescaped(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == endName)
                break;
        }
    }
    return text;
}

QStringList sharedStrings(const QByteArray& bytes) {
    QStringList out;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) out << stringItem(xml);
    }
    requireWellFormed(xml, QStringLiteral("sharedStrings.xml"));
    return out;
}

// The part of the workbook's first sheet ("xl/worksheets/sheet1.xml" ...).
QString firstSheetPart(zip_t* z) {
    QByteArray workbook;
    QByteArray rels;
    if (!readPart(z, QStringLiteral("xl/workbook.xml"), &workbook) ||
        !readPart(z, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels))
        return QStringLiteral("xl/worksheets/sheet1.xml");
    QString firstId;
    {
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd() && firstId.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id")) firstId = a.value().toString();
            }
        }
        if (firstId.isEmpty()) requireWellFormed(xml, QStringLiteral("workbook.xml"));
    }
    if (firstId.isEmpty()) damaged(QStringLiteral("工作簿里没有工作表"));
    QXmlStreamReader xml(rels);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
            xml.attributes().value(QLatin1String("Id")) == firstId) {
            QString target = xml.attributes().value(QLatin1String("Target")).toString();
            if (target.startsWith(u'/')) return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    requireWellFormed(xml, QStringLiteral("workbook.xml.rels"));
    damaged(QStringLiteral("找不到第一个工作表"));
}

// Column (from 0) of a cell reference such as "AB12"; -1 when it has none.
int columnOf(QStringView ref) {
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        const char16_t c = ref[i].toUpper().unicode();
        if (c < u'A' || c > u'Z') return -1;
        col = col * 26 + (c - u'A' + 1);
        if (col > 16384) return -1;
    }
    return i == 0 ? -1 : col - 1;
}

// A number cell as text: integral values without a fraction or exponent.
QString numberText(const QString& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return v;
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

}  // namespace

Sheet readXlsx(const QString& path, const ReadStop* stop) {
    int error = 0;
    Zip z(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!z) damaged(QStringLiteral("不是一个完好的 ZIP 压缩包"));

    QStringList strings;
    QByteArray bytes;
    if (readPart(z.get(), QStringLiteral("xl/sharedStrings.xml"), &bytes)) strings = sharedStrings(bytes);
    const QString part = firstSheetPart(z.get());
    if (!readPart(z.get(), part, &bytes)) damaged(QStringLiteral("缺少工作表 %1").arg(part));

    Sheet sheet;
    QXmlStreamReader xml(bytes);
    int rowNumber = 0;
    SheetCells cells;
    // A shared string counts once for every cell that shows it: a short sheet
    // may name one long string many times.
    TextCount text;
    const auto endRow = [&] {
        addRow(sheet, rowNumber, std::move(cells), stop);
        cells = {};
    };
    int nextCol = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            if (xml.isEndElement() && xml.name() == QLatin1String("row")) endRow();
            continue;
        }
        if (xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            rowNumber = r > 0 ? r : rowNumber + 1;
            nextCol = 0;
        } else if (xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attrs = xml.attributes();
            int col = columnOf(attrs.value(QLatin1String("r")));
            if (col < 0) col = nextCol;
            nextCol = col + 1;
            const QString type = attrs.value(QLatin1String("t")).toString();
            QString value;
            QString inlineText;
            bool hasInline = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("c")) break;
                if (!xml.isStartElement()) continue;
                if (xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.name() == QLatin1String("is")) {
                    inlineText = stringItem(xml);
                    hasInline = true;
                }
            }
            QString cell;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= strings.size())
                    damaged(QStringLiteral("共享字符串的编号不对"));
                cell = strings[index];
            } else if (type == QLatin1String("inlineStr") || hasInline) {
                cell = inlineText;
            } else if (type == QLatin1String("b")) {
                cell = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type.isEmpty() || type == QLatin1String("n")) {
                cell = value.isEmpty() ? QString() : numberText(value);
            } else {
                cell = unescaped(value);  // str (a formula's text), e, d
            }
            text.add(cell.size(), rowNumber);
            addCell(cells, rowNumber, col, cell);
        }
    }
    requireWellFormed(xml, part);
    endRow();
    return sheet;
}

}  // namespace customers::import
