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
// The window acts on the customer it shows, not on the table's cursor: 修改
// and 删除 work on the record last read into (or saved from) the window,
// and 浏览上一个 / 浏览下一个 step from it. The customer table's cursor is
// left where it was, so the form page's own 修改 and 删除 still act on the
// customer the form page shows.

#include "app/program.h"
#include "store/record_store.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class AddRecordWindow;
}
namespace regions {
class RegionTree;
}

namespace customers {

class PhotoBox;

class AddRecordWindow : public QWidget {
    Q_OBJECT
public:
    // customerRecord: the record of the customer table to show; 0 (or one
    // that is not there) opens the window empty.
    AddRecordWindow(app::Program& program, regions::RegionTree& tree, int customerRecord = 0,
                    QWidget* parent = nullptr);
    ~AddRecordWindow() override;

    // A window that deletes itself when closed, shown modeless or application
    // modal. A customer table that cannot be read is told and the window
    // opens empty.
    static AddRecordWindow* open(app::Program& program, regions::RegionTree& tree, int customerRecord,
                                 bool modal, QWidget* parent = nullptr);

    // The record of the customer table the window acts on; 0 for none.
    int currentRecord() const { return record_; }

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
    // &P.打印: the window's values now (windowValues(); no company account).
    void printRequested(const store::Values& values);

private:
    void applyOperatorLevel(int level);
    void setInputsEnabled(bool on);
    // Reads record n of the customer table into the window (cursor kept).
    void showRecord(store::Table& customers, int n);
    void fillFrom(const store::Values& values);
    bool namedAndRegioned() const;
    bool haveRecord(const store::Table& customers);

    app::Program& program_;
    regions::RegionTree& tree_;
    std::unique_ptr<Ui::AddRecordWindow> ui_;
    int record_ = 0;
};

}  // namespace customers
