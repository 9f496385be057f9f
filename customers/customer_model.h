#pragma once
// The customers of the customer table (khb.edb), known by their record key.
//
// A window that shows a customer keeps the CustomerRecord it read: the key
// and the values as they were. Modify and remove act on that key only, and
// only while the stored customer is still the one shown: a customer removed
// meanwhile is not written at all, one changed meanwhile only when the caller
// says so after asking. Every change made through the model is announced
// (customerAdded, customerChanged, customerRemoved), whichever window made it,
// so other windows can follow.
//
// One model per Program (CustomerModel::of): every window reaches the same
// one and hears the same announcements. Store failures are thrown
// (store::StoreError, app::TableUnavailable), never shown; while long work
// runs (an import ...) the changes refuse with app::WorkRunning.

#include "store/record_store.h"

#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace app {
class Program;
}

namespace customers {

// A customer as read: its key and its sixteen values in field order.
struct CustomerRecord {
    store::RecordKey key = 0;
    store::Values values;

    bool isValid() const { return key > 0; }
    QString text(int field) const;
    QString name() const;
    QString region() const;
};

// Sixteen values in customer field order, every one of its field's type.
store::Values emptyCustomerValues();
// A customer can be saved or modified only with a name and a region.
bool hasNameAndRegion(const store::Values& values);

class CustomerModel : public QObject {
    Q_OBJECT
public:
    // The program's one model (made on first use; it lives as long as the
    // program object).
    static CustomerModel& of(app::Program& program);

    explicit CustomerModel(app::Program& program, QObject* parent = nullptr);

    enum class Outcome {
        Done,
        Removed,  // the customer is no longer in the table: nothing was written
        Changed,  // the customer was changed since it was read: nothing was written
    };

    // The customer with this key now; nothing when it is gone.
    std::optional<CustomerRecord> read(store::RecordKey key) const;
    // The customer at this place in record order (from 1); nothing outside.
    std::optional<CustomerRecord> atRecord(int recordNumber) const;
    // Place of the customer in record order; 0 when gone.
    int recordOf(store::RecordKey key) const;
    int count() const;

    // Appends a customer and announces it.
    CustomerRecord add(const store::Values& values);
    // Writes values over the customer shown. Unless overwriteChanges, a
    // customer whose stored values are no longer shown.values is left alone
    // (Changed). The account field of values is written as given.
    Outcome modify(const CustomerRecord& shown, const store::Values& values, bool overwriteChanges = false);
    // Removes the customer shown, under the same rule.
    Outcome remove(const CustomerRecord& shown, bool evenIfChanged = false);

    // The first customer in record order whose short code is code.
    std::optional<CustomerRecord> findByShortCode(const QString& code) const;
    // The first customer in record order with this exact name.
    std::optional<CustomerRecord> findByName(const QString& name) const;

    // The name and region of each customer, read by column (for many at once).
    std::vector<std::pair<QString, QString>> namesAndRegions(const std::vector<store::RecordKey>& keys) const;

    // Notices of customers written outside the model, in one batch (an
    // import): the added ones in one customersAdded, each changed one with
    // the name and region it had.
    void announceAdded(const std::vector<store::RecordKey>& keys);
    void announceChanged(store::RecordKey key, const QString& name, const QString& region);

signals:
    void customerAdded(store::RecordKey key);
    // Many at once (an import), in record order.
    void customersAdded(const std::vector<store::RecordKey>& keys);
    // With the name and region it had before, for the lists that show it by them.
    void customerChanged(store::RecordKey key, const QString& name, const QString& region);
    void customerRemoved(store::RecordKey key, const QString& name, const QString& region);
    // Other desks changed or removed customers (a shared database): the lists
    // read the table again.
    void customersReloaded();
    // After each of the notices above, for the views that only read again.
    void customersChanged();

private:
    store::Table table() const;
    // The first customer in record order whose text field equals value.
    std::optional<CustomerRecord> findFirst(int field, const QString& value) const;
    app::Program& program_;
};

}  // namespace customers
