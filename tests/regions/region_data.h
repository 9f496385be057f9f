#pragma once
// A temporary run directory with a Program on it, and helpers that put
// regions and customers straight into its tables.

#include "app/program.h"
#include "platform/pinyin.h"
#include "regions/region_levels.h"
#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QTest>

#include <ostream>

// Readable values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace testsupport {

// Types text into the widget one character at a time, as key presses carrying
// the character (QTest's own typing only knows ASCII).
inline void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        const int key = c.unicode() < 128 ? QTest::asciiToKey(char(c.unicode())) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

struct RegionData {
    TempRunDir run;
    app::Program program{run.runDir(), run.registryFile()};

    RegionData() {
        program.operatorLevel = 1;
        program.openTable(store::kRegionFile);
        program.openTable(store::kCustomerFile);
        program.openTable(store::kUserFile);
    }

    store::RecordStore& store() { return program.store(); }

    void addRegion(const QString& name, int level, const QString& parent = {}) {
        program.selectTable(store::kRegionFile);
        store().append({name, platform::pinyin::initialsOf(name), regions::RegionLevelName(level),
                        parent});
    }

    void addCustomer(const QString& name, const QString& region, const QString& shortCode = {},
                     const QByteArray& photo = {}) {
        program.selectTable(store::kCustomerFile);
        store::Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = name;
        v[store::customer::Address - 1] = name + QStringLiteral("路1号");
        v[store::customer::Region - 1] = region;
        v[store::customer::ShortCode - 1] = shortCode;
        v[store::customer::Photo - 1] = photo;
        store().append(v);
    }

    int regionCount() {
        program.selectTable(store::kRegionFile);
        return store().count();
    }
    int customerCount() {
        program.selectTable(store::kCustomerFile);
        return store().count();
    }
    // Field f of record n of a table.
    QVariant field(const char* table, int n, int f) {
        program.selectTable(table);
        store().goTo(n);
        return store().read(f);
    }
};

}  // namespace testsupport
