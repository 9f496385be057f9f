#include "reports/customer_reports.h"

#include "reports/record_pages.h"
#include "store/tables.h"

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

    const RecordPages pages(customers);
    for (int c = 1; c <= kListColumns; ++c)
        sheet.SetCellText(kListHeaderRows, c, pages.fieldName(listField(c, variant)));
    sheet.SetFixedRows(kListHeaderRows);
    sheet.AppendRows(1);
    for (int i = 1; i <= pages.count(); ++i) {
        const int row = i + kListHeaderRows;
        for (int c = 1; c <= kListColumns; ++c)
            sheet.SetCellText(row, c, pages.text(i, listField(c, variant)));
        sheet.SetRangeBorders(row, 1, kListColumns, rangeLine::All);
        sheet.AppendRows(1);
    }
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

    const RecordPages pages(customers);
    for (int k = 1; k <= pages.count(); ++k) {
        const int first = labelFirstRow(k);
        sheet.SetCellText(first, 1, QStringLiteral("【%1】").arg(k));
        for (int i = 0; i < 7; ++i) {
            const LabelRow& r = i < 5 ? kCommonRows[i] : lastRows[i - 5];
            const int row = first + i;
            sheet.SetCellText(row, 2, QString::fromUtf8(r.leftCaption));
            sheet.SetCellText(row, 3, pages.text(k, r.leftField));
            sheet.SetCellText(row, 5, QString::fromUtf8(r.rightCaption));
            sheet.SetCellText(row, 6, pages.text(k, r.rightField));
            if (i % 2 == 0) sheet.SetRangeBackground(row, 1, kLabelBandLastColumn, kLabelBand);
        }
        sheet.AppendRows(kLabelBlockRows);
    }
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
