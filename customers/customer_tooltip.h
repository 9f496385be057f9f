#pragma once
// The text of the customer tooltip of the icon page: every field of the
// customer but the photo, one per line, empty ones included.

#include "store/record_store.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace customers {

// "客户名：" + field 1, then "\r\n客户地址：" + field 2 ... "\r\n备注：" + field 15.
// fields holds fields 1 to 15 in order; missing ones count as empty.
QString customerTooltipText(const QStringList& fields);

// The tooltip text of the icon list item that stands for record `record`
// with caption `name`. When that record no longer carries the name (the table
// changed since the list was filled), the first record of that name stands in;
// none: nothing. The cursor is left on the record read.
std::optional<QString> customerTooltipFor(store::Table& customers, int record, const QString& name);

}  // namespace customers
