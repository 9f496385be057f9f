#pragma once
// A large data folder for the benchmarks: regions of five levels and 100,000
// customers, one level-5 region holding 10,000 of them. Built once per run in
// a temporary folder (in memory where the system offers one).

#include "platform/core/pinyin.h"
#include "program/program.h"
#include "regions/region_levels.h"
#include "store/tables.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace benchdata {

inline constexpr int kCustomers = 100000;
inline constexpr int kHotCustomers = 10000;
inline constexpr int kFanOut = 3;  // sub-regions per region below level 1
inline constexpr int kRoots = 4;

struct BigData {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<app::Program> program;
    QStringList hotPath;    // the region names from the root down to the hot level-5 region
    QStringList levelFive;  // every level-5 region, the hot one first

    QString hot() const { return hotPath.last(); }

    BigData() {
        const QString base =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/dorvane-bench-XXXXXX"));
        QDir(dir->path()).mkpath(QStringLiteral("data"));
        program = std::make_unique<app::Program>(dir->path(), dir->path() + QStringLiteral("/registry.ini"));
        program->setOperatorLevel(app::OperatorLevel::Advanced);
        program->table(store::kUserFile);
        buildRegions();
        buildCustomers();
    }

    void addRegion(const QString& name, int level, const QString& parent) {
        program->table(store::kRegionFile)
            .append({name, platform::pinyin::initialsOf(name), regions::RegionLevelName(level), parent});
    }

    void buildRegions() {
        // Breadth first, so the table holds the levels in order as an operator
        // would enter them.
        QStringList current;
        for (int r = 1; r <= kRoots; ++r) {
            current << QStringLiteral("大区%1").arg(r);
            addRegion(current.last(), 1, QString());
        }
        for (int level = 2; level <= 5; ++level) {
            QStringList next;
            for (const QString& parent : current)
                for (int k = 1; k <= kFanOut; ++k) {
                    next << parent + QStringLiteral("-%1").arg(k);
                    addRegion(next.last(), level, parent);
                }
            current = next;
        }
        levelFive = current;
        QString name = QStringLiteral("大区1");
        hotPath << name;
        for (int level = 2; level <= 5; ++level) hotPath << (name += QStringLiteral("-1"));
    }

    void buildCustomers() {
        store::Table s = program->table(store::kCustomerFile);
        std::vector<store::Values> batch;
        const int others = int(levelFive.size()) - 1;
        int other = 0;
        for (int i = 1; i <= kCustomers; ++i) {
            // Every tenth customer lives in the hot region.
            const QString region =
                i % (kCustomers / kHotCustomers) == 0 ? hot() : levelFive[1 + (other++ % others)];
            const QString name = QStringLiteral("客户公司%1").arg(i);
            store::Values v(store::customer::kFieldCount, QString());
            v[store::customer::Name - 1] = name;
            v[store::customer::Address - 1] = QStringLiteral("某某路%1号").arg(i);
            v[store::customer::Contact - 1] = QStringLiteral("联系人");
            v[store::customer::ContactPhone - 1] = QStringLiteral("010-6%1").arg(i, 7, 10, QLatin1Char('0'));
            v[store::customer::Region - 1] = region;
            v[store::customer::ShortCode - 1] = QStringLiteral("khgs");
            v[store::customer::Remarks - 1] = QStringLiteral("备注");
            v[store::customer::Photo - 1] = QByteArray();
            batch.push_back(std::move(v));
            if (batch.size() == 10000) {
                s.appendAll(batch);
                batch.clear();
            }
        }
        if (!batch.empty()) s.appendAll(batch);
    }
};

}  // namespace benchdata
