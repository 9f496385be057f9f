#pragma once
// The query window ("查询"), opened modally by the browse page's "&F.查询":
// the customers whose value in the chosen field sounds like the typed text
// (QueryMatch) are copied into the query result cxb.edb (with cxb.edt),
// which the browse grid shows behind the window. Every result row keeps the
// number of the customer record it came from, so activating it in the grid
// opens that customer. The result can be printed (the "打印" menu: 普通打印,
// 便签打印) and exported; it lives as long as the window, and closing the
// window deletes it.
//
// The window tells the browse page what to show with signals: before a query
// replaces the result the grid lets go of it (resultReleased), after the
// query it shows the result (resultReady, whether or not a field was named),
// and after the window deleted it, the grid shows that it is gone
// (resultRemoved).

#include "program/program.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace Ui {
class QueryWindow;
}

namespace reports {

class QueryWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the customer table's field names; throws StoreError
    // (TableUnavailable) when the table cannot be opened.
    explicit QueryWindow(app::Program& program, QWidget* parent = nullptr);
    ~QueryWindow() override;

    QComboBox* fieldBox() const;  // 组合框1
    QLineEdit* textBox() const;   // 编辑框1
    QMenu* printMenu() const;     // "打印"
    // The field names of the customer table in field order.
    const QStringList& fieldNames() const { return fieldNames_; }
    // Customer record of each result row, in row order.
    // The key of the customer each result row was found as.
    const std::vector<store::RecordKey>& resultCustomers() const { return records_; }
    QString resultPath() const;

    // --- Handlers ---------------------------------------------------------
    void runQuery();      // "&F.查 询"
    void exportResult();  // "&P.另存Excel"
    void printPlain();    // "普通打印"
    void printLabels();   // "便签打印"

signals:
    void resultReleased();
    void resultReady(std::vector<store::RecordKey> customers);
    void resultRemoved();
    // The result table is open: print it on the customer list sheet, or on
    // the label sheet (query variants).
    void plainPrintRequested();
    void labelPrintRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillFieldList();
    void openResult();
    // Closes the result in the program's tables and deletes its two files.
    void removeResult();

    app::Program& program_;
    std::unique_ptr<Ui::QueryWindow> ui_;
    QMenu* printMenu_ = nullptr;
    QStringList fieldNames_;
    std::vector<store::RecordKey> records_;
    // Keeps the result open while the window lives (the browse grid reads it).
    std::unique_ptr<app::TableUse> resultUse_;
    bool removed_ = false;
};

}  // namespace reports
