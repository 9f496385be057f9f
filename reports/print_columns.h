#pragma once
// The print-column copy of the browse page: every customer record restricted
// to the fields ticked in the print settings, in field order, as the record
// file dyk.edb (with dyk.edt) in the data folder. It lives from "保存设置" to
// "退出设置".

#include "program/program.h"

#include <QString>
#include <QStringList>

namespace reports {

QString printColumnPath(const app::Program& program);

// Replaces the copy with the customer table restricted to the named fields
// (stored field names, in this order). A record file has at least one field,
// so with no field named the older copy is removed and none is written: the
// grid then shows no columns. Throws StoreError (an unknown field name, a
// file that cannot be written).
void writePrintColumnCopy(app::Program& program, const QStringList& fieldNames);

// Closes the copy and deletes it with its companion. False when a file of it
// is still on disk afterwards.
bool removePrintColumnCopy(app::Program& program);

}  // namespace reports
