#pragma once
// The main window: tool bar, region tree, the four customer pages, menus,
// status bar with its clock, and hiding to the tray. It keeps the region,
// customer and operator tables open while it lives; closing it ends the
// program.

#include "program/program.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QTreeWidget;

namespace Ui {
class MainWindow;
}
namespace customers {
class AddRecordWindow;
class CustomerFormPage;
class IconViewPage;
class PersonPage;
}  // namespace customers
namespace reports {
class BrowsePage;
class CompanyInfoWindow;
class ReportPrinter;
}  // namespace reports
namespace customers::import {
class ImportWindow;
}
namespace regions {
class RegionTree;
}
namespace utilities {
class MusicPlayer;
}
namespace login {
class OperatorWindow;
class UserAdminWindow;
}  // namespace login

namespace app {

class MainWindow : public QMainWindow, public StatusWriter {
    Q_OBJECT
public:
    explicit MainWindow(Program& program, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Status bar: parts 0 to 6.
    void writeStatus(int part, const QString& text) override;
    QString statusText(int part) const;
    static constexpr int kStatusParts = 7;

    // Switches what depends on OperatorLevel: the customer form's buttons,
    // the permission group of an open user management window, and whoever
    // listens to operatorLevelChanged.
    void applyOperatorLevel();

    // The status clock: every tick writes the time of day into part 6.
    QTimer& statusClock() { return clock_; }
    void statusClockTick();
    static QString clockText(const QTime& time);  // 9:05:07 -> "9:5:7"

    // "&H.隐藏": into the tray, or minimised where the desktop has no tray.
    void hideToTray();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    QSystemTrayIcon* trayIcon() const { return tray_; }
    static QString trayToolTip(const QString& currentOperator);
    // Tests decide whether a tray is there; an empty function asks the desktop.
    static void setTrayAvailability(std::function<bool()> available);

    void openUserAdmin();             // "&Y.用户管理"
    void openOperatorWindow();        // "&D.登录"
    void openCalendar();              // "&W.万年历"
    void openRegionEntry();           // "&Q.添加区域" and the tool bar's "添加区域"
    void addCustomer();               // "&K.添加客户"
    void stepCustomer(bool forward);  // tool bar "上一条记录" / "下一条记录"
    void quitProgram();               // "退出系统"

    login::UserAdminWindow* userAdminWindow() const;
    login::OperatorWindow* operatorWindow() const;

    QTreeWidget* regionTree() const;
    regions::RegionTree& regions() const { return *regions_; }
    customers::CustomerFormPage& customerForm() const { return *customerForm_; }
    QTabWidget* pageTabs() const;
    QToolBar* toolBar() const;
    QMenu* systemMenu() const;
    // The report prints and their hidden sheets (main_window_prints.cpp).
    reports::ReportPrinter& reportPrinter() const { return *printer_; }
    QMenu* printMenu() const;  // the pop-up "&P.打印"

    static QString incompleteCompanyPrompt();
    static QString statusNoticeText();

signals:
    void operatorLevelChanged(app::OperatorLevel level);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStatusBar();
    void buildCustomerPage();
    void placeCustomerForm();
    void connectActions();
    void connectMaintenanceActions();
    void reloadShownData();
    void readCompanyHeader();
    void showUserAdmin();
    static bool trayAvailable();
    // The accessories, music, help and about menus and tool bar buttons
    // (main_window_utilities.cpp).
    void connectUtilityActions();
    // The browse page, the page dispatch, the add-record window and the
    // company information window (main_window_reports.cpp).
    void connectReportActions();
    void connectImportActions();  // "导入客户" (main_window_import.cpp)
    void pageChanged(int index);
    void enterBrowsePage();
    void openAddRecordWindow(store::RecordKey customer, bool modal);
    void openCompanyInfo(bool modal);
    // The icon page and the person page (main_window_pages.cpp).
    void connectPageActions();
    void leavePagesOtherThan(int index);
    void enterIconPage();
    void enterPersonPage();
    // The report prints (main_window_prints.cpp).
    void connectPrintActions();
    void connectAddRecordPrint(customers::AddRecordWindow* window);
    void printCustomer(const store::Values& values, bool withAccount);
    void printShownPage();  // the tool bar's "打印"

    Program& program_;
    // The three tables the window keeps open while it lives.
    TableUse regionTable_;
    TableUse customerTable_;
    TableUse userTable_;
    std::unique_ptr<Ui::MainWindow> ui_;
    std::array<QLabel*, kStatusParts> statusParts_{};
    regions::RegionTree* regions_ = nullptr;               // child QObject
    customers::CustomerFormPage* customerForm_ = nullptr;  // child widget of page 0
    QTimer clock_;
    QSystemTrayIcon* tray_ = nullptr;
    bool maximizedBeforeTray_ = false;
    QPointer<login::UserAdminWindow> userAdmin_;
    QPointer<login::OperatorWindow> operatorWindow_;
    utilities::MusicPlayer* musicPlayer_ = nullptr;  // child QObject: playback outlives the music windows
    QPointer<QWidget> aboutWindow_;
    QPointer<QWidget> musicWindow_;
    QPointer<QWidget> mp3Window_;
    reports::BrowsePage* browsePage_ = nullptr;             // child widget of page 2
    QPointer<customers::AddRecordWindow> addRecordWindow_;  // the modeless one
    QPointer<reports::CompanyInfoWindow> companyInfo_;
    QPointer<customers::import::ImportWindow> importWindow_;
    customers::IconViewPage* iconPage_ = nullptr;  // child widget of page 1
    customers::PersonPage* personPage_ = nullptr;  // child widget of page 3
    reports::ReportPrinter* printer_ = nullptr;    // child QObject
};

}  // namespace app
