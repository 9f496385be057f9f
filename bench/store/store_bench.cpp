// Record store speed on a customer file of realistic size: walking every
// record and reading all its fields (through Table::walk, and by moving the
// cursor), against a raw SQLite scan of the same files (as it is, and
// handing out the same values) and against what making the walk's texts
// into values costs alone; copy out and find over the whole file; lookups
// by value through an index against the column reads they replace.

#include "store/record_store.h"
#include "store/tables.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴"};
const char* const kWords[] = {"华夏", "恒通", "远大", "金鼎", "新世纪",
                              "东方", "长城", "永盛", "宏达", "光明"};
const char* const kTrades[] = {"贸易有限公司", "电子科技有限公司", "机械制造厂", "建材经营部", "商贸中心"};
const char* const kCities[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "成都市武侯区",
                               "西安市雁塔区"};
const char* const kRegions[] = {"华北区", "华东区", "华南区", "西南区", "西北区"};

QString pick(const char* const* list, std::size_t size, std::mt19937& gen) {
    return QString::fromUtf8(list[gen() % size]);
}
#define PICK(list) pick(list, std::size(list), gen)

store::Values customer(int i, std::mt19937& gen) {
    const QString name = PICK(kWords) + PICK(kWords) + PICK(kTrades);
    const QString phone = QStringLiteral("010-%1").arg(60000000 + int(gen() % 9999999));
    QByteArray photo;
    if (i % 20 == 0) {  // one customer in twenty has a photo of a few kilobytes
        photo.resize(2000 + int(gen() % 6000));
        for (char& c : photo) c = char(gen());
    }
    return {name,
            PICK(kCities) + QStringLiteral("中关村大街%1号").arg(i % 300 + 1),
            PICK(kSurnames) + QStringLiteral("经理"),
            phone,
            QStringLiteral("13%1").arg(900000000 + int(gen() % 99999999)),
            phone,
            QStringLiteral("010-%1").arg(50000000 + i),
            QStringLiteral("010-%1").arg(70000000 + i),
            QStringLiteral("www.company%1.com.cn").arg(i),
            QStringLiteral("info%1@company.com.cn").arg(i),
            QStringLiteral("6222 0200 %1").arg(10000000 + i),
            PICK(kRegions),
            QStringLiteral("%1").arg(100000 + i % 900000),
            QStringLiteral("HXMY%1").arg(i % 1000),
            QStringLiteral("老客户，每季度回访一次。第%1号档案。").arg(i),
            photo};
}

// For the lookups: a short code of its own per customer ("KH000001" ...), and
// one customer in ten in the region kLookupRegion, written the way people
// type it, with or without half- and full-width spaces around it; the others
// spread over nine more regions.
const char* const kOtherRegions[] = {"华北区", "华南区", "西南区", "西北区", "东北区",
                                     "华中区", "港澳区", "海外区", "总部"};
const QString kLookupRegion = QStringLiteral("华东区");

void makeLookupCustomer(store::Values& v, int i) {
    v[store::customer::ShortCode - 1] = QStringLiteral("KH%1").arg(i, 6, 10, QLatin1Char('0'));
    if (i % 10 == 7) {
        static const QString forms[] = {kLookupRegion, QStringLiteral(" ") + kLookupRegion,
                                        kLookupRegion + QChar(0x3000),
                                        QChar(0x3000) + kLookupRegion + QStringLiteral("  ")};
        v[store::customer::Region - 1] = forms[(i / 10) % 4];
    } else {
        v[store::customer::Region - 1] = QString::fromUtf8(kOtherRegions[i % std::size(kOtherRegions)]);
    }
}

// Leading and trailing half- and full-width spaces off, as a region is
// compared when the region tree opens.
QString trimBlanks(const QString& s) {
    const auto blank = [](QChar c) { return c == QChar(0x20) || c == QChar(0x3000); };
    qsizetype b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// One customer file per size (and one for the lookups), made on first use
// and kept for the run.
class Fixture {
public:
    static Fixture& get(int records, bool forLookups = false) {
        static std::map<std::pair<int, bool>, std::unique_ptr<Fixture>> made;
        auto& f = made[{records, forLookups}];
        if (!f) f.reset(new Fixture(records, forLookups));
        return *f;
    }
    QString path;
    QString target;

private:
    Fixture(int records, bool forLookups) {
        path = dir_.filePath(QStringLiteral("khb.edb"));
        target = dir_.filePath(QStringLiteral("cxb.edb"));
        std::mt19937 gen(20240601);
        std::vector<store::Values> all;
        all.reserve(std::size_t(records));
        for (int i = 1; i <= records; ++i) {
            all.push_back(customer(i, gen));
            if (forLookups) makeLookupCustomer(all.back(), i);
        }
        store::RecordStore db;
        db.open(path, store::customerLayout()).appendAll(all);
    }
    QTemporaryDir dir_;
};

void BM_RecordStoreWalk(benchmark::State& state) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n);
    store::RecordStore db;
    store::Table t = db.open(f.path);
    for (auto _ : state) {
        for (int r = 1; r <= t.count(); ++r) {
            t.goTo(r);
            for (int field = 1; field <= store::customer::kFieldCount; ++field)
                benchmark::DoNotOptimize(t.read(field));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RecordStoreWalk)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same walk through Table::walk, which refills one set of values for
// every record instead of handing out new ones field by field.
void BM_RecordStoreWalkValues(benchmark::State& state) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n);
    store::RecordStore db;
    store::Table t = db.open(f.path);
    for (auto _ : state) {
        int records = 0;
        t.walk([&](int, const store::Values& values) {
            for (const QVariant& v : values) benchmark::DoNotOptimize(v);
            ++records;
            return true;
        });
        if (records != n) state.SkipWithError("wrong record count");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RecordStoreWalkValues)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same work straight on SQLite: one prepared statement stepping every row
