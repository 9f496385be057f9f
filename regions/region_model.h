#pragma once
// What the region tree lists, read from the region and customer tables.
// Plain code over the record store: no widgets. Every function throws
// StoreError (TableUnavailable for a table that cannot be opened).
//
// A region names its parent by the parent's name (region field 4) and a
// customer names its region by the region's name (customer field 12). Both
// stored names are compared with their blanks trimmed against a tree item's
// text taken as it is, so an item whose own text carries blanks matches
// nothing.

#include "store/record_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace app {
class Program;
}

namespace regions {

// Names (field 1, as stored) of the regions whose level is exactly "一级子项",
// in record order.
QStringList firstLevelRegions(app::Program& program);

// Names of the regions whose trimmed parent name equals itemText.
QStringList subRegionsOf(app::Program& program, const QString& itemText);

// Names (customer field 1) of the customers whose trimmed region equals itemText.
QStringList customersOf(app::Program& program, const QString& itemText);

// What opening a tree item of the given level (1 = root) and text adds under
// it: its sub-regions when it is a region of level 1 to 4 that has any, else
// its customers when its level is 1 to 5, else nothing.
struct ItemChildren {
    QStringList names;
    bool regions = false;  // true: the names are sub-regions; false: customers
};
ItemChildren childrenOf(app::Program& program, const QString& itemText, int itemLevel);

// Region names in record order: every region for level 0, else those whose
// level name is that of level 1 to 5. Duplicates stay.
QStringList regionNames(app::Program& program, int level);

// One region record.
struct RegionRecord {
    QString name;
    QString shortCode;
    QString level;   // level name as stored
    QString parent;  // parent name as stored
};

// Every region record, in record order.
std::vector<RegionRecord> allRegions(app::Program& program);

// Puts the region table's cursor on the first region whose name
// equals name exactly; returns its record number, or 0 (cursor at the end).
int locateRegion(app::Program& program, const QString& name);

// The regions of the region table (qyb.edb), known by their record key.
//
// A window that shows a region keeps its key and the name it showed; modify
// and remove act on that record only while it still carries that name (a
// region deleted or renamed meanwhile is not written). Every change made
// through the model is announced (regionAdded, regionChanged, regionRemoved),
// whichever window made it, so the tree and the region boxes can follow.
// One model per Program (RegionModel::of). Store failures are thrown, never
// shown; while long work runs the changes refuse with app::WorkRunning.
class RegionModel : public QObject {
    Q_OBJECT
public:
    static RegionModel& of(app::Program& program);
    explicit RegionModel(app::Program& program, QObject* parent = nullptr);

    enum class Outcome {
        Done,
        Gone,  // no region with that key carries the name shown: nothing was written
    };

    // The key of the first region in record order whose name equals name
    // exactly; 0 when there is none. The table's cursor does not move.
    store::RecordKey locate(const QString& name) const;
    std::optional<RegionRecord> read(store::RecordKey key) const;

    // Appends a region and announces it.
    store::RecordKey add(const RegionRecord& region);
    // Writes region over the record with key, while it still carries shownName.
    Outcome modify(store::RecordKey key, const QString& shownName, const RegionRecord& region);
    // Removes the record with key, while it still carries shownName.
    Outcome remove(store::RecordKey key, const QString& shownName);

    // Regions written outside the model in one batch (an import's new roots).
    void announceAdded(const std::vector<store::RecordKey>& keys);

signals:
    void regionAdded(store::RecordKey key, const regions::RegionRecord& region);
    void regionChanged(store::RecordKey key, const regions::RegionRecord& before,
                       const regions::RegionRecord& after);
    void regionRemoved(store::RecordKey key, const regions::RegionRecord& region);
    // Other desks changed or removed regions (a shared database): read the
    // regions again.
    void regionsReloaded();

private:
    store::Table table() const;
    app::Program& program_;
};

// The key of the first customer whose name equals name exactly; 0 when there
// is none. The customer table's cursor does not move.
store::RecordKey locateCustomer(app::Program& program, const QString& name);

}  // namespace regions
