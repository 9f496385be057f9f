#include "app/login/operators.h"

#include "app/login/password_hash.h"
#include "store/tables.h"

namespace login {

namespace f = store::user;

QStringList operatorNames(store::RecordStore& table) { return table.readColumn(f::Name); }

std::optional<OperatorRecord> findOperator(store::RecordStore& table, const QString& name,
                                           NameMatch match) {
    const QString wanted = match == NameMatch::Trimmed ? name.trimmed() : name;
    table.first();
    const bool found = table.find([&](const store::RecordView& r) {
        const QString stored = r.text(f::Name);
        return (match == NameMatch::Trimmed ? stored.trimmed() : stored) == wanted;
    });
    if (!found) return std::nullopt;
    OperatorRecord rec;
    rec.recordNumber = table.position();
    rec.name = table.readText(f::Name);
    rec.passwordHash = table.readText(f::Password);
    rec.advanced = table.read(f::Advanced).toBool();
    return rec;
}

QString hashOperatorPassword(const QString& typed) { return hashPassword(typed.trimmed()); }

bool operatorPasswordMatches(const OperatorRecord& record, const QString& typed) {
    return verifyPassword(typed.trimmed(), record.passwordHash);
}

void appendOperator(store::RecordStore& table, const QString& name, const QString& password,
                    bool advanced) {
    table.append({name, hashOperatorPassword(password), advanced});
}

void rewriteOperator(store::RecordStore& table, int recordNumber, const QString& name,
                     const QString& password, bool advanced) {
    table.goTo(recordNumber);
    table.modify({name, hashOperatorPassword(password), advanced});
}

}  // namespace login
