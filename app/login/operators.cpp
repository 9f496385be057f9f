#include "app/login/operators.h"

#include "app/login/password_hash.h"
#include "platform/core/text.h"
#include "store/tables.h"

namespace login {

namespace f = store::user;

QStringList operatorNames(store::Table table) { return table.readColumn(f::Name); }

std::optional<OperatorRecord> findOperator(store::Table table, const QString& name, NameMatch match) {
    const QString wanted = match == NameMatch::Trimmed ? platform::trimBlanks(name) : name;
    table.first();
    const bool found = table.find([&](const store::RecordView& r) {
        const QString stored = r.text(f::Name);
        return (match == NameMatch::Trimmed ? platform::trimBlanks(stored) : stored) == wanted;
    });
    if (!found) return std::nullopt;
    OperatorRecord rec;
    rec.recordNumber = table.position();
    rec.name = table.readText(f::Name);
    rec.passwordHash = table.readText(f::Password);
    rec.advanced = table.read(f::Advanced).toBool();
    return rec;
}

QString hashOperatorPassword(const QString& typed) { return hashPassword(platform::trimBlanks(typed)); }

bool operatorPasswordMatches(const OperatorRecord& record, const QString& typed) {
    return verifyPassword(platform::trimBlanks(typed), record.passwordHash);
}

void appendOperator(store::Table table, const QString& name, const QString& password, bool advanced) {
    table.append({name, hashOperatorPassword(password), advanced});
}

void setOperatorLevel(store::Table table, int recordNumber, bool advanced) {
    table.goTo(recordNumber);
    if (table.atEnd()) return;
    table.modify({table.readText(f::Name), table.readText(f::Password), advanced});
}

void rewriteOperator(store::Table table, int recordNumber, const QString& name, const QString& password,
                     bool advanced) {
    table.goTo(recordNumber);
    table.modify({name, hashOperatorPassword(password), advanced});
}

}  // namespace login
