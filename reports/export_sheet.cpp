#include "reports/export_sheet.h"

#include "platform/core/durable_file.h"
#include "platform/core/encoding.h"
#include "reports/record_pages.h"
#include "store/record_store.h"

#include <array>
#include <memory>

namespace reports {

namespace {

// The worksheet's header, line by line, as spreadsheet programs expect it.
const char* const kHeader[] = {
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"",
    "xmlns:u1=\"“urn:schemas-microsoft-com:office:office”\"",
    "xmlns:u2=\"“urn:schemas-microsoft-com:office:excel”\"",
    "xmlns=\"http://www.w3.org/TR/REC-html40\">",
    "",
    "<head>",
    "<meta http-equiv=Content-Type content=\"text/html; charset=GB2312\">",
    "<meta name=ProgId content=Excel.Sheet>",
    "<meta name=Generator content=\"Microsoft Excel 9\">",
    "<link rel=File-List href=\"./4.files/filelist.xml\">",
    "<link rel=Edit-Time-Data href=\"./4.files/editdata.mso\">",
    "<link rel=OLE-Object-Data href=\"./4.files/oledata.mso\">",
    "<!--[if gte mso 9]><xml>",
    " <o:DocumentProperties>",
    "  <o:LastAuthor>qv</o:LastAuthor>",
    "  <o:LastSaved>2002-09-15T15:52:28Z</o:LastSaved>",
    "  <o:Version>9.2812</o:Version>",
    " </o:DocumentProperties>",
    "</xml><![endif]-->",
    "<style>",
    "<!--",
    // The cells' class: text, whatever the text looks like. First in the
    // sheet, before the rules some spreadsheet programs stop reading at.
    ".xl24",
    " {mso-style-parent:style0;",
    " mso-number-format:\"\\@\";}",
    "<!-table",
    " {mso-displayed-decimal-separator:“\\.”;",
    " mso-displayed-thousand-separator:“\\,”;}",
    "table",
    " {mso-displayed-decimal-separator:\"\\.\";",
    " mso-displayed-thousand-separator:\"\\,\";}",
    "@page",
    " {margin:1.0in .75in 1.0in .75in;",
    " mso-header-margin:.5in;",
    " mso-footer-margin:.5in;}",
    "tr",
    " {mso-height-source:auto;",
    " mso-ruby-visibility:none;}",
    "col",
    " {mso-width-source:auto;",
    " mso-ruby-visibility:none;}",
    "br",
    " {mso-data-placement:same-cell;}",
    ".style0",
    " {mso-number-format:General;",
    " text-align:general;",
    " vertical-align:bottom;",
    " white-space:nowrap;",
    " mso-rotate:0;",
    " mso-background-source:auto;",
    " mso-pattern:auto;",
    " color:windowtext;",
    " font-size:12.0pt;",
    " font-weight:400;",
    " font-style:normal;",
    " text-decoration:none;",
    " font-family:宋体;",
    " mso-generic-font-family:auto;",
    " mso-font-charset:134;",
    " border:none;",
    " mso-protection:locked visible;",
    " mso-style-name:常规;",
    " mso-style-id:0;}",
    "td",
    " {mso-style-parent:style0;",
    " padding-top:1px;",
    " padding-right:1px;",
    " padding-left:1px;",
    " mso-ignore:padding;",
    " color:windowtext;",
    " font-size:12.0pt;",
    " font-weight:400;",
    " font-style:normal;",
    " text-decoration:none;",
    " font-family:宋体;",
    " mso-generic-font-family:auto;",
    " mso-font-charset:134;",
    " mso-number-format:General;",
    " text-align:general;",
    " vertical-align:bottom;",
    " border:none;",
    " mso-background-source:auto;",
    " mso-pattern:auto;",
    " mso-protection:locked visible;",
    " white-space:nowrap;",
    " mso-rotate:0;}",
    "ruby",
    " {ruby-align:left;}",
    "rt",
    " {color:windowtext;",
    " font-size:9.0pt;",
    " font-weight:400;",
    " font-style:normal;",
    " text-decoration:none;",
    " font-family:宋体;",
    " mso-generic-font-family:auto;",
    " mso-font-charset:134;",
    " mso-char-type:none;",
    " display:none;}",
    "-->",
    "</style>",
    "<!--[if gte mso 9]><xml>",
    " <x:ExcelWorkbook>",
    "  <x:ExcelWorksheets>",
    "   <x:ExcelWorksheet>",
    "    <x:Name>Sheet1</x:Name>",
    "    <x:WorksheetOptions>",
    "     <x:DefaultRowHeight>285</x:DefaultRowHeight>",
    "     <x:Selected/>",
    "     <x:ProtectContents>False</x:ProtectContents>",
    "     <x:ProtectObjects>False</x:ProtectObjects>",
    "     <x:ProtectScenarios>False</x:ProtectScenarios>",
    "    </x:WorksheetOptions>",
    "   </x:ExcelWorksheet>",
    "   <x:ExcelWorksheet>",
    "    <x:Name>Sheet2</x:Name>",
    "    <x:WorksheetOptions>",
    "     <x:DefaultRowHeight>285</x:DefaultRowHeight>",
    "     <x:ProtectContents>False</x:ProtectContents>",
    "     <x:ProtectObjects>False</x:ProtectObjects>",
    "     <x:ProtectScenarios>False</x:ProtectScenarios>",
    "    </x:WorksheetOptions>",
    "   </x:ExcelWorksheet>",
    "   <x:ExcelWorksheet>",
    "    <x:Name>Sheet3</x:Name>",
    "    <x:WorksheetOptions>",
    "     <x:DefaultRowHeight>285</x:DefaultRowHeight>",
    "     <x:ProtectContents>False</x:ProtectContents>",
    "     <x:ProtectObjects>False</x:ProtectObjects>",
    "     <x:ProtectScenarios>False</x:ProtectScenarios>",
    "    </x:WorksheetOptions>",
    "   </x:ExcelWorksheet>",
    "  </x:ExcelWorksheets>",
    "  <x:WindowHeight>9030</x:WindowHeight>",
    "  <x:WindowWidth>14985</x:WindowWidth>",
    "  <x:WindowTopX>120</x:WindowTopX>",
    "  <x:WindowTopY>30</x:WindowTopY>",
    "  <x:ProtectStructure>False</x:ProtectStructure>",
    "  <x:ProtectWindows>False</x:ProtectWindows>",
    " </x:ExcelWorkbook>",
    "</xml><![endif]--><!--[if gte mso 9]><xml>",
    " <u1:DocumentProperties>",
    "  <u1:Author>qv</u1:Author>",
    "  <u1:LastAuthor>qv</u1:LastAuthor>",
    "  <u1:Created>2002-09-15T13:04:16Z</u1:Created>",
    "  <u1:LastSaved>2002-09-15T13:17:58Z</u1:LastSaved>",
    "  <u1:Company>AAA</u1:Company>",
    "  <u1:Version>9.2812</u1:Version>",
    " </u1:DocumentProperties>",
    "</xml><![endif]--><!--[if gte mso 9]><xml>",
    " <u1:OfficeDocumentSettings>",
    "  <u1:DownloadComponents/>",
    "  <u1:LocationOfComponents HRef=\"“file:///G:/msowc.cab”\"/>",
    " </u1:OfficeDocumentSettings>",
    "</xml><![endif]--><!--[if gte mso 9]><xml>",
    " <u2:ExcelWorkbook>",
    "  <u2:ExcelWorksheets>",
    "   <u2:ExcelWorksheet>",
    "    <u2:Name>Sheet1</u2:Name>",
    "    <u2:WorksheetOptions>",
    "     <u2:DefaultRowHeight>345</u2:DefaultRowHeight>",
    "     <u2:Selected/>",
    "     <u2:ProtectContents>False</u2:ProtectContents>",
    "     <u2:ProtectObjects>False</u2:ProtectObjects>",
    "     <u2:ProtectScenarios>False</u2:ProtectScenarios>",
    "    </u2:WorksheetOptions>",
    "   </u2:ExcelWorksheet>",
    "   <u2:ExcelWorksheet>",
    "    <u2:Name>Sheet2</u2:Name>",
    "    <u2:WorksheetOptions>",
    "     <u2:DefaultRowHeight>285</u2:DefaultRowHeight>",
    "     <u2:ProtectContents>False</u2:ProtectContents>",
    "     <u2:ProtectObjects>False</u2:ProtectObjects>",
    "     <u2:ProtectScenarios>False</u2:ProtectScenarios>",
    "    </u2:WorksheetOptions>",
    "   </u2:ExcelWorksheet>",
    "   <u2:ExcelWorksheet>",
    "    <u2:Name>Sheet3</u2:Name>",
    "    <u2:WorksheetOptions>",
    "     <u2:DefaultRowHeight>285</u2:DefaultRowHeight>",
    "     <u2:Panes>",
    "      <u2:Pane>",
    "       <u2:Number>3</u2:Number>",
    "       <u2:ActiveRow>26</u2:ActiveRow>",
    "       <u2:ActiveCol>2</u2:ActiveCol>",
    "      </u2:Pane>",
    "     </u2:Panes>",
    "     <u2:ProtectContents>False</u2:ProtectContents>",
    "     <u2:ProtectObjects>False</u2:ProtectObjects>",
    "     <u2:ProtectScenarios>False</u2:ProtectScenarios>",
    "    </u2:WorksheetOptions>",
    "   </u2:ExcelWorksheet>",
    "  </u2:ExcelWorksheets>",
    "  <u2:WindowHeight>9255</u2:WindowHeight>",
    "  <u2:WindowWidth>14985</u2:WindowWidth>",
    "  <u2:WindowTopX>120</u2:WindowTopX>",
    "  <u2:WindowTopY>60</u2:WindowTopY>",
    "  <u2:ProtectStructure>False</u2:ProtectStructure>",
    "  <u2:ProtectWindows>False</u2:ProtectWindows>",
    " </u2:ExcelWorkbook>",
    "</xml><![endif]-->",
    "</head>",
    "",
    "<body link=blue vlink=purple>",
    "",
    "<table x:str border=0 cellpadding=0 cellspacing=0 width=360 style='border-collapse:",
    " collapse;table-layout:fixed;width:270pt' u2:str>",
    " <col width=72 span=5 style='width:54pt'>",
};
static_assert(std::size(kHeader) == kSheetHeaderLineCount, "the worksheet header's line count");

constexpr char kLineEnd[] = "\r\n";
constexpr char kRowStart[] = "<tr height=19 style='mso-height-source:userset;height:14.25pt'>\r\n";
constexpr char kFirstCell[] = "<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>";
constexpr char kNextCell[] = "<td class=xl24 width=72 style='border-left:none;width:54pt'>";
constexpr char kCellEnd[] = "</td>\r\n";
constexpr char kRowEnd[] = "</tr>\r\n";
constexpr char kFooter[] = "</table>\r\n\r\n</body>\r\n\r\n</html>\r\n";

// Output is gathered into blocks of this size before each write.
constexpr qsizetype kBlock = 256 * 1024;

// GBK bytes of every BMP character, 0 for a character GBK lacks (and for
// ASCII, which is written as itself). Built once from the program's own GBK
// encoder, in one pass: it encodes as GB18030, which gives a GBK character
// its two GBK bytes and any other character four bytes whose second byte is
// a digit, so the output splits back into characters unambiguously.
class GbkTable {
public:
    GbkTable() : bytes_(std::make_unique<std::array<quint16, 0x10000>>()) {
        bytes_->fill(0);
        QString all;
        all.reserve(0x10000);
        std::vector<char16_t> chars;
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            chars.push_back(char16_t(c));
            all.append(QChar(char16_t(c)));
        }
        const QByteArray gbk = platform::toGbk(all);
        if (!split(gbk, chars)) byCharacter(chars);
    }
    // The two bytes (high byte first) or 0.
    quint16 operator[](char16_t c) const { return (*bytes_)[c]; }

private:
    bool split(const QByteArray& gbk, const std::vector<char16_t>& chars) {
        qsizetype at = 0;
        for (char16_t c : chars) {
            if (at >= gbk.size()) return false;
            const auto lead = quint8(gbk[at]);
            if (lead < 0x81 || lead == 0xFF || at + 1 >= gbk.size()) return false;
            const auto next = quint8(gbk[at + 1]);
            if (next >= 0x30 && next <= 0x39) {
                at += 4;
                continue;
            }
            (*bytes_)[c] = quint16(lead << 8 | next);
            at += 2;
        }
        return at == gbk.size();
    }
    // The slow way, should the encoder ever answer in another shape.
    void byCharacter(const std::vector<char16_t>& chars) {
        bytes_->fill(0);
        for (char16_t c : chars) {
            const QByteArray b = platform::toGbk(QString(QChar(c)));
            if (b.size() == 2 && platform::fitsGbk(QString(QChar(c))))
                (*bytes_)[c] = quint16(quint8(b[0]) << 8 | quint8(b[1]));
        }
    }
    std::unique_ptr<std::array<quint16, 0x10000>> bytes_;
};

const GbkTable& gbkTable() {
    static const GbkTable table;
    return table;
}

void appendNumber(QByteArray& out, char32_t c) {
    out.append("&#");
    out.append(QByteArray::number(uint(c)));
    out.append(';');
}

void appendCell(QByteArray& out, QStringView text, const GbkTable& gbk) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            switch (c) {
                case u'&':
                    out.append("&amp;");
                    break;
                case u'<':
                    out.append("&lt;");
                    break;
                case u'>':
                    out.append("&gt;");
                    break;
                case u'"':
                    out.append("&quot;");
                    break;
                case u'\r':
                    if (i + 1 < n && text[i + 1] == u'\n') ++i;
                    out.append("&#10;");
                    break;
                case u'\n':
                    out.append("&#10;");
                    break;
                case u' ':
                    // HTML folds a run of blanks into one and drops them at
                    // the ends; a reference is kept as the blank it stands for.
                    if (i == 0 || i + 1 == n || text[i - 1] == u' ' || text[i + 1] == u' ')
                        out.append("&#32;");
                    else
                        out.append(' ');
                    break;
                default:
                    out.append(char(c));
            }
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            appendNumber(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            appendNumber(out, 0xFFFD);  // half a pair is no character
        } else if (const quint16 b = gbk[c]) {
            out.append(char(b >> 8));
            out.append(char(b & 0xFF));
        } else {
            appendNumber(out, c);
        }
    }
}

