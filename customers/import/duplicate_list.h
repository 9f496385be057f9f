#pragma once
// The duplicates of an import plan as a table for the import window: one row
// per row of the file that matches an existing customer or an earlier row,
// with the file's row number, the name imported, the customer matched, what
// matched, and the row's own choice (editable). A view over the plan: it holds
// no copy of the rows, so a file of 100,000 duplicates shows at once.

#include "customers/import/customer_import.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <optional>
#include <vector>

namespace customers::import {

// The choices of a duplicate's own box, in order; index 0 follows the choice
// for all.
const QStringList& rowChoiceTexts();
std::optional<OnDuplicate> rowChoice(int index);
int rowChoiceIndex(const std::optional<OnDuplicate>& choice);

// Text from a file on one line, line breaks as blanks.
QString oneLine(QString text);
// A tooltip takes markup: text from a file is escaped so that it shows as it is.
QString plainTip(const QString& text);

class DuplicateList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { RowNumber, Imported, Existing, Reason, Choice, ColumnCount };

    explicit DuplicateList(QObject* parent = nullptr);

    // Shows the duplicates of plan that will be imported, with the new
    // regions made or not (nothing for no plan); the choices are written into
    // plan, which must outlive the list or be replaced first.
    void setPlan(ImportPlan* plan, bool createRegions = true);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString text(const RowPlan& r, int column) const;
    ImportPlan* plan_ = nullptr;
    std::vector<std::size_t> rows_;  // plan rows that are duplicates
};

}  // namespace customers::import
