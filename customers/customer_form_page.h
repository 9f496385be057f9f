#pragma once
// The customer form page (tab page 0 "新增客户" of the main window): one
// customer of the customer table in sixteen inputs, with the buttons to enter
// new customers, step through the table, find one by its short code, modify,
// delete, print and leave the program, and the customer's photo.
//
// The page keeps the customer it shows by its key (CustomerRecord): 修改 and
// 删除 act on that customer only, and only while it is still stored as shown
// (see customer_writes.h); the steps go from its place in record order. The
// customer table's cursor is not used. The buttons that work on the table are
// connected through app::guarded(): a failing file ends the action with one
// message and leaves the form as it was.
//
// The page is also the region box list the region entry window keeps up to
// date.

#include "customers/customer_model.h"
#include "customers/photo_style.h"
#include "program/program.h"
#include "store/record_store.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace app {
class Program;
}
namespace Ui {
class CustomerFormPage;
}

namespace customers {

class PhotoBox;
class PhotoFrameWindow;

class CustomerFormPage : public QWidget {
    Q_OBJECT
public:
    explicit CustomerFormPage(app::Program& program, QWidget* parent = nullptr);
    ~CustomerFormPage() override;

    // --- Main window creation and operator changes ---------------------
    // The main window's creation steps for the page and the region tree,
    // for an operator of the given level: buttons by level, "全部" checked,
    // the read-only state and the region box's list (a table that cannot be
    // read is told, and leaves that list empty), then the buttons by level
    // again. The region tree's first level is built by its owner.
    void startUp(app::OperatorLevel level);
    // Enables (an advanced operator) or disables the buttons 继续, 保存, 浏览上一个,
    // 浏览下一个, 修改, 删除, 打印, 退出 and 查 询.
    void applyOperatorLevel(app::OperatorLevel level);
    // Checks "全部" of the region level filter (does not rebuild the list).
    void checkAllLevelsFilter();
    // The read-only state at start: inputs, picture box and photo buttons
    // off, and 保存, 修改 and 删除 off.
    void setReadOnlyState();

    // --- Operations shared with the tree and the main window ------------
    // Fills the form from the customer the page holds, read again (empties
    // it when that customer is gone).
    void ShowCurrentCustomer();
    // Reads the customer with this key and shows it; false (the form as it
    // was) when no customer has the key.
    bool showCustomer(store::RecordKey key);
    // The customer the page holds (shown, or last acted on); none at start.
    const std::optional<CustomerRecord>& shownCustomer() const { return shown_; }
    // Empties the fifteen edit boxes, the region text and the photo.
    void ClearCustomerForm();
    // Recomputes the short-code box from the name box.
    void MakeShortCode();
    // Rebuilds the region box's list: every region (0) or those of level 1-5.
    // The box's text stays.
    void FillRegionList(int level);
    // The operator typed into the region box: the last list entry the text
    // matches by pinyin letters replaces it.
    void RegionAutoComplete();
    // The tree picked a customer: show it and enable 继续, 修改 and 删除.
    void showPickedCustomer(store::RecordKey key);
    // Menu "&K.添加客户", the part that concerns this page: enable the inputs
    // and put the focus into the name box. Switching to this page is the
    // main window's part.
    void prepareNewCustomerEntry();

    // --- The buttons (also for the tool bar's step buttons) -------------
    void continueEntry();   // &B 继续
    void save();            // &S 保存
    void showPrevious();    // &V 浏览上一个 (tool bar "上一条记录")
    void showNext();        // &N 浏览下一个 (tool bar "下一条记录")
    void modify();          // &C 修改
    void deleteCustomer();  // &D 删除
    void query();           // &F.查 询

    // --- Photo ----------------------------------------------------------
    void addPhoto();              // &A.加入相片
    void clearPhoto();            // &Q.清除相片
    void openPhotoFrameWindow();  // pop-up item "相片属性"
    PhotoBox* photoBox() const;
    QMenu* photoMenu() const { return photoMenu_; }
    // The open photo frame window; null when none is open.
    PhotoFrameWindow* photoFrameWindow() const;

    // The sixteen values of the form in customer field order.
    store::Values formValues() const;

    // The box 修改 and 删除 show when the page holds no customer.
    static QString noCurrentCustomerText();

    // The region box's list, as the region model announces new and deleted
    // regions: a name added at the end, every entry of a name removed.
    void addRegionName(const QString& name);
    void removeRegionName(const QString& name);

    QComboBox* regionBox() const;
    QLineEdit* nameBox() const;

signals:
    void exitRequested();  // &X 退出
    // &P 打印: the sixteen values in the form now (formValues()).
    void printRequested(const store::Values& values);
    // &S 保存 stored a customer of this name (told on the status bar).
    void customerSaved(const QString& name);

private:
    // The one-line edit boxes with the customer field each shows, in field order.
    struct TextBox {
        int field;
        QLineEdit* box;
    };
    std::vector<TextBox> textBoxes() const;
    void setInputsEnabled(bool on);
    void display(const CustomerRecord& record);
    // Where the steps start: the customer held, or the place it had.
    int stepOrigin() const;
    void showStep(int record);
    int checkedFilterLevel() const;
    void popUpPhotoMenu(const QPoint& pos);
    // True when the page holds a customer; else tells the operator so.
    bool holdsCustomer();
    QString remarksText() const;
    bool formIsEmpty() const;  // no text in any box, no photo

    app::Program& program_;
    std::unique_ptr<Ui::CustomerFormPage> ui_;
    QMenu* photoMenu_ = nullptr;
    QPointer<PhotoFrameWindow> frameWindow_;
    CustomerModel& model_;
    std::optional<CustomerRecord> shown_;  // the customer 修改 and 删除 act on
    // The place in record order the steps go from while no customer is held:
    // none at start (a step back reaches the last customer, as in the
    // add-record window), after a delete the place the deleted customer had.
    int stepFrom_ = 0;
    // The name of the customer the last 保存 stored while the form has stayed
    // empty since: a second 保存 (a double click) only repeats that it was
    // saved, rather than calling the empty form incomplete.
    QString justSaved_;
    QString shownRemarks_;  // the remarks as stored, of the customer shown
};

}  // namespace customers
