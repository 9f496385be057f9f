#pragma once
// The operator table as the login windows use it: every function works on the
// table handle it is given. Names and passwords are compared with their blanks
// (half-width and full-width spaces) trimmed.

#include "store/record_store.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace login {

struct OperatorRecord {
    int recordNumber = 0;
    QString name;           // field 1 as stored
    QString passwordHash;   // field 2
    bool advanced = false;  // field 3
};

enum class NameMatch { Trimmed, Exact };

// Field 1 of every record, in record order.
QStringList operatorNames(store::Table table);

// The first record (from record 1) whose name matches; the cursor is left there.
std::optional<OperatorRecord> findOperator(store::Table table, const QString& name,
                                           NameMatch match = NameMatch::Trimmed);

// Passwords of table operators are compared trimmed: the hash is made of the
// trimmed text and a typed text is trimmed before it is verified.
QString hashOperatorPassword(const QString& typed);
bool operatorPasswordMatches(const OperatorRecord& record, const QString& typed);

// A new record (name as typed) at the end of the table.
void appendOperator(store::Table table, const QString& name, const QString& password, bool advanced);
// Changes the level of the record at recordNumber; name and password stay.
void setOperatorLevel(store::Table table, int recordNumber, bool advanced);
// Overwrites the record at recordNumber.
void rewriteOperator(store::Table table, int recordNumber, const QString& name, const QString& password,
                     bool advanced);

}  // namespace login
