#include "regions/region_model.h"

#include "app/program.h"
#include "regions/region_levels.h"
#include "store/tables.h"

namespace regions {

namespace {

// Walks the current table in record order; f(store) reads the record under
// the cursor.
template <typename F>
void forEachRecord(store::RecordStore& s, F f) {
    const int n = s.count();
    for (int i = 1; i <= n; ++i) {
        s.goTo(i);
        f(s);
    }
}

// Field `result` of every record of `table` whose field `key`, trimmed, equals text.
QStringList namesWhereTrimmed(app::Program& program, const char* table, int key, int result,
                              const QString& text) {
    QStringList names;
    if (!program.selectTable(table)) return names;
    // Two columns read whole: a region can hold tens of thousands of customers.
    const QStringList keys = program.store().readColumn(key);
    const QStringList results = program.store().readColumn(result);
    for (qsizetype i = 0; i < keys.size() && i < results.size(); ++i)
        if (trimBlanks(keys[i]) == text) names << results[i];
    return names;
}

}  // namespace

QStringList firstLevelRegions(app::Program& program) {
    return regionNames(program, 1);
}

QStringList subRegionsOf(app::Program& program, const QString& itemText) {
    return namesWhereTrimmed(program, store::kRegionFile, store::region::Parent,
                             store::region::Name, itemText);
}

QStringList customersOf(app::Program& program, const QString& itemText) {
    return namesWhereTrimmed(program, store::kCustomerFile, store::customer::Region,
                             store::customer::Name, itemText);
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
    if (!program.selectTable(store::kRegionFile)) return names;
    const QString levelName = RegionLevelName(level);
    forEachRecord(program.store(), [&](store::RecordStore& s) {
        if (level == 0 || s.readText(store::region::Level) == levelName)
            names << s.readText(store::region::Name);
    });
    return names;
}

std::vector<RegionRecord> allRegions(app::Program& program) {
    std::vector<RegionRecord> records;
    if (!program.selectTable(store::kRegionFile)) return records;
    forEachRecord(program.store(), [&](store::RecordStore& s) {
        records.push_back({s.readText(store::region::Name), s.readText(store::region::ShortCode),
                           s.readText(store::region::Level), s.readText(store::region::Parent)});
    });
    return records;
}

int locateRegion(app::Program& program, const QString& name) {
    if (!program.selectTable(store::kRegionFile)) return 0;
    store::RecordStore& s = program.store();
    s.first();
    if (!s.find([&](const store::RecordView& r) { return r.text(store::region::Name) == name; }))
        return 0;
    return s.position();
}

bool locateCustomer(app::Program& program, const QString& name) {
    if (!program.selectTable(store::kCustomerFile)) return false;
    store::RecordStore& s = program.store();
    const qsizetype at = s.readColumn(store::customer::Name).indexOf(name);
    s.goTo(at >= 0 ? int(at) + 1 : 0);
    return at >= 0;
}

}  // namespace regions
