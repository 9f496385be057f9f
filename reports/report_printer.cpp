#include "reports/report_printer.h"

#include "platform/ui/message_box.h"
#include "program/long_work.h"
#include "program/program.h"
#include "reports/report_grid.h"
#include "store/tables.h"

#include <QWidget>

namespace reports {

namespace {

ReportGrid* hiddenGrid(QWidget* window, const QString& name) {
    auto* grid = new ReportGrid(window);
    grid->setObjectName(name);
    grid->hide();
    return grid;
}

}  // namespace

ReportPrinter::ReportPrinter(app::Program& program, QWidget* window)
    : QObject(window),
      program_(program),
      window_(window),
      listGrid_(hiddenGrid(window, QStringLiteral("表格1"))),
      customerGrid_(hiddenGrid(window, QStringLiteral("表格3"))),
      personGrid_(hiddenGrid(window, QStringLiteral("表格4"))),
      personListGrid_(hiddenGrid(window, QStringLiteral("表格5"))),
      queryGrid_(hiddenGrid(window, QStringLiteral("queryReportGrid"))) {}

ReportPrinter::~ReportPrinter() = default;

QString ReportPrinter::templateFailureText() { return QStringLiteral("打开Dorvane模板失败!"); }
QString ReportPrinter::personTemplateFailureText() { return QStringLiteral("打开个人信息模板失败!"); }
QString ReportPrinter::templateFailureTitle() { return QStringLiteral("错误"); }
QString ReportPrinter::directPrintTitle(const QString& companyName) {
    return companyName + QStringLiteral("客户资料");
}

template <typename Fill>
bool ReportPrinter::build(ReportGrid& grid, const char* templateName, const QString& failure, Prepare prepare,
                          const PrintSettings& settings, Fill fill) {
    // Refused, building nothing, when other long work runs.
    const app::LongWork work(program_, QStringLiteral("打印"));
    Sheet sheet;
    if (!sheet.LoadTemplate(program_.dataFile(QString::fromUtf8(templateName)))) {
        platform::messageBox(failure, platform::box::Stop, templateFailureTitle(), window_);
        return false;
    }
    if (prepare == Prepare::Yes) sheet.PrepareSheet();
    // The grid's previous report goes before the new one is filled, so that
    // a list over many customers is never held twice. A record file that
    // fails midway leaves the grid empty.
    grid.sheet() = Sheet();
    grid.SetFixedRows(0);  // through the grid, so that its view reads the change
    if (&grid == listGrid_) listFilled_ = false;
    fill(sheet);
    grid.sheet() = std::move(sheet);
    // Through the grid, so that its view reads the new sheet.
    grid.SetFixedRows(grid.sheet().fixedRows());
    grid.SetPrintSettings(settings);
    return true;
}

void ReportPrinter::preview(ReportGrid& grid) {
    // The preview pages through the report while the operator looks at it:
    // nothing else runs long work or changes records meanwhile.
    const app::LongWork work(program_, QStringLiteral("打印预览"));
    grid.Preview();
}

bool ReportPrinter::buildCustomerList() {
    const store::Table customers = program_.table(store::kCustomerFile);
    const ReportCompany company = reportCompany(program_);
    if (!build(*listGrid_, kCustomerListTemplate, templateFailureText(), Prepare::Yes,
               PrintSettings::listSheet(),
               [&](Sheet& s) { fillCustomerList(s, customers, ListVariant::Main, company); }))
        return false;
    listFilled_ = true;
    return true;
}

bool ReportPrinter::previewCustomerList() {
    if (!buildCustomerList()) return false;
    preview(*listGrid_);
    return true;
}

bool ReportPrinter::previewCustomerLabels() {
    const store::Table customers = program_.table(store::kCustomerFile);
    const ReportCompany company = reportCompany(program_);
    if (!build(*listGrid_, kCustomerLabelTemplate, templateFailureText(), Prepare::Yes,
               PrintSettings::labelSheet(),
               [&](Sheet& s) { fillCustomerLabels(s, customers, ListVariant::Main, company); }))
        return false;
    listFilled_ = true;
    preview(*listGrid_);
    return true;
}

void ReportPrinter::printDirect() {
    program_.refuseDuringWork();  // before the print dialog asks anything
    if (!listFilled_ && !buildCustomerList()) return;
    if (!listGrid_->PrintSetup()) return;
    const app::LongWork work(program_, QStringLiteral("打印"));
    listGrid_->Print(directPrintTitle(program_.companyHeader.name));
}

bool ReportPrinter::printCustomer(const CustomerValues& values) {
    const ReportCompany company = reportCompany(program_);
    if (!build(*customerGrid_, kCustomerSheetTemplate, templateFailureText(), Prepare::No,
               PrintSettings::singleRecordSheet(), [&](Sheet& s) { fillCustomerSheet(s, values, company); }))
        return false;
    preview(*customerGrid_);
    return true;
}

bool ReportPrinter::printPerson(const PersonValues& values) {
    if (!build(*personGrid_, kPersonSheetTemplate, personTemplateFailureText(), Prepare::No,
               PrintSettings::singleRecordSheet(), [&](Sheet& s) { fillPersonSheet(s, values); }))
        return false;
    preview(*personGrid_);
    return true;
}

bool ReportPrinter::previewPersonList() {
    const store::Table persons = program_.table(store::kPersonFile);
    const app::CompanyInfo now = app::readCompanyInfo(program_.settingsFile());
    if (!build(*personListGrid_, kPersonListTemplate, templateFailureText(), Prepare::Yes,
               PrintSettings::listSheet(), [&](Sheet& s) { fillPersonList(s, persons, now); }))
        return false;
    preview(*personListGrid_);
    return true;
}

bool ReportPrinter::previewQueryList() {
    const store::Table results = program_.table(store::kQueryResultFile);
    const ReportCompany company = reportCompany(program_);
    if (!build(*queryGrid_, kCustomerListTemplate, templateFailureText(), Prepare::No,
               PrintSettings::listSheet(),
               [&](Sheet& s) { fillCustomerList(s, results, ListVariant::Query, company); }))
        return false;
    preview(*queryGrid_);
    return true;
}

bool ReportPrinter::previewQueryLabels() {
    const store::Table results = program_.table(store::kQueryResultFile);
    const ReportCompany company = reportCompany(program_);
    if (!build(*queryGrid_, kCustomerLabelTemplate, templateFailureText(), Prepare::Yes,
               PrintSettings::labelSheet(),
               [&](Sheet& s) { fillCustomerLabels(s, results, ListVariant::Query, company); }))
        return false;
    preview(*queryGrid_);
    return true;
}

}  // namespace reports
