#pragma once
// The customer reports, cell by cell, on a sheet already loaded with its
// template: the customer list sheet (dadyk.grd), the customer label sheet
// (bqdy.grd) and the single customer sheet (ddzldy.grd).
//
// Company values come in two kinds: the settings file's section "jbxx" as it
// is when the report is built (ReportCompany::now, read by reportCompany())
// and the program's CompanyHeader (ReportCompany::header).
//
// The list and label sheets keep their header rows in the sheet and give the
// records' rows as they are printed or shown (RecordRows: the table is read a
// page of records at a time and its cursor stays where it was), so a report
// over many customers holds no more than a few pages of them; photos are
// never read. A file that fails while the rows are read throws StoreError.
// Values in the records' rows wrap within their columns on paper.

#include "program/company_info.h"
#include "program/program.h"
#include "reports/sheet.h"
#include "store/record_store.h"

#include <QByteArray>
#include <QString>

namespace reports {

// Templates in the data folder.
inline constexpr const char* kCustomerListTemplate = "dadyk.grd";
inline constexpr const char* kCustomerLabelTemplate = "bqdy.grd";
inline constexpr const char* kCustomerSheetTemplate = "ddzldy.grd";

// The company values of one report.
struct ReportCompany {
    app::CompanyInfo now;       // section "jbxx" of the settings file, read now
    app::CompanyHeader header;  // the program's copy
};
ReportCompany reportCompany(const app::Program& program);

// The main window prints the customer table; the query window its result
// table, with a few cells of its own.
enum class ListVariant { Main, Query };

// The placeholder titles for an empty company name.
QString placeholderTitle(ListVariant variant);  // "？？？？...客户资料" / "????...客户资料"

// Customer list sheet: header rows 1 to 3, then one row per record of
// `customers` from row 4, each lined all round, and one empty row at the end.
// The main variant prints field 15 (remarks) in column 14, the query variant
// field 14 (short code). The caller calls PrepareSheet first where the
// report does (the main variant).
void fillCustomerList(Sheet& sheet, const store::Table& customers, ListVariant variant,
                      const ReportCompany& company);

// Customer label sheet: header rows 1 and 2, then a block of seven rows per
// record, R = 3 + 8 (k - 1) for record k, in the look of the template's rows
// 3 to 9, a grey band on its rows R, R+2, R+4 and R+6, and an empty row after
// each block. A block is printed whole on one page.
void fillCustomerLabels(Sheet& sheet, const store::Table& customers, ListVariant variant,
                        const ReportCompany& company);
inline constexpr int kLabelBand = 0xC0C0C0;
inline constexpr int kLabelBlockRows = 8;
int labelFirstRow(int k);

// What a customer form shows (the boxes, not a record read again).
struct CustomerValues {
    QString name, address, contact, contactPhone, mobile, phone1, phone2, fax, web, email, account;
    QString region;  // the text of the region box
    QString postCode, shortCode, remarks;
    QByteArray photo;  // empty when there is none
    // The add-record window has no company-account box: its sheet leaves
    // the account row empty.
    bool withAccount = true;

    // From the sixteen values of a customer record, in field order.
    static CustomerValues fromRecord(const store::Values& values);
};

// Single customer sheet (the short code is not printed).
void fillCustomerSheet(Sheet& sheet, const CustomerValues& values, const ReportCompany& company);

}  // namespace reports