// The output: blocks written to the temporary file, which becomes the
// output only when commit() succeeds.
class SheetFile {
public:
    explicit SheetFile(const QString& path) : file_(path) {}
    bool open() {
        buffer_.reserve(kBlock + 64 * 1024);
        return file_.open();
    }
    QByteArray& buffer() { return buffer_; }
    // Writes the buffer out once it is full; false when the write failed.
    bool spill() { return buffer_.size() < kBlock || flush(); }
    bool flush() {
        if (!buffer_.isEmpty() && !file_.write(buffer_)) return false;
        buffer_.resize(0);  // keeps its capacity for the next block
        return true;
    }
    bool commit() { return flush() && file_.commit(); }
    void discard() { file_.discard(); }
    // What failed, with the output's path and the system's reason.
    QString error() const { return file_.error(); }

private:
    platform::DurableFile file_;
    QByteArray buffer_;
};

ExportResult failure(ExportStatus status, QString detail) {
    ExportResult r;
    r.status = status;
    r.detail = std::move(detail);
    return r;
}

}  // namespace

const std::vector<QByteArray>& sheetHeaderLines() {
    static const std::vector<QByteArray> lines = [] {
        std::vector<QByteArray> l;
        for (const char* line : kHeader) l.push_back(platform::toGbk(QString::fromUtf8(line)));
        return l;
    }();
    return lines;
}