// of the record file joined with its companion, each column handed to take.
template <typename Take>
void scanRaw(benchmark::State& state, Take take) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray attach =
        "ATTACH DATABASE '" + QFile::encodeName(store::companionPath(f.path)) + "' AS edt";
    sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(
        db, "SELECT r.*, b.f16 FROM main.records r LEFT JOIN edt.blobs b ON b.rid = r.rid ORDER BY r.rid", -1,
        &stmt, nullptr);
    if (rc != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
    for (auto _ : state) {
        if (rc != SQLITE_OK) break;
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(stmt);
            for (int c = 0; c < columns; ++c) take(stmt, c);
            ++rows;
        }
        sqlite3_reset(stmt);
        if (rows != n) state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * n);
}

// Every column read as it is.
void BM_SqliteRawScan(benchmark::State& state) {
    scanRaw(state, [](sqlite3_stmt* stmt, int c) {
        benchmark::DoNotOptimize(sqlite3_column_blob(stmt, c));
        benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, c));
    });
}
BENCHMARK(BM_SqliteRawScan)->Arg(100000)->Unit(benchmark::kMillisecond);

// The raw scan again, handing out what the walk hands out: every text column
// made into a value by Qt, the byte arrays as they are. No walk that gives
// its caller Qt values can cost less than this on the same file.
void BM_SqliteRawScanToValues(benchmark::State& state) {
    scanRaw(state, [](sqlite3_stmt* stmt, int c) {
        const int bytes = sqlite3_column_bytes(stmt, c);
        if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            benchmark::DoNotOptimize(QVariant(QString::fromUtf8(text, bytes)));
        } else {
            benchmark::DoNotOptimize(sqlite3_column_blob(stmt, c));
        }
    });
}
BENCHMARK(BM_SqliteRawScanToValues)->Arg(100000)->Unit(benchmark::kMillisecond);

// What a walk that hands out every text field as a QVariant pays beyond the
// raw scan, with no file read at all: the walk's 1,500,000 texts, as the
// file holds them (UTF-8), each made into a value by Qt and dropped.
void BM_TextValuesOfAWalk(benchmark::State& state) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n);
    std::string chars;
    std::vector<std::pair<std::size_t, int>> texts;  // offset and size in chars
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM main.records ORDER BY rid", -1, &stmt, nullptr) != SQLITE_OK)
        state.SkipWithError(sqlite3_errmsg(db));
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_type(stmt, c) != SQLITE_TEXT) continue;  // the rid and the delete mark
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            texts.emplace_back(chars.size(), sqlite3_column_bytes(stmt, c));
            chars.append(text, std::size_t(texts.back().second));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (int(texts.size()) != n * (store::customer::kFieldCount - 1)) state.SkipWithError("wrong text count");
    for (auto _ : state) {
        for (const auto& [offset, size] : texts)
            benchmark::DoNotOptimize(QVariant(QString::fromUtf8(chars.data() + offset, size)));
    }
    state.SetItemsProcessed(state.iterations() * qint64(texts.size()));
}
BENCHMARK(BM_TextValuesOfAWalk)->Arg(100000)->Unit(benchmark::kMillisecond);

// Query-style copy out: the customers of one region, every field.
void BM_RecordStoreCopyOut(benchmark::State& state) {
    Fixture& f = Fixture::get(int(state.range(0)));
    store::RecordStore db;
    store::Table t = db.open(f.path);
    const QString region = QString::fromUtf8(kRegions[2]);
    for (auto _ : state)
        t.copyOut(f.target,
                  [&](const store::RecordView& r) { return r.text(store::customer::Region) == region; });
}
BENCHMARK(BM_RecordStoreCopyOut)->Arg(100000)->Unit(benchmark::kMillisecond);

