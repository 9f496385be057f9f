#pragma once
// The window "导入客户": a spreadsheet chosen with the file dialog, a preview of
// its first rows with the customer field each column fills (a box per column),
// the duplicates with the existing customers they match and a choice for all
// of them or for each one, the regions the table lacks, the import with a
// progress bar and a cancel button, and at the end the summary with the rows
// that were left out, which can be saved as a CSV file to be corrected and
// imported again. It announces an import that wrote something with
// customersImported(). The file is read on a thread of its own, as long work:
// the window stays drawn and the cancel button stops the read.

#include "customers/import/customer_import.h"
#include "customers/import/sheet.h"
#include "program/program.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;

namespace customers::import {
class DuplicateList;
}

namespace Ui {
class ImportWindow;
}

namespace customers::import {

class ImportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ImportWindow(app::Program& program, QWidget* parent = nullptr);
    ~ImportWindow() override;

    // Makes a window that deletes itself when closed and shows it.
    static ImportWindow* open(app::Program& program, QWidget* parent = nullptr);

    // The handlers, as the buttons run them.
    void chooseFile();
    void loadFile(const QString& path);
    void startImport();
    // Stops the read of a file or the import, whichever runs.
    void cancelImport();
    void saveRejectedRows();

    // What the window shows.
    const ImportPlan* plan() const { return plan_ ? &*plan_ : nullptr; }
    const ImportSummary* summary() const { return summary_ ? &*summary_ : nullptr; }
    QComboBox* fieldBox(int column) const;  // the box under a column of the preview
    // Opens the choice of a duplicate (table row) for editing, as a click on
    // it does, and returns its box; nothing for a row that is not there.
    QComboBox* duplicateChoiceBox(int row) const;

    // Rows the preview shows at most.
    static constexpr int kPreviewRows = 20;

signals:
    // Something was written; regionsCreated: the first-level regions made.
    void customersImported(const QStringList& regionsCreated);

protected:
    // While an import runs, closing the window cancels it instead.
    void closeEvent(QCloseEvent* event) override;

private:
    Sheet readOffThread(const QString& path);
    void showSheet();
    void replan();
    void showPlan();
    void markRefusedRows();
    void setBusy(bool busy);
    bool progress(int done, int total);
    OnDuplicate defaultChoice() const;

    app::Program& program_;
    app::TableUse customers_;
    app::TableUse regions_;
    std::unique_ptr<Ui::ImportWindow> ui_;
    DuplicateList* duplicates_ = nullptr;  // the duplicate table's rows, over plan_
    QString path_;
    std::optional<Sheet> sheet_;
    std::optional<ImportPlan> plan_;
    std::optional<ImportSummary> summary_;
    std::optional<ImportPlan> lastPlan_;  // the plan the summary belongs to
    bool cancelRequested_ = false;
    ReadStop* reading_ = nullptr;  // the read of a file while it runs
    bool busy_ = false;
    bool filling_ = false;  // boxes changed by the window itself
};

}  // namespace customers::import