QByteArray sheetCellText(QStringView text) {
    QByteArray out;
    appendCell(out, text, gbkTable());
    return out;
}

QString photoCellText(qsizetype bytes) {
    return bytes > 0 ? QStringLiteral("[图片 %1 字节]").arg(bytes) : QString();
}

ExportResult chooseFields(const store::Layout& layout, const QStringList& fieldNames,
                          const QString& sourcePath, std::vector<int>* fields) {
    fields->clear();
    if (fieldNames.isEmpty()) {
        for (int f = 1; f <= int(layout.size()); ++f) fields->push_back(f);
        return {};
    }
    for (const QString& name : fieldNames) {
        int found = 0;
        for (int f = 1; f <= int(layout.size()) && !found; ++f)
            if (layout[std::size_t(f - 1)].name == name) found = f;
        if (!found)
            return failure(ExportStatus::UnknownField,
                           QStringLiteral("%1: no field named \"%2\"").arg(sourcePath, name));
        fields->push_back(found);
    }
    return {};
}

ExportResult writeSpreadsheet(const QString& sourcePath, const QString& outputPath,
                              const QStringList& fieldNames, ExportProgress* progress) {
    // The source first: a file that cannot be read leaves nothing behind.
    store::RecordStore source;
    store::Table table;
    store::Layout layout;
    std::vector<int> fields;
    int count = 0;
    try {
        table = source.open(sourcePath);
        layout = table.layout();
        count = table.count();
    } catch (const store::StoreError& e) {
        return failure(ExportStatus::SourceUnavailable, QString::fromStdString(e.what()));
    }
    if (const ExportResult chosen = chooseFields(layout, fieldNames, sourcePath, &fields); !chosen.ok())
        return chosen;

    const GbkTable& gbk = gbkTable();
    SheetFile out(outputPath);
    if (!out.open()) return failure(ExportStatus::WriteFailed, out.error());
    const auto writeFailed = [&] {
        const QString why = out.error();
        out.discard();
        return failure(ExportStatus::WriteFailed, why);
    };
    QByteArray& buf = out.buffer();
    for (const QByteArray& line : sheetHeaderLines()) {
        buf.append(line);
        buf.append(kLineEnd);
    }
    if (!out.flush()) return writeFailed();
    if (progress && !progress->advance(0, count)) {
        out.discard();
        return failure(ExportStatus::Stopped, QStringLiteral("stopped"));
    }

    // The name row.
    buf.append(kRowStart);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        buf.append(k == 0 ? kFirstCell : kNextCell);
        appendCell(buf, layout[std::size_t(fields[k] - 1)].name, gbk);
        buf.append(kCellEnd);
    }
    buf.append(kRowEnd);

    enum class Stop { No, WriteFailed, Stopped } stop = Stop::No;
    try {
        table.walk([&](int n, const store::Values& values) {
            buf.append(kRowStart);
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const int f = fields[k];
                const store::FieldType type = layout[std::size_t(f - 1)].type;
                const QVariant& value = values[std::size_t(f - 1)];
                buf.append(k == 0 ? kFirstCell : kNextCell);
                if (type == store::FieldType::Text)
                    appendCell(buf, value.toString(), gbk);
                else if (type == store::FieldType::Bytes)
                    appendCell(buf, photoCellText(value.toByteArray().size()), gbk);
                else
                    appendCell(buf, RecordPages::textOf(value, type), gbk);
                buf.append(kCellEnd);
            }
            buf.append(kRowEnd);
            if (!out.spill())
                stop = Stop::WriteFailed;
            else if (progress && !progress->advance(n, count))
                stop = Stop::Stopped;
            return stop == Stop::No;
        });
    } catch (const store::StoreError& e) {
        out.discard();
        return failure(ExportStatus::SourceUnavailable, QString::fromStdString(e.what()));
    }
    if (stop == Stop::WriteFailed) return writeFailed();
    if (stop == Stop::Stopped) {
        out.discard();
        return failure(ExportStatus::Stopped, QStringLiteral("stopped"));
    }
    buf.append(kFooter);
    if (!out.commit()) return writeFailed();
    ExportResult done;
    done.records = count;
    return done;
}

}  // namespace reports
