#pragma once
// A desk of the tests: a data folder whose shared tables are record files, or
// a database's (named in its settings), with a store of its own.

#include "platform/core/ini_file.h"
#include "store/record_store.h"
#include "store/tables.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <vector>

namespace testsupport {

class Desk {
public:
    explicit Desk(const QString& conninfo) {
        if (!conninfo.isEmpty())
            platform::IniFile(dir_.filePath(QLatin1String(store::kSettingsFile)))
                .write(QStringLiteral("database"), QStringLiteral("connection"), conninfo);
    }
    QString path(const char* file) const { return dir_.filePath(QLatin1String(file)); }
    store::Table open(const char* file) {
        return store.open(path(file), *store::layoutForFile(QLatin1String(file)));
    }
    // Takes in the other desks' changes until pred holds (at most 5 s),
    // adding what was taken in to seen.
    bool waitFor(const std::function<bool()>& pred, std::vector<store::OutsideChange>* seen = nullptr) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            for (auto& [path, changes] : store.takeOutsideChanges())
                if (seen) seen->insert(seen->end(), changes.begin(), changes.end());
            if (pred()) return true;
            QThread::msleep(20);
        }
        return false;
    }

    QTemporaryDir dir_;
    store::RecordStore store;
};

// A customer of that name, the address made of it, the other texts empty.
inline store::Values customerNamed(const QString& name, const QString& code = QString(),
                                   const QByteArray& photo = {}) {
    namespace cf = store::customer;
    store::Values v(cf::kFieldCount);
    for (int f = 1; f <= cf::kFieldCount; ++f) v[std::size_t(f - 1)] = QString();
    v[cf::Name - 1] = name;
    v[cf::Address - 1] = name + QStringLiteral("路1号");
    v[cf::ShortCode - 1] = code;
    v[cf::Photo - 1] = photo;
    return v;
}

}  // namespace testsupport
