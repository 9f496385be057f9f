#include "app/main_window.h"

#include "app/login/operator_window.h"
#include "app/login/user_admin_window.h"
#include "calendar/calendar_window.h"
#include "customers/customer_form_page.h"
#include "platform/ui/message_box.h"
#include "program/company_info.h"
#include "program/guarded.h"
#include "regions/region_entry_window.h"
#include "regions/region_tree.h"
#include "reports/browse_page.h"
#include "store/tables.h"
#include "ui_main_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QTime>

namespace app {

namespace {

std::function<bool()> g_trayAvailable;

constexpr std::array<int, MainWindow::kStatusParts> kStatusWidths = {90, 90, 105, 200, 135, 45, 130};

}  // namespace

MainWindow::MainWindow(Program& program, QWidget* parent)
    : QMainWindow(parent),
      program_(program),
      regionTable_(program, store::kRegionFile),
      customerTable_(program, store::kCustomerFile),
      userTable_(program, store::kUserFile),
      ui_(new Ui::MainWindow) {
    ui_->setupUi(this);
    move(50, 50);
    // The pages, the tree and the form's button row sit where they were
    // designed: a smaller window would cut them off.
    setMinimumSize(size());
    buildStatusBar();
    buildCustomerPage();
    connectActions();
    connectReportActions();
    connectImportActions();
    connectPageActions();
    connectPrintActions();

    clock_.setObjectName(QStringLiteral("时钟1"));
    clock_.setInterval(50);
    connect(&clock_, &QTimer::timeout, this, &MainWindow::statusClockTick);
    clock_.start();
    writeStatus(1, program_.currentOperator);
    pageTabs()->setCurrentIndex(0);
    // A table that cannot be opened is told once; the rest of the window
    // still comes up, and what needs that table refuses later.
    for (const TableUse* use : {&regionTable_, &customerTable_, &userTable_})
        runGuarded(program_, this, [use] { use->table(); });
    customerForm_->startUp(program_.operatorLevel());
    runGuarded(program_, this, [this] { regions_->buildFirstLevel(); });
    setWindowTitle(program_.programTitle);
    writeStatus(3, QStringLiteral("启动完毕可以进行操作了"));
    readCompanyHeader();
    if (!program_.companyHeader.complete() &&
        platform::ask(incompleteCompanyPrompt(), platform::box::InformationOkCancel, QStringLiteral("提示"),
                      this) == platform::Answer::Ok)
        openCompanyInfo(true);
    applyOperatorLevel();
    program_.finishStartUp();
}

MainWindow::~MainWindow() = default;

QString MainWindow::incompleteCompanyPrompt() {
    return QStringLiteral("基本信息不完整，请录入完整的信息，否则可能影响打印。你是否录入？");
}

QString MainWindow::statusNoticeText() { return QStringLiteral("欢迎使用客户档案管理"); }

login::UserAdminWindow* MainWindow::userAdminWindow() const { return userAdmin_; }
login::OperatorWindow* MainWindow::operatorWindow() const { return operatorWindow_; }
QTreeWidget* MainWindow::regionTree() const { return ui_->regionTree; }
QTabWidget* MainWindow::pageTabs() const { return ui_->选择夹1; }
QToolBar* MainWindow::toolBar() const { return ui_->工具条1; }
QMenu* MainWindow::systemMenu() const { return ui_->systemMenu; }

void MainWindow::buildStatusBar() {
    static const char* const names[kStatusParts] = {
        "statusOperatorCaption", "statusOperator",    "statusActionCaption", "statusAction",
        "statusNotice",          "statusTimeCaption", "statusTime"};
    // The parts sit edge to edge, at their designed widths.
    auto* parts = new QWidget(ui_->statusbar);
    parts->setObjectName(QStringLiteral("statusParts"));
    auto* row = new QHBoxLayout(parts);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < kStatusParts; ++i) {
        auto* part = new QLabel(parts);
        part->setObjectName(QLatin1String(names[i]));
        part->setFixedWidth(kStatusWidths[size_t(i)]);
        part->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        row->addWidget(part);
        statusParts_[size_t(i)] = part;
    }
    row->addStretch(1);
    ui_->statusbar->setSizeGripEnabled(false);
    ui_->statusbar->addWidget(parts, 1);
    writeStatus(0, QStringLiteral("当前操作员"));
    writeStatus(2, QStringLiteral("当前操作项目"));
    writeStatus(4, statusNoticeText());
    writeStatus(5, QStringLiteral("时间"));
}

