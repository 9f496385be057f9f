#include "reports/customer_reports.h"

#include "reports/record_rows.h"
#include "store/tables.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace reports {

namespace f = store::customer;

namespace {

const QString kReportSuffix = QStringLiteral("客户资料");
constexpr int kListColumns = 14;
constexpr int kListHeaderRows = 3;
constexpr int kLabelHeaderRows = 2;
constexpr int kLabelBandLastColumn = 8;

// The title of the main variants: the company name read now, or the
// placeholder.
QString nowTitle(const ReportCompany& company, ListVariant variant) {
    const QString& name = company.now[app::CompanyInfo::Name];
    return name.isEmpty() ? placeholderTitle(variant) : name + kReportSuffix;
}

// The field printed in column c of a list row.
int listField(int column, ListVariant variant) {
    if (column == kListColumns && variant == ListVariant::Main) return f::Remarks;
    return column;
}

}  // namespace

ReportCompany reportCompany(const app::Program& program) {
    return ReportCompany{app::readCompanyInfo(program.settingsFile()), program.companyHeader};
}

QString placeholderTitle(ListVariant variant) {
    return variant == ListVariant::Main ? QStringLiteral("？？？？...客户资料")
                                        : QStringLiteral("????...客户资料");
}

// --- Customer list sheet ---------------------------------------------------------------

void fillCustomerList(Sheet& sheet, const store::Table& customers, ListVariant variant,
                      const ReportCompany& company) {
    const bool main = variant == ListVariant::Main;
    const app::CompanyInfo& now = company.now;
    const app::CompanyHeader& header = company.header;
    // The query variant takes its title from the program's copy once the
    // settings file names a company.
    if (main)
        sheet.SetCellText(1, 1, nowTitle(company, variant));
    else
        sheet.SetCellText(
            1, 1,
            now[app::CompanyInfo::Name].isEmpty() ? placeholderTitle(variant) : header.name + kReportSuffix);
    sheet.SetCellText(2, 1, QStringLiteral("公司地址：") + header.address);
    sheet.SetCellText(2, 5, QStringLiteral("公司电话：") + header.phone1);
    sheet.SetCellText(2, 9,
                      QStringLiteral("联系人:") + (main ? now[app::CompanyInfo::Contact] : header.contact));
    sheet.SetCellText(2, 12, QStringLiteral("联系电话：") + now[app::CompanyInfo::ContactPhone]);

    const RecordPages names(customers);
    for (int c = 1; c <= kListColumns; ++c)
        sheet.SetCellText(kListHeaderRows, c, names.fieldName(listField(c, variant)));
    sheet.SetFixedRows(kListHeaderRows);
    sheet.KeepRows(kListHeaderRows);
    sheet.SetFollowingRows(listRows(sheet, customers, kListColumns,
                                    [variant](int column) { return listField(column, variant); }));
}

// --- Customer label sheet -----------------------------------------------------------------

int labelFirstRow(int k) { return kLabelHeaderRows + 1 + kLabelBlockRows * (k - 1); }

void fillCustomerLabels(Sheet& sheet, const store::Table& customers, ListVariant variant,
                        const ReportCompany& company) {
    const app::CompanyInfo& now = company.now;
    sheet.SetCellText(1, 1, nowTitle(company, ListVariant::Main));
    sheet.SetCellText(2, 1, QStringLiteral("公司名称:") + now[app::CompanyInfo::Name]);
    sheet.SetCellText(2, 5, QStringLiteral("公司地址:") + now[app::CompanyInfo::Address]);
    sheet.SetFixedRows(kLabelHeaderRows);

    // Each row of a label: caption and field on the left, caption and field
    // on the right (field 0: the row has no field there).
    struct LabelRow {
        const char* leftCaption;
        int leftField;
        const char* rightCaption;
        int rightField;
    };
    static const LabelRow kCommonRows[] = {
        {"公司名称:", f::Name, "公司地址:", f::Address},
        {"联系人：", f::Contact, "联系人电话：", f::ContactPhone},
        {"联系人手机：", f::ContactMobile, "公司电话1：", f::Phone1},
        {"公司电话2：", f::Phone2, "公司传真：", f::Fax},
        {"网页：", f::Web, "电子信箱：", f::Email},
    };
    static const LabelRow kMainLastRows[] = {
        {"公司账号：", f::Account, "区域：", f::Region},
        {"邮政编码：", f::PostCode, "备注：", f::Remarks},
    };
    static const LabelRow kQueryLastRows[] = {
        {"区域：", f::Region, "邮政编码：", f::PostCode},
        {"拼音简码：", f::ShortCode, "备注：", f::Remarks},
    };
    const LabelRow* lastRows = variant == ListVariant::Main ? kMainLastRows : kQueryLastRows;

    // The block of one label in the look of the template's first block (its
    // rows below the header), and an empty row after it.
    std::vector<CellFormat> formats;
    for (int c = 1; c <= sheet.columnCount(); ++c) formats.push_back(sheet.columnFormat(c));
    RowPattern block = RowPattern::empty(kLabelBlockRows, sheet.appendedRowHeight(), formats);
    block.separatorRows = kLabelBlockRows - 7;
    for (int i = 0; i < 7; ++i) {
        const int templateRow = kLabelHeaderRows + 1 + i;
        const int row = i + 1;
        if (templateRow <= sheet.ownRowCount()) {
            block.heights[std::size_t(i)] = sheet.rowHeight(templateRow);
            for (int c = 1; c <= block.columns; ++c)
                block.at(row, c).format = sheet.cell(templateRow, c).format;
        }
        const LabelRow& r = i < 5 ? kCommonRows[i] : lastRows[i - 5];
        const auto caption = [&](int column, const char* text) {
            if (column > block.columns) return;
            block.at(row, column).kind = PatternCell::Caption;
            block.at(row, column).text = QString::fromUtf8(text);
        };
        const auto field = [&](int column, int field) {
            if (column > block.columns) return;
            PatternCell& cell = block.at(row, column);
            cell.kind = PatternCell::Field;
            cell.field = field;
            // A long value wraps within its column, its row growing.
            cell.format.wrap = true;
        };
        caption(2, r.leftCaption);
        field(3, r.leftField);
        caption(5, r.rightCaption);
        field(6, r.rightField);
        if (i % 2 == 0)
            for (int c = 1; c <= std::min(kLabelBandLastColumn, block.columns); ++c)
                block.at(row, c).background = kLabelBand;
    }
    if (block.columns >= 1) {
        block.at(1, 1).kind = PatternCell::RecordNumber;
        block.at(1, 1).text = QStringLiteral("【%1】");
    }
    sheet.KeepRows(kLabelHeaderRows);
    sheet.SetFollowingRows(std::make_shared<RecordRows>(customers, std::move(block)));
}

