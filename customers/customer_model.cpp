#include "customers/customer_model.h"

#include "program/program.h"
#include "program/program_part.h"
#include "store/tables.h"

#include <QDateTime>

#include <algorithm>

namespace customers {

namespace f = store::customer;

QString CustomerRecord::text(int field) const {
    return field >= 1 && field <= int(values.size()) ? values[std::size_t(field - 1)].toString() : QString();
}
QString CustomerRecord::name() const { return text(f::Name); }
QString CustomerRecord::region() const { return text(f::Region); }

store::Values emptyCustomerValues() {
    store::Values v;
    for (const store::FieldDef& def : store::customerLayout())
        v.push_back(def.type == store::FieldType::Bytes ? QVariant(QByteArray()) : QVariant(QString()));
    return v;
}

bool hasNameAndRegion(const store::Values& values) {
    const auto text = [&](int field) {
        return field <= int(values.size()) ? values[std::size_t(field - 1)].toString() : QString();
    };
    return !text(f::Name).isEmpty() && !text(f::Region).isEmpty();
}

namespace {

// Compares as stored: the texts, and the photo's bytes.
bool sameValues(const store::Values& a, const store::Values& b) {
    for (int field = 1; field <= f::kFieldCount; ++field) {
        const QVariant x = field <= int(a.size()) ? a[std::size_t(field - 1)] : QVariant();
        const QVariant y = field <= int(b.size()) ? b[std::size_t(field - 1)] : QVariant();
        if (field == f::Photo) {
            if (x.toByteArray() != y.toByteArray()) return false;
        } else if (x.toString() != y.toString()) {
            return false;
        }
    }
    return true;
}

}  // namespace

CustomerModel& CustomerModel::of(app::Program& program) {
    return app::programPart<CustomerModel>(program, "dorvane-customer-model");
}

CustomerModel::CustomerModel(app::Program& program, QObject* parent) : QObject(parent), program_(program) {
    // Other desks' changes (a shared database): new customers as an import's,
    // anything else as a table to read again.
    connect(&program_, &app::Program::recordsChangedElsewhere, this,
            [this](const QString& fileName, const std::vector<store::OutsideChange>& changes) {
                if (fileName != QLatin1String(store::kCustomerFile)) return;
                std::vector<store::RecordKey> added;
                bool other = false;
                for (const store::OutsideChange& c : changes) {
                    if (c.kind == store::OutsideChange::Kind::Added)
                        added.push_back(c.key);
                    else
                        other = true;
                }
                if (other) {
                    emit customersReloaded();
                } else if (!added.empty()) {
                    std::sort(added.begin(), added.end());
                    emit customersAdded(added);
                }
                emit customersChanged();
            });
}

store::Table CustomerModel::table() const { return program_.table(store::kCustomerFile); }

std::optional<CustomerRecord> CustomerModel::read(store::RecordKey key) const {
    const std::optional<store::Values> values = table().readKey(key);
    if (!values) return std::nullopt;
    return CustomerRecord{key, *values};
}

std::optional<CustomerRecord> CustomerModel::atRecord(int recordNumber) const {
    return read(table().keyOf(recordNumber));
}

int CustomerModel::recordOf(store::RecordKey key) const { return table().recordOf(key); }

int CustomerModel::count() const { return table().count(); }

CustomerRecord CustomerModel::add(const store::Values& values) {
    program_.refuseDuringWork();
    store::Table customers = table();
    store::KeepCursor keep(customers);
    customers.append(values);
    const CustomerRecord added{customers.key(), values};
    emit customerAdded(added.key);
    emit customersChanged();
    return added;
}

CustomerModel::Outcome CustomerModel::modify(const CustomerRecord& shown, const store::Values& values,
                                             bool overwriteChanges) {
    program_.refuseDuringWork();
    store::Values stored;
    // Checked and written as one change: on a shared database no other
    // desk's change can come between the check and the write.
    const auto stillShown = [&](const store::Values& now) {
        return overwriteChanges || sameValues(now, shown.values);
    };
    switch (table().writeKeyIf(shown.key, stillShown, &values, &stored)) {
        case store::KeyedWrite::Gone:
            return Outcome::Removed;
        case store::KeyedWrite::Refused:
            return Outcome::Changed;
        case store::KeyedWrite::Done:
            break;
    }
    const CustomerRecord before{shown.key, stored};
    emit customerChanged(shown.key, before.name(), before.region());
    emit customersChanged();
    return Outcome::Done;
}

CustomerModel::Outcome CustomerModel::remove(const CustomerRecord& shown, bool evenIfChanged) {
    program_.refuseDuringWork();
    store::Values stored;
    const auto stillShown = [&](const store::Values& now) {
        return evenIfChanged || sameValues(now, shown.values);
    };
    switch (table().writeKeyIf(shown.key, stillShown, nullptr, &stored)) {
        case store::KeyedWrite::Gone:
            return Outcome::Removed;
        case store::KeyedWrite::Refused:
            return Outcome::Changed;
        case store::KeyedWrite::Done:
            break;
    }
    // The lists show the customer as stored, whatever the window says now.
    const CustomerRecord removed{shown.key, stored};
    emit customerRemoved(shown.key, removed.name(), removed.region());
    emit customersChanged();
    return Outcome::Done;
}

std::optional<CustomerRecord> CustomerModel::findFirst(int field, const QString& value) const {
    store::Table customers = table();
    store::KeepCursor keep(customers);
    customers.first();
    const int found = customers.findEqual(field, value);
    if (found == 0) return std::nullopt;
    return read(customers.keyOf(found));
}

std::optional<CustomerRecord> CustomerModel::findByShortCode(const QString& code) const {
    return findFirst(f::ShortCode, code);
}

std::vector<std::pair<QString, QString>> CustomerModel::namesAndRegions(
    const std::vector<store::RecordKey>& keys) const {
    const store::Table customers = table();
    const QStringList names = customers.readColumn(f::Name);
    const QStringList regions = customers.readColumn(f::Region);
    std::vector<std::pair<QString, QString>> out;
    out.reserve(keys.size());
    for (store::RecordKey key : keys)
        if (const int n = customers.recordOf(key); n > 0 && n <= names.size() && n <= regions.size())
            out.emplace_back(names[n - 1], regions[n - 1]);
    return out;
}

void CustomerModel::announceAdded(const std::vector<store::RecordKey>& keys) {
    if (keys.empty()) return;
    emit customersAdded(keys);
    emit customersChanged();
}

void CustomerModel::announceChanged(store::RecordKey key, const QString& name, const QString& region) {
    emit customerChanged(key, name, region);
    emit customersChanged();
}

std::optional<CustomerRecord> CustomerModel::findByName(const QString& name) const {
    return findFirst(f::Name, name);
}

}  // namespace customers