void MainWindow::buildCustomerPage() {
    regions_ = new regions::RegionTree(program_, ui_->regionTree, this);
    customerForm_ = new customers::CustomerFormPage(program_, ui_->customerPage);
    // The form is laid out in the tab control's own coordinates (its tab strip
    // included), so it sits at the tab control's origin, not the page's.
    ui_->customerPage->installEventFilter(this);
    placeCustomerForm();
    connect(customerForm_, &customers::CustomerFormPage::exitRequested, this, &MainWindow::quitProgram);
    connect(customerForm_, &customers::CustomerFormPage::customerSaved, this,
            [this](const QString& name) { writeStatus(3, QStringLiteral("已保存客户：") + name); });
    connect(regions_, &regions::RegionTree::itemPicked, this, [this] { pageTabs()->setCurrentIndex(0); });
    connect(
        regions_, &regions::RegionTree::customerPicked, this,
        guarded(program_, this, [this](store::RecordKey key) { customerForm_->showPickedCustomer(key); }));
}

void MainWindow::placeCustomerForm() {
    const QPoint pageOrigin = ui_->customerPage->mapTo(pageTabs(), QPoint(0, 0));
    customerForm_->move(-pageOrigin);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->customerPage &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
        placeCustomerForm();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::connectActions() {
    connectMaintenanceActions();
    connectUtilityActions();
    connect(ui_->userAdminAction, &QAction::triggered, this, &MainWindow::openUserAdmin);
    connect(ui_->addUserAction, &QAction::triggered, this, &MainWindow::showUserAdmin);
    connect(ui_->hideAction, &QAction::triggered, this, &MainWindow::hideToTray);
    connect(ui_->loginAction, &QAction::triggered, this, &MainWindow::openOperatorWindow);
    connect(ui_->quitAction, &QAction::triggered, this, &MainWindow::quitProgram);
    connect(ui_->calendarAction, &QAction::triggered, this, &MainWindow::openCalendar);
    connect(ui_->editAddRegionAction, &QAction::triggered, this, [this] {
        writeStatus(3, QStringLiteral("启动了添加区域项"));
        openRegionEntry();
    });
    connect(ui_->addRegionAction, &QAction::triggered, this, &MainWindow::openRegionEntry);
    connect(ui_->addCustomerAction, &QAction::triggered, this, &MainWindow::addCustomer);
    connect(ui_->previousRecordAction, &QAction::triggered, this,
            guarded(program_, this, [this] { stepCustomer(false); }));
    connect(ui_->nextRecordAction, &QAction::triggered, this,
            guarded(program_, this, [this] { stepCustomer(true); }));
    connect(ui_->photoPropertiesAction, &QAction::triggered, this,
            [this] { customerForm_->openPhotoFrameWindow(); });
    for (QAction* a : {ui_->editAddRegionAction, ui_->addRegionAction, ui_->addCustomerAction,
                       ui_->previousRecordAction, ui_->nextRecordAction, ui_->photoPropertiesAction})
        a->setEnabled(true);
}

void MainWindow::readCompanyHeader() {
    const CompanyInfo info = readCompanyInfo(program_.settingsFile());
    program_.companyHeader.name = info[CompanyInfo::Name];
    program_.companyHeader.address = info[CompanyInfo::Address];
    program_.companyHeader.phone1 = info[CompanyInfo::Phone1];
    program_.companyHeader.contact = info[CompanyInfo::Contact];
}

void MainWindow::writeStatus(int part, const QString& text) {
    if (part < 0 || part >= kStatusParts) return;
    statusParts_[size_t(part)]->setText(text);
}

QString MainWindow::statusText(int part) const {
    if (part < 0 || part >= kStatusParts) return QString();
    return statusParts_[size_t(part)]->text();
}

void MainWindow::applyOperatorLevel() {
    const OperatorLevel level = program_.operatorLevel();
    customerForm_->applyOperatorLevel(level);
    if (userAdmin_) userAdmin_->applyOperatorLevel(level);
    emit operatorLevelChanged(level);
}

QString MainWindow::clockText(const QTime& time) {
    return QStringLiteral("%1:%2:%3").arg(time.hour()).arg(time.minute()).arg(time.second());
}

void MainWindow::statusClockTick() { writeStatus(6, clockText(QTime::currentTime())); }

void MainWindow::setTrayAvailability(std::function<bool()> available) {
    g_trayAvailable = std::move(available);
}

bool MainWindow::trayAvailable() {
    return g_trayAvailable ? g_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

QString MainWindow::trayToolTip(const QString& currentOperator) {
    return QStringLiteral("DorvaneV2.20正式版  当前操作员：") + currentOperator;
}

void MainWindow::hideToTray() {
    // Without a tray the window could not be brought back: minimise instead.
    if (!trayAvailable()) {
        showMinimized();
        return;
    }
    maximizedBeforeTray_ = isMaximized();
    hide();
    if (!tray_) {
        tray_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/pictures/tray.png")), this);
        connect(tray_, &QSystemTrayIcon::activated, this, &MainWindow::trayActivated);
    }
    tray_->setToolTip(trayToolTip(program_.currentOperator));
    tray_->show();
}

void MainWindow::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Context:
            ui_->systemMenu->popup(QCursor::pos());
            break;
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick:
            if (maximizedBeforeTray_)
                showMaximized();
            else
                showNormal();
            raise();
            activateWindow();
            break;
        default:
            break;
    }
}

