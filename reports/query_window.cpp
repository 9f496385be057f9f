#include "reports/query_window.h"

#include "program/guarded.h"
#include "reports/data_files.h"
#include "reports/export_action.h"
#include "reports/query_match.h"
#include "reports/report_grid.h"
#include "store/tables.h"
#include "ui_query_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

namespace reports {

namespace {

// 按钮3 is written in a Kai face; these are the ones a Linux system has.
QFont kaiFont(const QFont& base) {
    QFont f = base;
    f.setFamilies({QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
                   QStringLiteral("AR PL UKai TW"), base.family()});
    return f;
}

}  // namespace

QueryWindow::QueryWindow(app::Program& program, QWidget* parent)
    : QWidget(parent, Qt::Window), program_(program), ui_(std::make_unique<Ui::QueryWindow>()) {
    ui_->setupUi(this);
    move(50, 50);
    ui_->按钮3->setFont(kaiFont(ui_->按钮3->font()));
    ui_->表格1->attachProgram(program_);
    ui_->表格1->hide();
    fillFieldList();

    printMenu_ = new QMenu(QStringLiteral("打印"), this);
    QAction* plain = printMenu_->addAction(QStringLiteral("普通打印"));
    QAction* labels = printMenu_->addAction(QStringLiteral("便签打印"));

    const auto guard = [this](auto action) { return app::guarded(program_, this, action); };
    connect(ui_->按钮3, &QPushButton::clicked, this, guard([this] { runQuery(); }));
    connect(ui_->按钮2, &QPushButton::clicked, this,
            [this] { printMenu_->popup(ui_->按钮2->mapToGlobal(QPoint(0, ui_->按钮2->height()))); });
    connect(plain, &QAction::triggered, this, guard([this] { printPlain(); }));
    connect(labels, &QAction::triggered, this, guard([this] { printLabels(); }));
    connect(ui_->按钮4, &QPushButton::clicked, this, guard([this] { exportResult(); }));
    connect(ui_->按钮1, &QPushButton::clicked, this, &QWidget::close);

    // Enter searches (from the field box as well as the text box) and Esc
    // closes the window. A field name typed into the box is looked up, never
    // added to the list.
    ui_->组合框1->setInsertPolicy(QComboBox::NoInsert);
    for (const QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, this), &QShortcut::activated, ui_->按钮3, &QPushButton::click);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

QueryWindow::~QueryWindow() {
    // No signal from here: the browse page may be going away itself.
    removeResult();
}

QComboBox* QueryWindow::fieldBox() const { return ui_->组合框1; }
QLineEdit* QueryWindow::textBox() const { return ui_->编辑框1; }
QMenu* QueryWindow::printMenu() const { return printMenu_; }
QString QueryWindow::resultPath() const { return program_.dataFile(QLatin1String(store::kQueryResultFile)); }

void QueryWindow::fillFieldList() {
    fieldNames_.clear();
    const store::Table customers = program_.table(store::kCustomerFile);
    for (int i = 1; i <= customers.fieldCount(); ++i) fieldNames_ << customers.fieldName(i);
    ui_->组合框1->clear();
    ui_->组合框1->addItems(fieldNames_);
}

void QueryWindow::runQuery() {
    store::Table customers = program_.table(store::kCustomerFile);
    // The grid lets go of the older result before it is replaced.
    emit resultReleased();
    const int field = int(fieldNames_.indexOf(ui_->组合框1->currentText())) + 1;
    if (field >= 1) {
        try {
            const std::vector<int> records =
                copyOutMatches(customers, field, ui_->编辑框1->text(), resultPath());
            // Rows keep the customers they were found as, by key: the places
            // in record order change as customers come and go.
            std::vector<store::RecordKey> keys;
            keys.reserve(records.size());
            for (int n : records) keys.push_back(customers.keyOf(n));
            records_ = std::move(keys);
        } catch (const store::StoreError&) {
            // A failed copy took the older result with it.
            records_.clear();
            emit resultReady(records_);
            throw;
        }
        if (!resultUse_) resultUse_ = std::make_unique<app::TableUse>(program_, store::kQueryResultFile);
        removed_ = false;
    }
    emit resultReady(records_);
}

void QueryWindow::exportResult() {
    exportToSpreadsheet(program_, this, store::kQueryResultFile, true, exportMessages());
}

void QueryWindow::openResult() {
    // Before any query there is no result: nothing is created in its place.
    openDataFile(program_, resultPath());
}

void QueryWindow::printPlain() {
    openResult();
    emit plainPrintRequested();
}

void QueryWindow::printLabels() {
    openResult();
    emit labelPrintRequested();
}

void QueryWindow::closeEvent(QCloseEvent* event) {
    emit resultReleased();
    removeResult();
    emit resultRemoved();
    QWidget::closeEvent(event);
}

void QueryWindow::removeResult() {
    if (removed_) return;
    resultUse_.reset();
    // Closed in the program's tables first, whoever opened it.
    program_.holdTable(store::kQueryResultFile);
    program_.releaseTable(store::kQueryResultFile);
    const QString path = resultPath();
    for (const QString& f : {path, store::companionPath(path)})
        if (QFileInfo::exists(f)) QFile::remove(f);
    removed_ = true;
}

}  // namespace reports
