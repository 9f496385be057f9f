#include "customers/customer_writes.h"

#include "platform/ui/message_box.h"

namespace customers {

namespace {
const QString kPromptTitle = QStringLiteral("提示");
const QString kAskTitle = QStringLiteral("询问");

void tellRemoved(QWidget* parent) {
    platform::messageBox(customerRemovedElsewhereText(), platform::box::Exclamation, kPromptTitle, parent);
}
}  // namespace

QString customerRemovedElsewhereText() {
    return QStringLiteral("这个客户已在别处被删除，没有写入任何内容。");
}
QString customerChangedElsewhereModifyText() {
    return QStringLiteral("这个客户在显示之后已在别处被修改。\n要用这里的内容覆盖那些修改吗？");
}
QString customerChangedElsewhereRemoveText() {
    return QStringLiteral("这个客户在显示之后已在别处被修改。\n仍要删除它吗？");
}

bool modifyShownCustomer(CustomerModel& model, QWidget* parent, CustomerRecord& shown,
                         const store::Values& values) {
    CustomerModel::Outcome outcome = model.modify(shown, values);
    if (outcome == CustomerModel::Outcome::Changed) {
        if (platform::ask(customerChangedElsewhereModifyText(), platform::box::ExclamationYesNo, kAskTitle,
                          parent) != platform::Answer::Yes)
            return false;
        outcome = model.modify(shown, values, true);
    }
    if (outcome == CustomerModel::Outcome::Removed) {
        tellRemoved(parent);
        return false;
    }
    shown.values = values;
    return true;
}

bool removeShownCustomer(CustomerModel& model, QWidget* parent, const CustomerRecord& shown) {
    CustomerModel::Outcome outcome = model.remove(shown);
    if (outcome == CustomerModel::Outcome::Changed) {
        if (platform::ask(customerChangedElsewhereRemoveText(), platform::box::ExclamationYesNo, kAskTitle,
                          parent) != platform::Answer::Yes)
            return false;
        outcome = model.remove(shown, true);
    }
    if (outcome == CustomerModel::Outcome::Removed) {
        tellRemoved(parent);
        return false;
    }
    return true;
}

}  // namespace customers
