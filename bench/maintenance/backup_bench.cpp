// Backup and restore of a full-sized data folder (100,000 customers, 2 GB of
// photos in the customer file's companion, and the other data files), side by
// side with tar and zstd on the same files in the same run:
//
//   Backup        createBackup(), read-back check included
//   TarZstd       tar -cf - data | zstd -3
//   Restore       restoreBackup(): read and check everything, then replace
//                 in one journaled change, keeping the replaced files as the
//                 safety copy (removed between iterations, outside the timing)
//   UnzstdTar     zstd -d | tar -xf -
//
// Backup and Restore put their files on disk (fsync) before they report
// success; tar and zstd do not. The *Synced variants add a sync of the
// files they wrote, for the same promise.
//
// The folder is made once per run under $DORVANE_BENCH_DIR (the system's
// temporary folder when unset). Times are wall-clock.

#include "maintenance/backup.h"
#include "maintenance/file_tools.h"
#include "maintenance/restore.h"
#include "maintenance/safety_copy.h"
#include "program/program.h"
#include "store/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCustomers = 100000;
constexpr qint64 kPhotoBytes = qint64(2) << 30;  // 2 GiB over all photos
constexpr int kBatch = 1000;

// Photos as incompressible as JPEG data.
class Noise {
public:
    explicit Noise(quint64 seed) : s_(seed | 1) {}
    QByteArray bytes(int n) {
        QByteArray b(n, Qt::Uninitialized);
        auto* p = reinterpret_cast<unsigned char*>(b.data());
        for (int i = 0; i < n; i += 8) {
            s_ ^= s_ << 13;
            s_ ^= s_ >> 7;
            s_ ^= s_ << 17;
            for (int k = 0; k < 8 && i + k < n; ++k) p[i + k] = static_cast<unsigned char>(s_ >> (8 * k));
        }
        return b;
    }

private:
    quint64 s_;
};

struct Folder {
    std::unique_ptr<QTemporaryDir> dir;
    QString data;     // the data folder
    QString backup;   // a backup of it
    QString tarFile;  // tar | zstd of it

    Folder() {
        const QByteArray base = qgetenv("DORVANE_BENCH_DIR");
        dir = std::make_unique<QTemporaryDir>(
            (base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base)) +
            QStringLiteral("/dorvane-backup-bench-XXXXXX"));
        QDir(dir->path()).mkpath(QStringLiteral("data"));
        data = dir->path() + QStringLiteral("/data/");
        backup = dir->path() + QStringLiteral("/out/data.wbak");
        tarFile = dir->path() + QStringLiteral("/out/data.tar.zst");
        fill();
    }

    void fill() {
        app::Program program(dir->path(), dir->path() + QStringLiteral("/registry.ini"));
        store::Table regions = program.table(store::kRegionFile);
        for (int r = 0; r < 100; ++r)
            regions.append({QStringLiteral("区域%1").arg(r), QStringLiteral("qy%1").arg(r),
                            QStringLiteral("一级子项"), QString()});
        program.table(store::kUserFile).append({QStringLiteral("alice"), QStringLiteral("hash"), true});
        program.table(store::kPersonFile).append({QStringLiteral("王五")});
        store::Table customers = program.table(store::kCustomerFile);
        Noise noise(42);
        const int photo = int(kPhotoBytes / kCustomers);
        for (int first = 0; first < kCustomers; first += kBatch) {
            std::vector<store::Values> batch;
            for (int i = first; i < first + kBatch; ++i) {
                store::Values v(store::customer::kFieldCount, QString());
                v[store::customer::Name - 1] = QStringLiteral("客户%1贸易有限公司").arg(i);
                v[store::customer::Address - 1] = QStringLiteral("某市某区某路%1号").arg(i);
                v[store::customer::Region - 1] = QStringLiteral("区域%1").arg(i % 100);
                v[store::customer::ShortCode - 1] = QStringLiteral("kh%1").arg(i);
                v[store::customer::Photo - 1] = noise.bytes(photo - 2000 + (i % 4000));
                batch.push_back(std::move(v));
            }
            customers.appendAll(batch);
        }
        program.closeAllTables();
        // The report templates and the music the program ships: a restore
        // checks that it can load them.
        for (const char* f :
             {"dadyk.grd", "bqdy.grd", "ddzldy.grd", "grxx.grd", "grxxyl.grd", "51.mid", "53.mid", "75.mid",
              "124.mid", "359.mid", "501.mid", "513.mid", "524.mid", "709.mid", "716.mid"}) {
            if (!QFile::copy(QStringLiteral(DORVANE_SOURCE_DIR "/data/") + QLatin1String(f),
                             data + QLatin1String(f)))
                std::abort();
        }
        QFile ini(data + QStringLiteral("khda.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[jbxx]\r\ngsmc=x\r\n");
        QDir().mkpath(dir->path() + QStringLiteral("/out"));
    }

    qint64 dataBytes() const {
        qint64 total = 0;
        for (const QFileInfo& f : QDir(data).entryInfoList(QDir::Files)) total += f.size();
        return total;
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void run(const QString& command) {
    if (std::system(command.toLocal8Bit().constData()) != 0) std::abort();
}

QString quoted(const QString& s) { return QLatin1Char('\'') + s + QLatin1Char('\''); }

void setBytes(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * folder().dataBytes()); }

void Backup(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) {
        const maintenance::BackupResult r = maintenance::createBackup(f.data, f.backup);
        if (!r.ok) state.SkipWithError(r.error.toStdString().c_str());
    }
    setBytes(state);
    state.counters["fileMB"] = double(QFileInfo(f.backup).size()) / 1e6;
}

