#pragma once
// A temporary run directory with a Program on it, and helpers that put
// regions and customers straight into its tables.

#include "platform/core/pinyin.h"
#include "program/program.h"
#include "regions/region_levels.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QVariant& v, std::ostream* os) {
    if (v.typeId() == QMetaType::QByteArray)
        *os << "bytes:" << v.toByteArray().toHex().toStdString();
    else
        *os << '"' << v.toString().toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace testsupport {

// A Program on a temporary run directory, with helpers that put records
// straight into its tables. fillEveryTable() gives every table of the data
// folder some records, for tests that must show a change left the other files
// alone.
struct RegionData {
    TempRunDir run;
    app::Program program{run.runDir(), run.registryFile()};

    RegionData() { program.setOperatorLevel(app::OperatorLevel::Advanced); }

    store::Table regions() { return program.table(store::kRegionFile); }
    store::Table customers() { return program.table(store::kCustomerFile); }

    void addRegion(const QString& name, int level, const QString& parent = {}) {
        regions().append({name, platform::pinyin::initialsOf(name), regions::RegionLevelName(level), parent});
    }

    void addCustomer(const QString& name, const QString& region, const QString& shortCode = {},
                     const QByteArray& photo = {}) {
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = name;
        v[store::customer::Address - 1] = name + QStringLiteral("路1号");
        v[store::customer::Region - 1] = region;
        v[store::customer::ShortCode - 1] = shortCode;
        v[store::customer::Photo - 1] = photo;
        customers().append(v);
    }

    // Regions on all five levels, customers (one with a photo), operators and
    // persons in charge.
    void fillEveryTable() {
        addRegion(QStringLiteral("华北"), 1);
        addRegion(QStringLiteral("北京"), 2, QStringLiteral("华北"));
        addRegion(QStringLiteral("海淀"), 3, QStringLiteral("北京"));
        addRegion(QStringLiteral("中关村"), 4, QStringLiteral("海淀"));
        addRegion(QStringLiteral("科技园"), 5, QStringLiteral("中关村"));
        addCustomer(QStringLiteral("北京甲公司"), QStringLiteral("科技园"), QStringLiteral("bjjgs"),
                    QByteArray("\x89PNG-photo", 10));
        addCustomer(QStringLiteral("北京乙公司"), QStringLiteral("科技园"), QStringLiteral("bjygs"));
        program.table(store::kUserFile)
            .append({QStringLiteral("alice"), QStringLiteral("$argon2id$hash"), true});
        store::Values person(10, QString());
        person[store::person::Name - 1] = QStringLiteral("王五");
        person[store::person::Birthday - 1] = QDateTime(QDate(1970, 5, 1), QTime(0, 0));
        program.table(store::kPersonFile).append(person);
    }

    int regionCount() { return regions().count(); }
    int customerCount() { return customers().count(); }
    // Field f of record n of a table.
    QVariant field(const char* table, int n, int f) {
        store::Table t = program.table(table);
        t.goTo(n);
        return t.read(f);
    }
};

}  // namespace testsupport