// --- Single customer sheet --------------------------------------------------------------------

CustomerValues CustomerValues::fromRecord(const store::Values& v) {
    const auto text = [&](int field) {
        return field <= int(v.size()) ? v[std::size_t(field - 1)].toString() : QString();
    };
    CustomerValues c;
    c.name = text(f::Name);
    c.address = text(f::Address);
    c.contact = text(f::Contact);
    c.contactPhone = text(f::ContactPhone);
    c.mobile = text(f::ContactMobile);
    c.phone1 = text(f::Phone1);
    c.phone2 = text(f::Phone2);
    c.fax = text(f::Fax);
    c.web = text(f::Web);
    c.email = text(f::Email);
    c.account = text(f::Account);
    c.region = text(f::Region);
    c.postCode = text(f::PostCode);
    c.shortCode = text(f::ShortCode);
    c.remarks = text(f::Remarks);
    if (f::Photo <= int(v.size())) c.photo = v[f::Photo - 1].toByteArray();
    return c;
}

void fillCustomerSheet(Sheet& sheet, const CustomerValues& v, const ReportCompany& company) {
    sheet.SetCellText(1, 1, company.now[app::CompanyInfo::Name] + kReportSuffix);
    sheet.SetCellText(2, 1, QStringLiteral("客户名称"));
    sheet.SetCellText(2, 2, v.name);
    // The value cells: left aligned, wrapped, underlined.
    sheet.FormatRange(2, 2, 8, 1, Sheet::kValueStyle);
    sheet.FormatRange(4, 5, 3, 1, Sheet::kValueStyle);
    sheet.FormatRange(6, 7, 1, 1, Sheet::kValueStyle);
    sheet.FormatRange(5, 8, 1, 1, Sheet::kValueStyle);
    sheet.SetCellPicture(2, 7, v.photo);

    struct Cell {
        int row;
        int column;
        QString text;
    };
    const Cell cells[] = {
        {3, 1, QStringLiteral("客户地址")},   {3, 2, v.address},
        {4, 1, QStringLiteral("联系人")},     {4, 2, v.contact},
        {4, 4, QStringLiteral("联系电话")},   {4, 5, v.contactPhone},
        {5, 1, QStringLiteral("联系人手机")}, {5, 2, v.mobile},
        {5, 4, QStringLiteral("公司电话1")},  {5, 5, v.phone1},
        {6, 1, QStringLiteral("公司电话2")},  {6, 2, v.phone2},
        {6, 4, QStringLiteral("公司传真")},   {6, 5, v.fax},
        {7, 1, QStringLiteral("网页")},       {7, 2, v.web},
        {7, 5, QStringLiteral("电子邮件")},   {7, 6, v.email},
        {9, 1, QStringLiteral("所属地区")},   {9, 2, v.region},
        {9, 4, QStringLiteral("邮政编码")},   {9, 5, v.postCode},
        {10, 1, QStringLiteral("备注")},      {10, 2, v.remarks},
    };
    for (const Cell& c : cells) sheet.SetCellText(c.row, c.column, c.text);
    if (v.withAccount) {
        sheet.SetCellText(8, 1, QStringLiteral("公司帐号"));
        sheet.SetCellText(8, 2, v.account);
    }
}

}  // namespace reports
