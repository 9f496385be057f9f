#pragma once
// The person-in-charge page (tab page 3 "补充信息" of the main window): the
// persons of the person table as names in a list box and in full in a
// ten-column list, and one person in the entry panel with 保存, 修改, 删除
// and 清除面板信息. Each name in the list box stands for its own record, so
// of two persons with one name, picking, modifying and deleting each act on
// the one picked.
//
// Printing: 打印 hands the panel's values over with printPersonRequested, and
// the pop-up item "个人信息打印" ends in printPersonListRequested. 打印 is
// enabled while something receives printPersonRequested, and
// personListPrintable() says whether something receives the other; with no
// receiver they stay off.
//
// Every handler that touches the person table runs through app::guarded():
// the table is read or written first, and the page changes only when that
// succeeded. The table is open only while a handler works with it.

#include "customers/person_record.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace app {
class Program;
class TableUse;
}  // namespace app
namespace Ui {
class PersonPage;
}

namespace customers {

class BouncingLabel;

class PersonPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEnterPeriod = 70;  // 时钟5 when the page is entered
    static constexpr int kTurnPeriod = 100;

    explicit PersonPage(app::Program& program, QWidget* parent = nullptr);
    ~PersonPage() override;

    // Laid out in the tab control's coordinates, whatever the page's origin.
    void placeIn(QTabWidget* tabs);

    // Entering the page: focus into the name box, the label moving, 修改 and
    // 删除 off, both lists read afresh and the nine boxes empty. Throws
    // StoreError (the lists then stay as they were).
    void enter();
    // Another page is entered: the label stops where it is.
    void leave();

    // The handlers (connected guarded; tests may call them through
    // app::runGuarded or directly).
    void pickEntry();     // a name picked in the list box
    void save();          // 保存
    void modify();        // 修改
    void deletePerson();  // 删除
    void clearPanel();    // 清除面板信息
    // Fills the ten-column list from the person table (FillPersonList).
    void fillPersonList();
    // Reads the name list and the person list anew.
    void readLists();

    // The nine boxes and the date box.
    PersonValues panelValues() const;
    void showInPanel(const PersonValues& person);

    // The key of the record a list box entry stands for (0: none any more).
    static store::RecordKey entryKey(const QListWidgetItem* entry);
    // The list box entry that stands for the record with key; none for 0.
    QListWidgetItem* entryOf(store::RecordKey key) const;
    // Whether something receives printPersonListRequested.
    bool personListPrintable() const;

    BouncingLabel& personLabel() const { return *label_; }
    QListWidget* nameList() const;
    QTreeWidget* personList() const;
    QLineEdit* nameBox() const;

    static QString incompleteSaveText() { return QStringLiteral("信息不完整，请输入完整信息。"); }
    static QString incompleteModifyText() { return QStringLiteral("信息不完整，无法完成修改。"); }
    static QString modifiedText() { return QStringLiteral("已成功修改。"); }
    static QString deletedText() { return QStringLiteral("已成功删除。"); }

signals:
    // 打印: the values now in the panel (not the record read again).
    void printPersonRequested(const customers::PersonValues& person);
    // Pop-up item "个人信息打印": the whole person table.
    void printPersonListRequested();
    // Right click on the list: the person menu at that point.
    void personMenuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void place();
    void emptyBoxes();
    void showRows(const std::vector<PersonRow>& rows);
    void updatePrintButton();
    void tell(const QString& text);

    app::Program& program_;
    std::unique_ptr<Ui::PersonPage> ui_;
    std::unique_ptr<app::TableUse> shown_;  // the person table, while the page is shown
    BouncingLabel* label_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    bool changing_ = false;  // the page's own save, modify or delete is under way
};

}  // namespace customers
