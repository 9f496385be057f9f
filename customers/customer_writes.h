#pragma once
// 修改 and 删除 of the customer a window shows, with what the operator is told
// when that customer was changed or removed elsewhere since the window read it:
// a removed customer is not written (the typing stays in the window), a
// changed one only after the operator confirms. The form page and the
// add-record window both go through these.

#include "customers/customer_model.h"

class QWidget;

namespace customers {

// Writes values over shown; true when written, and shown then holds what was
// written. False when the operator declined or the customer is gone.
bool modifyShownCustomer(CustomerModel& model, QWidget* parent, CustomerRecord& shown,
                         const store::Values& values);
// Removes shown; true when removed.
bool removeShownCustomer(CustomerModel& model, QWidget* parent, const CustomerRecord& shown);

// What the operator is told.
QString customerRemovedElsewhereText();        // the customer is gone: nothing written
QString customerChangedElsewhereModifyText();  // asks before overwriting
QString customerChangedElsewhereRemoveText();  // asks before removing

}  // namespace customers
