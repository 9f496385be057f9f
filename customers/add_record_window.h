#pragma once
// The add-record window ("添加记录"): a second, free-standing customer form
// with the buttons of the customer form page. The main window's "&K.添加客户"
// and the tool bar's "添加记录" open it modeless and empty; activating a row
// of the browse grid opens it modal on that row's customer, read-only until
// 继续.
//
// Unlike the form page it computes no short code and offers no region list:
// the operator types both. 继续 stays enabled, a saved customer has an empty
// company account and a modified one keeps its own.
//
// The window acts on the customer it shows, known by its key: 修改 and 删除
// work on the customer last read into (or saved from) the window, and only
// while it is still stored as read (see customer_writes.h); 浏览上一个 /
// 浏览下一个 step from its place in record order. The customer table's cursor
// is not used.

#include "customers/customer_model.h"
#include "program/program.h"
#include "store/record_store.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class AddRecordWindow;
}

namespace customers {

class PhotoBox;

class AddRecordWindow : public QWidget {
    Q_OBJECT
public:
    // customer: the key of the customer to show; 0 (or a key no customer
    // has) opens the window empty.
    AddRecordWindow(app::Program& program, store::RecordKey customer = 0, QWidget* parent = nullptr);
    ~AddRecordWindow() override;

    // A window that deletes itself when closed, shown modeless or application
    // modal. A customer table that cannot be read is told and the window
    // opens empty.
    static AddRecordWindow* open(app::Program& program, store::RecordKey customer, bool modal,
                                 QWidget* parent = nullptr);

    // The customer the window acts on; none at first or after a delete.
    const std::optional<CustomerRecord>& shownCustomer() const { return shown_; }
    // Its place in record order now; 0 for none.
    int currentRecord() const;

    // --- The buttons -----------------------------------------------------
    void continueEntry();   // &B.继续
    void save();            // &S.保存
    void showPrevious();    // &V.浏览上一个
    void showNext();        // &N.浏览下一个
    void modify();          // &C.修改
    void deleteCustomer();  // &D.删除
    void query();           // &F.查 询
    void addPhoto();        // &A.加入相片
    void clearPhoto();      // &Q.清除相片

    // Empties the fifteen inputs and the photo.
    void ClearCustomerForm();
    // The sixteen values of the window in field order, field 11 (company
    // account, not shown here) as given.
    store::Values windowValues(const QString& account = {}) const;

    QLineEdit* nameBox() const;
    QComboBox* regionBox() const;
    PhotoBox* photoBox() const;

signals:
    // A customer was saved, modified or deleted here.
    void customersChanged();
    // 保存 stored a customer of this name (the main window's status bar tells it).
    void customerSaved(const QString& name);
    // &P.打印: the window's values now (windowValues(); no company account).
    void printRequested(const store::Values& values);

private:
    // The one-line edit boxes with the customer field each shows, in field order.
    struct TextBox {
        int field;
        QLineEdit* box;
    };
    std::vector<TextBox> textBoxes() const;
    bool boxesEmpty() const;  // no text in any box, no photo
    void applyOperatorLevel(app::OperatorLevel level);
    void setInputsEnabled(bool on);
    void display(const CustomerRecord& record);
    void fillFrom(const store::Values& values);
    void step(bool forward);
    bool namedAndRegioned() const;
    bool holdsCustomer();

    app::Program& program_;
    std::unique_ptr<Ui::AddRecordWindow> ui_;
    CustomerModel& model_;
    std::optional<CustomerRecord> shown_;
    int removedAt_ = 0;  // after a delete: the place the steps go on from
    // The customer the last 保存 stored while the boxes stayed empty since: a
    // second 保存 (a double click) repeats that it was saved.
    QString justSaved_;
};

}  // namespace customers