void MainWindow::openUserAdmin() {
    writeStatus(3, QStringLiteral("启动了用户管理项"));
    showUserAdmin();
}

void MainWindow::showUserAdmin() {
    if (!userAdmin_) {
        userAdmin_ = new login::UserAdminWindow(program_, this);
        userAdmin_->setAttribute(Qt::WA_DeleteOnClose);
    }
    userAdmin_->show();
    userAdmin_->raise();
}

void MainWindow::openOperatorWindow() {
    if (!operatorWindow_) {
        operatorWindow_ = new login::OperatorWindow(program_, *this, this);
        operatorWindow_->setAttribute(Qt::WA_DeleteOnClose);
        connect(operatorWindow_, &login::OperatorWindow::finished, this, &MainWindow::applyOperatorLevel);
    }
    operatorWindow_->show();
    operatorWindow_->raise();
}

void MainWindow::openCalendar() {
    // The calendar window deletes itself when closed.
    (new calendar::CalendarWindow(this))->show();
}

void MainWindow::openRegionEntry() { regions::RegionEntryWindow::open(program_, this); }

void MainWindow::addCustomer() {
    // The add-record window opens on the customer under the browse grid's
    // cursor (none before the browse page was shown).
    store::RecordKey customer = 0;
    runGuarded(program_, this, [this, &customer] { customer = browsePage_->customerUnderCursor(); });
    pageTabs()->setCurrentIndex(0);
    openAddRecordWindow(customer, false);
    customerForm_->prepareNewCustomerEntry();
}

void MainWindow::stepCustomer(bool forward) {
    pageTabs()->setCurrentIndex(0);
    if (!program_.isAdvancedOperator()) return;
    if (forward)
        customerForm_->showNext();
    else
        customerForm_->showPrevious();
}

void MainWindow::quitProgram() { program_.endProgram(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    program_.endProgram();
}

}  // namespace app
