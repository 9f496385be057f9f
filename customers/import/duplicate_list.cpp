#include "customers/import/duplicate_list.h"

namespace customers::import {

const QStringList& rowChoiceTexts() {
    static const QStringList texts = {QStringLiteral("按上面的选择"), QStringLiteral("跳过"),
                                      QStringLiteral("照样新增"), QStringLiteral("更新已有客户")};
    return texts;
}

std::optional<OnDuplicate> rowChoice(int index) {
    switch (index) {
        case 1:
            return OnDuplicate::Skip;
        case 2:
            return OnDuplicate::Add;
        case 3:
            return OnDuplicate::Update;
        default:
            return std::nullopt;
    }
}

int rowChoiceIndex(const std::optional<OnDuplicate>& choice) {
    if (!choice) return 0;
    switch (*choice) {
        case OnDuplicate::Skip:
            return 1;
        case OnDuplicate::Add:
            return 2;
        case OnDuplicate::Update:
            return 3;
    }
    return 0;
}

QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

QString plainTip(const QString& text) {
    return text.isEmpty() ? QString() : QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped());
}

DuplicateList::DuplicateList(QObject* parent) : QAbstractTableModel(parent) {}

void DuplicateList::setPlan(ImportPlan* plan, bool createRegions) {
    beginResetModel();
    plan_ = plan;
    rows_.clear();
    if (plan_) {
        for (std::size_t i = 0; i < plan_->rows.size(); ++i) {
            const RowPlan& r = plan_->rows[i];
            if (r.isDuplicate() && plan_->refusal(r, createRegions).isEmpty()) rows_.push_back(i);
        }
    }
    endResetModel();
}

int DuplicateList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int DuplicateList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString DuplicateList::text(const RowPlan& r, int column) const {
    switch (column) {
        case RowNumber:
            return QString::number(r.row);
        case Imported:
            return oneLine(r.name());
        case Existing:
            return r.existingKey > 0 ? oneLine(r.existing.at(0).toString())
                                     : QStringLiteral("（第%1行）").arg(r.earlierRow);
        case Reason:
            return r.duplicateReason;
        case Choice:
            return rowChoiceTexts().at(rowChoiceIndex(r.choice));
        default:
            return QString();
    }
}

QVariant DuplicateList::data(const QModelIndex& index, int role) const {
    if (!plan_ || !index.isValid() || index.row() >= int(rows_.size())) return {};
    const RowPlan& r = plan_->rows[rows_[std::size_t(index.row())]];
    switch (role) {
        case Qt::DisplayRole:
            return text(r, index.column());
        case Qt::EditRole:
            return index.column() == Choice ? QVariant(rowChoiceIndex(r.choice)) : QVariant();
        case Qt::ToolTipRole:
            return index.column() == Choice ? QVariant() : QVariant(plainTip(text(r, index.column())));
        default:
            return {};
    }
}

bool DuplicateList::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!plan_ || role != Qt::EditRole || index.column() != Choice || index.row() >= int(rows_.size()))
        return false;
    bool ok = false;
    const int choice = value.toInt(&ok);
    if (!ok || choice < 0 || choice >= rowChoiceTexts().size()) return false;
    plan_->rows[rows_[std::size_t(index.row())]].choice = rowChoice(choice);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags DuplicateList::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Choice) f |= Qt::ItemIsEditable;
    return f;
}

QVariant DuplicateList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList labels = {QStringLiteral("行"), QStringLiteral("导入的客户"),
                                       QStringLiteral("已有客户"), QStringLiteral("相同之处"),
                                       QStringLiteral("处理")};
    return labels.value(section);
}

}  // namespace customers::import