// Print-column copy out: every customer, a few text fields.
void BM_RecordStoreCopyOutFields(benchmark::State& state) {
    Fixture& f = Fixture::get(int(state.range(0)));
    store::RecordStore db;
    store::Table t = db.open(f.path);
    const store::Layout& l = store::customerLayout();
    const QStringList fields = {l[0].name, l[3].name, l[11].name};
    for (auto _ : state) t.copyOut(f.target, {}, fields);
}
BENCHMARK(BM_RecordStoreCopyOutFields)->Arg(100000)->Unit(benchmark::kMillisecond);

// Find from the first record a customer near the end, by name.
void BM_RecordStoreFind(benchmark::State& state) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n);
    store::RecordStore db;
    store::Table t = db.open(f.path);
    t.goTo(n - 10);
    const QString wanted = t.readText(store::customer::Remarks);
    for (auto _ : state) {
        t.first();
        if (!t.find([&](const store::RecordView& r) { return r.text(store::customer::Remarks) == wanted; }))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_RecordStoreFind)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening the file: validation and the record-number map.
void BM_RecordStoreOpen(benchmark::State& state) {
    Fixture& f = Fixture::get(int(state.range(0)));
    store::RecordStore db;
    for (auto _ : state) {
        db.open(f.path);
        db.close(f.path);
    }
}
BENCHMARK(BM_RecordStoreOpen)->Arg(100000)->Unit(benchmark::kMillisecond);

// The short-code query: the first customer from record 1 on with the short
// code of the last customer, through the index.
void BM_FindEqualLastShortCode(benchmark::State& state) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n, true);
    store::RecordStore db;
    store::Table t = db.open(f.path);
    t.goTo(n);
    const QString code = t.readText(store::customer::ShortCode);
    t.first();
    if (t.findEqual(store::customer::ShortCode, code) != n)
        state.SkipWithError("wrong record");  // makes the index
    for (auto _ : state) {
        t.first();
        if (t.findEqual(store::customer::ShortCode, code) != n) state.SkipWithError("wrong record");
    }
}
BENCHMARK(BM_FindEqualLastShortCode)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same answer the way it was found before: the whole column, then a walk.
void BM_ScanLastShortCode(benchmark::State& state) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n, true);
    store::RecordStore db;
    store::Table t = db.open(f.path);
    t.goTo(n);
    const QString code = t.readText(store::customer::ShortCode);
    for (auto _ : state) {
        if (t.readColumn(store::customer::ShortCode).indexOf(code) + 1 != n)
            state.SkipWithError("wrong record");
    }
}
BENCHMARK(BM_ScanLastShortCode)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening a region in the tree: the names of its 10,000 customers, the
// region compared trimmed, through the index.
void BM_ColumnWhereEqualRegion(benchmark::State& state) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n, true);
    store::RecordStore db;
    store::Table t = db.open(f.path);
    const auto names = [&] {
        return t.columnWhereEqual(store::customer::Name, store::customer::Region, kLookupRegion, true);
    };
    if (names().size() != n / 10) state.SkipWithError("wrong count");  // makes the index
    for (auto _ : state) {
        const QStringList found = names();
        if (found.size() != n / 10) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * (n / 10));
}
BENCHMARK(BM_ColumnWhereEqualRegion)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same names the way they were found before: two whole columns and a
// trimmed compare of every region.
void BM_ScanRegion(benchmark::State& state) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n, true);
    store::RecordStore db;
    store::Table t = db.open(f.path);
    for (auto _ : state) {
        const QStringList regions = t.readColumn(store::customer::Region);
        const QStringList names = t.readColumn(store::customer::Name);
        QStringList found;
        for (qsizetype i = 0; i < regions.size(); ++i)
            if (trimBlanks(regions[i]) == kLookupRegion) found << names[i];
        if (found.size() != n / 10) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * (n / 10));
}
BENCHMARK(BM_ScanRegion)->Arg(100000)->Unit(benchmark::kMillisecond);

// The one-time cost a file pays on its first region lookup: making the
// index on the trimmed region and the name (durable, a change of its own)
// and answering.
void BM_FirstRegionLookupMakesIndex(benchmark::State& state) {
    const int n = int(state.range(0));
    Fixture& f = Fixture::get(n, true);
    for (auto _ : state) {
        state.PauseTiming();
        {
            sqlite3* raw = nullptr;
            sqlite3_open_v2(QFile::encodeName(f.path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
            if (sqlite3_exec(raw, "DROP INDEX IF EXISTS dv_lookup_f12_trim_f1", nullptr, nullptr, nullptr) !=
                SQLITE_OK)
                state.SkipWithError(sqlite3_errmsg(raw));
            sqlite3_close(raw);
        }
        auto db = std::make_unique<store::RecordStore>();
        store::Table t = db->open(f.path);
        state.ResumeTiming();
        if (t.columnWhereEqual(store::customer::Name, store::customer::Region, kLookupRegion, true).size() !=
            n / 10)
            state.SkipWithError("wrong count");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstRegionLookupMakesIndex)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