QString tarCommand(const Folder& f) {
    return QStringLiteral("tar -cf - -C %1 data | zstd -3 -q -f -o %2")
        .arg(quoted(f.dir->path()), quoted(f.tarFile));
}

void TarZstd(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) run(tarCommand(f));
    setBytes(state);
    state.counters["fileMB"] = double(QFileInfo(f.tarFile).size()) / 1e6;
}

void TarZstdSynced(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) run(tarCommand(f) + QStringLiteral(" && sync %1").arg(quoted(f.tarFile)));
    setBytes(state);
}

void Restore(benchmark::State& state) {
    Folder& f = folder();
    if (!QFile::exists(f.backup) && !maintenance::createBackup(f.data, f.backup).ok) std::abort();
    const QString safety = maintenance::safetyFolderFor(f.data);
    for (auto _ : state) {
        const maintenance::RestoreResult r = maintenance::restoreBackup(f.backup, f.data);
        if (!r.ok) {
            state.SkipWithError(r.error.toStdString().c_str());
            break;
        }
        state.PauseTiming();
        maintenance::removeTree(safety);
        state.ResumeTiming();
    }
    setBytes(state);
}

void untar(benchmark::State& state, bool synced) {
    Folder& f = folder();
    if (!QFile::exists(f.tarFile)) run(tarCommand(f));
    const QString target = f.dir->path() + QStringLiteral("/untarred");
    QString command =
        QStringLiteral("zstd -d -q -c %1 | tar -xf - -C %2").arg(quoted(f.tarFile), quoted(target));
    if (synced) command += QStringLiteral(" && sync %1/data/*").arg(quoted(target));
    for (auto _ : state) {
        state.PauseTiming();
        maintenance::removeTree(target);
        QDir().mkpath(target);
        state.ResumeTiming();
        run(command);
    }
    maintenance::removeTree(target);
    setBytes(state);
}

void UnzstdTar(benchmark::State& state) { untar(state, false); }
void UnzstdTarSynced(benchmark::State& state) { untar(state, true); }

// Side by side: each pair runs one after the other on the same files.
BENCHMARK(Backup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(TarZstd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(TarZstdSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(UnzstdTar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(UnzstdTarSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
