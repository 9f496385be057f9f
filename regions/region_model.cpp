#include "regions/region_model.h"

#include "program/program.h"
#include "program/program_part.h"
#include "regions/region_levels.h"
#include "store/tables.h"

namespace regions {

namespace {

// Walks a table in record order; f(table) reads the record under the cursor.
template <typename F>
void forEachRecord(store::Table t, F f) {
    const int n = t.count();
    for (int i = 1; i <= n; ++i) {
        t.goTo(i);
        f(t);
    }
}

// Field `result` of every record of `table` whose field `key`, trimmed, equals text.
QStringList namesWhereTrimmed(app::Program& program, const char* table, int key, int result,
                              const QString& text) {
    // An indexed lookup: a region can hold tens of thousands of customers.
    return program.table(table).columnWhereEqual(result, key, text, true);
}

}  // namespace

QStringList firstLevelRegions(app::Program& program) { return regionNames(program, 1); }

QStringList subRegionsOf(app::Program& program, const QString& itemText) {
    return namesWhereTrimmed(program, store::kRegionFile, store::region::Parent, store::region::Name,
                             itemText);
}

QStringList customersOf(app::Program& program, const QString& itemText) {
    return namesWhereTrimmed(program, store::kCustomerFile, store::customer::Region, store::customer::Name,
                             itemText);
}

ItemChildren childrenOf(app::Program& program, const QString& itemText, int itemLevel) {
    ItemChildren children;
    if (itemLevel >= 1 && itemLevel <= kLevelCount - 1) {
        children.names = subRegionsOf(program, itemText);
        children.regions = !children.names.isEmpty();
    }
    if (children.regions) return children;
    if (itemLevel >= 1 && itemLevel <= kLevelCount) children.names = customersOf(program, itemText);
    return children;
}

QStringList regionNames(app::Program& program, int level) {
    QStringList names;
    const QString levelName = RegionLevelName(level);
    forEachRecord(program.table(store::kRegionFile), [&](const store::Table& t) {
        if (level == 0 || t.readText(store::region::Level) == levelName)
            names << t.readText(store::region::Name);
    });
    return names;
}

std::vector<RegionRecord> allRegions(app::Program& program) {
    std::vector<RegionRecord> records;
    forEachRecord(program.table(store::kRegionFile), [&](const store::Table& t) {
        records.push_back({t.readText(store::region::Name), t.readText(store::region::ShortCode),
                           t.readText(store::region::Level), t.readText(store::region::Parent)});
    });
    return records;
}

int locateRegion(app::Program& program, const QString& name) {
    store::Table t = program.table(store::kRegionFile);
    t.first();
    return t.findEqual(store::region::Name, name);
}

store::RecordKey locateCustomer(app::Program& program, const QString& name) {
    store::Table t = program.table(store::kCustomerFile);
    store::KeepCursor keep(t);
    t.first();
    return t.keyOf(t.findEqual(store::customer::Name, name));
}

namespace {

RegionRecord regionOf(const store::Values& v) {
    auto text = [&](int field) { return v[std::size_t(field - 1)].toString(); };
    return {text(store::region::Name), text(store::region::ShortCode), text(store::region::Level),
            text(store::region::Parent)};
}

store::Values valuesOf(const RegionRecord& r) { return {r.name, r.shortCode, r.level, r.parent}; }

// Checks that the stored region still has the name shown, in the same change
// as the write.
store::StoredCheck named(const QString& name) {
    return [name](const store::Values& stored) { return stored[store::region::Name - 1].toString() == name; };
}

}  // namespace

RegionModel& RegionModel::of(app::Program& program) {
    return app::programPart<RegionModel>(program, "dorvane-region-model");
}

RegionModel::RegionModel(app::Program& program, QObject* parent) : QObject(parent), program_(program) {
    // Other desks' changes (a shared database): new regions as this desk's,
    // anything else as a table to read again.
    connect(&program_, &app::Program::recordsChangedElsewhere, this,
            [this](const QString& fileName, const std::vector<store::OutsideChange>& changes) {
                if (fileName != QLatin1String(store::kRegionFile)) return;
                bool other = false;
                for (const store::OutsideChange& c : changes) {
                    if (c.kind != store::OutsideChange::Kind::Added) {
                        other = true;
                        continue;
                    }
                    if (const std::optional<RegionRecord> region = read(c.key))
                        emit regionAdded(c.key, *region);
                }
                if (other) emit regionsReloaded();
            });
}

store::Table RegionModel::table() const { return program_.table(store::kRegionFile); }

store::RecordKey RegionModel::locate(const QString& name) const {
    store::Table t = table();
    store::KeepCursor keep(t);
    t.first();
    return t.keyOf(t.findEqual(store::region::Name, name));
}

std::optional<RegionRecord> RegionModel::read(store::RecordKey key) const {
    const std::optional<store::Values> values = table().readKey(key);
    if (!values) return std::nullopt;
    return regionOf(*values);
}

store::RecordKey RegionModel::add(const RegionRecord& region) {
    program_.refuseDuringWork();
    store::Table t = table();
    store::KeepCursor keep(t);
    t.append(valuesOf(region));
    const store::RecordKey key = t.key();
    emit regionAdded(key, region);
    return key;
}

RegionModel::Outcome RegionModel::modify(store::RecordKey key, const QString& shownName,
                                         const RegionRecord& region) {
    program_.refuseDuringWork();
    store::Values stored;
    const store::Values values = valuesOf(region);
    if (table().writeKeyIf(key, named(shownName), &values, &stored) != store::KeyedWrite::Done)
        return Outcome::Gone;
    emit regionChanged(key, regionOf(stored), region);
    return Outcome::Done;
}

RegionModel::Outcome RegionModel::remove(store::RecordKey key, const QString& shownName) {
    program_.refuseDuringWork();
    store::Table t = table();
    store::KeepCursor keep(t);
    const int place = t.recordOf(key);
    store::Values stored;
    if (t.writeKeyIf(key, named(shownName), nullptr, &stored) != store::KeyedWrite::Done)
        return Outcome::Gone;
    keep.recordRemoved(place);
    emit regionRemoved(key, regionOf(stored));
    return Outcome::Done;
}

void RegionModel::announceAdded(const std::vector<store::RecordKey>& keys) {
    for (store::RecordKey key : keys)
        if (const std::optional<RegionRecord> region = read(key)) emit regionAdded(key, *region);
}

}  // namespace regions
