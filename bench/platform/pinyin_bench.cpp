// Short codes for a big customer file: 100,000 company names made of real
// place names, trade words and legal suffixes, many of them with characters
// that read differently in their word (重庆, 长沙, 银行, 乐器, 会计 ...).
#include "platform/core/pinyin.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <iterator>

#include <benchmark/benchmark.h>

namespace {

namespace py = platform::pinyin;

const char* const kPlaces[] = {
    "北京", "上海", "重庆", "长沙", "厦门",         "乐山",         "朝阳区",       "单县",
    "长春", "东莞", "番禺", "蚌埠", "广州",         "深圳",         "成都",         "武汉",
    "南京", "杭州", "西安", "天津", "苏州",         "郑州",         "青岛",         "大连",
    "宁波", "无锡", "佛山", "合肥", "长治",         "乐清",         "海淀区",       "浦东新区",
    "济南", "昆明", "南昌", "长乐", "重庆市渝中区", "长沙市岳麓区", "厦门市思明区", "沈阳",
};
const char* const kNames[] = {
    "华兴", "长城", "银河", "重光", "宏达",   "鑫源", "恒通", "乐华", "行远",
    "中信", "长虹", "金调", "和平", "朝晖",   "大地", "同乐", "天行", "新长征",
    "众和", "盛世", "博学", "万重", "东方红", "快乐", "安居",
};
const char* const kTrades[] = {
    "科技", "贸易", "银行",       "乐器",     "建筑工程", "会计师事务所", "行业协会", "电子",     "调味品",
    "重工", "物流", "房地产开发", "餐饮管理", "音乐培训", "长途运输",     "汽车销售", "广告传媒", "服装",
    "印刷", "家具", "医疗器械",   "教育咨询", "信息技术", "环保设备",     "农业发展",
};
const char* const kSuffixes[] = {"有限公司", "股份有限公司", "厂", "分行", "集团有限公司", "商行"};

constexpr std::size_t kCount = 100000;

// Every combination once, visited in a scattered but fixed order.
const QStringList& companyNames() {
    static const QStringList names = [] {
        const std::size_t places = std::size(kPlaces), brands = std::size(kNames),
                          trades = std::size(kTrades), suffixes = std::size(kSuffixes);
        const std::size_t total = places * brands * trades * suffixes;  // 150,000
        QStringList list;
        list.reserve(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            std::size_t k = (i * 7919) % total;  // 7919 is prime to 150,000: no repeats
            const std::size_t suffix = k % suffixes;
            k /= suffixes;
            const std::size_t trade = k % trades;
            k /= trades;
            const std::size_t brand = k % brands;
            k /= brands;
            list.append(QString::fromUtf8(kPlaces[k]) + QString::fromUtf8(kNames[brand]) +
                        QString::fromUtf8(kTrades[trade]) + QString::fromUtf8(kSuffixes[suffix]));
        }
        return list;
    }();
    return names;
}

std::size_t characterCount() {
    std::size_t n = 0;
    for (const QString& name : companyNames()) n += static_cast<std::size_t>(name.size());
    return n;
}

// The short code of every name, as a rebuild of the customer file's codes does.
void BM_InitialsOf100000Names(benchmark::State& state) {
    const QStringList& names = companyNames();
    for (auto _ : state) {
        for (const QString& name : names) {
            QString code = py::initialsOf(name);
            benchmark::DoNotOptimize(code);
        }
    }
    state.counters["names"] = static_cast<double>(names.size());
    state.counters["chars/s"] = benchmark::Counter(static_cast<double>(characterCount()) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InitialsOf100000Names)->Unit(benchmark::kMillisecond);

// The reading of every character, the same segmentation with the readings
// written out.
void BM_ReadingsOf100000Names(benchmark::State& state) {
    const QStringList& names = companyNames();
    for (auto _ : state) {
        for (const QString& name : names) {
            QStringList readings = py::readingsOf(name);
            benchmark::DoNotOptimize(readings);
        }
    }
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_ReadingsOf100000Names)->Unit(benchmark::kMillisecond);

// One auto-complete pass: typed initials checked against every name (the
// letters spell only the start of a name, so every one is rejected, most
// of them after a character or two).
void BM_LettersMatch100000Names(benchmark::State& state) {
    const QStringList& names = companyNames();
    const QString typed = QStringLiteral("cqcc");
    for (auto _ : state) {
        int hits = 0;
        for (const QString& name : names) hits += py::lettersMatch(typed, name) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_LettersMatch100000Names)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
