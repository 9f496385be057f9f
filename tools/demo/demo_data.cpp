#include "tools/demo/demo_data.h"

#include "platform/core/ini_file.h"
#include "platform/core/pinyin.h"
#include "store/database_copy.h"
#include "store/database_table.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tools/demo/places.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <array>
#include <set>

namespace demo {

namespace {

namespace f = store::customer;
namespace p = store::person;

template <typename T, std::size_t N>
const T& pick(Dice& dice, const std::array<T, N>& list) {
    return list[std::size_t(dice.below(int(N)))];
}

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

const std::array<const char*, 40> kTradeNames = {
    "华鑫", "恒达", "宏远", "金泰", "瑞丰", "鼎盛", "新锐", "天成", "永安", "嘉禾",
    "伟业", "博源", "顺发", "汇通", "联创", "兴隆", "海川", "东方", "长城", "明珠",
    "泰和", "正大", "安泰", "信诚", "中科", "德邦", "万达", "华联", "银河", "春晖",
    "广厦", "九州", "星光", "晨阳", "富源", "康达", "国泰", "鸿运", "立信", "同创"};
const std::array<const char*, 20> kTrades = {
    "电子科技", "机械制造", "商贸",     "建材", "食品", "纺织",     "医药", "物流", "化工", "家具",
    "印刷",     "软件",     "汽车配件", "服装", "五金", "环保科技", "电器", "包装", "光电", "水产"};
const std::array<const char*, 4> kForms = {"有限公司", "有限公司", "股份有限公司", "有限责任公司"};
const std::array<const char*, 20> kRoads = {
    "人民路", "中山路", "解放路",   "建设路", "新华路", "和平路", "长江路", "黄河路", "文化路",   "滨江路",
    "学院路", "科技路", "工业园路", "东风路", "胜利路", "青年路", "幸福路", "花园路", "园区大道", "环城北路"};
const std::array<const char*, 30> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                               "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
                                               "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹"};
const std::array<const char*, 40> kGivenNames = {
    "伟",   "芳",   "娜",   "敏",   "静",   "丽",   "强",   "磊",   "军",   "洋",
    "勇",   "艳",   "杰",   "娟",   "涛",   "明",   "超",   "秀英", "霞",   "平",
    "刚",   "桂英", "建华", "志强", "海燕", "晓东", "国庆", "红梅", "建国", "丽华",
    "文博", "雪梅", "俊杰", "子涵", "浩然", "雨婷", "思远", "晨曦", "立新", "春生"};
const std::array<const char*, 6> kBanks = {"工商银行", "建设银行", "农业银行",
                                           "中国银行", "交通银行", "招商银行"};
const std::array<const char*, 10> kRemarks = {"",
                                              "",
                                              "",
                                              "老客户，按月结算。",
                                              "需开增值税专用发票。",
                                              "节假日送货需提前电话预约。",
                                              "2023年新签约客户。",
                                              "付款及时，信誉良好。",
                                              "年底对账，联系财务部。",
                                              "样品已寄出，等待回复。\n下次拜访带新产品目录。"};
const std::array<const char*, 10> kPositions = {"总经理",     "副总经理", "销售经理", "采购经理", "财务主管",
                                                "办公室主任", "技术总监", "厂长",     "业务员",   "董事长"};
const std::array<const char*, 12> kHobbies = {"钓鱼", "书法",   "摄影",   "登山", "羽毛球", "围棋",
                                              "旅游", "太极拳", "乒乓球", "读书", "茶艺",   "游泳"};
const std::array<const char*, 6> kPersonRemarks = {
    "", "", "喜欢喝龙井茶。", "生日前一周寄贺卡。", "周末不便联系。", "孩子在读大学。"};

struct Street {
    const LargeRegion* region;
    const Province* province;
    const City* city;
    const District* district;
    const char* name;
};

QString stem(const char* cityName) {
    QString c = s(cityName);
    if (c.endsWith(QChar(u'市'))) c.chop(1);
    return c;
}

QString personName(Dice& dice) { return s(pick(dice, kSurnames)) + s(pick(dice, kGivenNames)); }

QString mobile(Dice& dice) {
    static const std::array<const char*, 12> prefixes = {"130", "131", "135", "136", "137", "138",
                                                         "139", "150", "158", "159", "186", "189"};
    return s(pick(dice, prefixes)) + dice.digits(8);
}

QString phone(Dice& dice, const City& city) {
    const int length = QByteArray(city.areaCode).size() == 3 ? 8 : 7;
    return s(city.areaCode) + QLatin1Char('-') + dice.digits(length);
}

// A small picture as a company's photo: a few coloured shapes on a gradient,
// a JPEG of some kilobytes.
QByteArray photo(Dice& dice) {
    QImage image(160, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    const auto colour = [&dice] {
        return QColor(40 + dice.below(200), 40 + dice.below(200), 40 + dice.below(200));
    };
    QLinearGradient gradient(0, 0, 160, 120);
    gradient.setColorAt(0, colour());
    gradient.setColorAt(1, colour());
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        painter.setPen(QPen(colour(), 2 + dice.below(4)));
        painter.setBrush(colour());
        const QRect r(dice.below(120), dice.below(90), 20 + dice.below(60), 20 + dice.below(50));
        if (dice.oneIn(2))
            painter.drawEllipse(r);
        else
            painter.drawRoundedRect(r, 6, 6);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

class Writer {
public:
    Writer(const Options& options, Outcome& outcome) : o_(options), out_(outcome), dice_(options.seed) {}

    void run() {
        regions();
        customers();
        persons();
        company();
    }

private:
    QString file(const char* name) const { return QDir(o_.dataDir).filePath(QLatin1String(name)); }

    void addRegion(store::Table& t, const QString& name, int level, const QString& parent) {
        static const char* const levels[] = {"一级子项", "二级子项", "三级子项", "四级子项", "五级子项"};
        // Region names are unique over the table.
        if (!names_.insert(name).second) return;
        t.append({name, platform::pinyin::initialsOf(name), s(levels[level - 1]), parent});
        ++out_.regions;
    }

    void regions() {
        store::Table t = store_.open(file(store::kRegionFile), store::regionLayout());
        // Level by level, as an office would enter them.
        for (const LargeRegion& r : places()) addRegion(t, s(r.name), 1, QString());
        for (const LargeRegion& r : places())
            for (const Province& p : r.provinces) addRegion(t, s(p.name), 2, s(r.name));
        for (const LargeRegion& r : places())
            for (const Province& p : r.provinces)
                for (const City& c : p.cities) addRegion(t, s(c.name), 3, s(p.name));
        for (const LargeRegion& r : places())
            for (const Province& p : r.provinces)
                for (const City& c : p.cities)
                    for (const District& d : c.districts) addRegion(t, s(d.name), 4, s(c.name));
        for (const LargeRegion& r : places())
            for (const Province& p : r.provinces)
                for (const City& c : p.cities)
                    for (const District& d : c.districts)
                        for (const char* street : d.streets) {
                            addRegion(t, s(street), 5, s(d.name));
                            streets_.push_back({&r, &p, &c, &d, street});
                        }
    }

    store::Values customer() {
        const Street& at = streets_[std::size_t(dice_.below(int(streets_.size())))];
        const QString trade = s(pick(dice_, kTradeNames));
        const QString business = s(pick(dice_, kTrades));
        const QString name = stem(at.city->name) + trade + business + s(pick(dice_, kForms));
        const QString domain = platform::pinyin::initialsOf(trade + business).toLower();
        store::Values v(f::kFieldCount, QString());
        v[f::Name - 1] = name;
        v[f::Address - 1] = s(at.province->name) + s(at.city->name) + s(at.district->name) +
                            s(pick(dice_, kRoads)) + QString::number(1 + dice_.below(399)) +
                            QStringLiteral("号");
        v[f::Contact - 1] = personName(dice_);
        v[f::ContactPhone - 1] = phone(dice_, *at.city);
        v[f::ContactMobile - 1] = mobile(dice_);
        v[f::Phone1 - 1] = phone(dice_, *at.city);
        v[f::Phone2 - 1] = dice_.oneIn(3) ? phone(dice_, *at.city) : QString();
        v[f::Fax - 1] = dice_.oneIn(2) ? phone(dice_, *at.city) : QString();
        v[f::Web - 1] = dice_.oneIn(3) ? QString() : QStringLiteral("www.%1.com.cn").arg(domain);
        v[f::Email - 1] = dice_.oneIn(4) ? QStringLiteral("%1%2@163.com").arg(domain).arg(dice_.below(1000))
                                         : QStringLiteral("sales@%1.com.cn").arg(domain);
        v[f::Account - 1] =
            s(pick(dice_, kBanks)) + stem(at.city->name) + QStringLiteral("分行 ") + dice_.digits(19);
        v[f::Region - 1] = s(at.name);
        const QString post = s(at.city->postCode);
        v[f::PostCode - 1] = post.left(4) + QString::number(dice_.below(10)) + post.right(1);
        v[f::ShortCode - 1] = platform::pinyin::initialsOf(name);
        v[f::Remarks - 1] = s(pick(dice_, kRemarks));
        if (dice_.oneIn(20)) {
            v[f::Photo - 1] = photo(dice_);
            ++out_.photos;
        } else {
            v[f::Photo - 1] = QByteArray();
        }
        return v;
    }

    void customers() {
        store::Table t = store_.open(file(store::kCustomerFile), store::customerLayout());
        std::vector<store::Values> batch;
        for (int i = 0; i < o_.customers; ++i) {
            batch.push_back(customer());
            if (int(employers_.size()) < 500) employers_.push_back(batch.back()[f::Name - 1].toString());
            if (batch.size() == 5000) {
                t.appendAll(batch);
                batch.clear();
            }
        }
        if (!batch.empty()) t.appendAll(batch);
        out_.customers = t.count();
    }

    void persons() {
        store::Table t = store_.open(file(store::kPersonFile), store::personLayout());
        std::vector<store::Values> batch;
        for (int i = 0; i < o_.persons; ++i) {
            const Street& at = streets_[std::size_t(dice_.below(int(streets_.size())))];
            store::Values v(10, QString());
            v[p::Name - 1] = personName(dice_);
            v[p::HomeAddress - 1] = s(at.city->name) + s(at.district->name) + s(pick(dice_, kRoads)) +
                                    QString::number(1 + dice_.below(200)) + QStringLiteral("号") +
                                    QString::number(1 + dice_.below(30)) + QStringLiteral("幢") +
                                    QString::number(101 + dice_.below(1500)) + QStringLiteral("室");
            v[p::Mobile - 1] = mobile(dice_);
            v[p::Phs - 1] = dice_.oneIn(4) ? phone(dice_, *at.city) : QString();
            v[p::HomePhone - 1] = dice_.oneIn(2) ? phone(dice_, *at.city) : QString();
            v[p::Employer - 1] =
                employers_.isEmpty() ? QString() : employers_[dice_.below(int(employers_.size()))];
            v[p::Position - 1] = s(pick(dice_, kPositions));
            v[p::Birthday - 1] = QDateTime(
                QDate(1950 + dice_.below(50), 1 + dice_.below(12), 1 + dice_.below(28)), QTime(0, 0));
            v[p::Hobbies - 1] = s(pick(dice_, kHobbies)) + QStringLiteral("、") + s(pick(dice_, kHobbies));
            v[p::Remarks - 1] = s(pick(dice_, kPersonRemarks));
            batch.push_back(v);
        }
        if (!batch.empty()) t.appendAll(batch);
        out_.persons = t.count();
    }

    void company() {
        platform::IniFile ini(file(store::kSettingsFile));
        const std::pair<const char*, const char*> values[] = {{"gsmc", "杭州明达商贸有限公司"},
                                                              {"gsdz", "浙江省杭州市西湖区文三路90号"},
                                                              {"gsdh1", "0571-88211234"},
                                                              {"gsdh2", "0571-88215678"},
                                                              {"lxr", "陈明"},
                                                              {"lxrdh", "13905712345"}};
        for (const auto& [key, value] : values)
            if (!ini.write(QStringLiteral("jbxx"), QLatin1String(key), s(value)))
                throw store::StoreError(
                    QStringLiteral("%1: cannot be written").arg(ini.path()).toStdString());
    }

    const Options& o_;
    Outcome& out_;
    Dice dice_;
    store::RecordStore store_;
    std::set<QString> names_;
    std::vector<Street> streets_;
    QStringList employers_;
};

bool copyShipped(const QString& from, const QString& to, Outcome& out) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString name = QDir(from).relativeFilePath(source);
        const QString target = QDir(to).filePath(name);
        if (QFileInfo::exists(target)) continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target)) {
            out.error = QStringLiteral("不能复制 %1 到 %2").arg(source, target);
            return false;
        }
        QFile::setPermissions(target,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        out.shippedFiles << name;
    }
    return true;
}

}  // namespace

Dice::Dice(std::uint32_t seed) : state_(0x9E3779B97F4A7C15ULL ^ seed) {}

std::uint32_t Dice::next() {
    // splitmix64: the same numbers on every platform and compiler.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return std::uint32_t((z ^ (z >> 31)) >> 32);
}

QString Dice::digits(int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += QChar(u'0' + (i == 0 ? 1 + below(9) : below(10)));
    return out;
}

QStringList dataFileNames() {
    return {QStringLiteral("khb.edb"), QStringLiteral("khb.edt"),  QStringLiteral("qyb.edb"),
            QStringLiteral("yhb.edb"), QStringLiteral("bcxx.edb"), QStringLiteral("cxb.edb"),
            QStringLiteral("cxb.edt"), QStringLiteral("dyk.edb"),  QStringLiteral("dyk.edt"),
            QStringLiteral("khda.ini")};
}

QStringList dataFilesIn(const QString& dir) {
    QStringList found;
    for (const QString& name : dataFileNames())
        if (QFileInfo::exists(QDir(dir).filePath(name))) found << name;
    return found;
}

Outcome writeDemoData(const Options& options) {
    Outcome out;
    if (options.customers < 0 || options.persons < 0) {
        out.error = QStringLiteral("客户数不能是负数");
        return out;
    }
    QStringList present = dataFilesIn(options.dataDir);
    try {
        // A folder whose settings name a shared database keeps its tables
        // there: the settings file is its own, the tables must be empty.
        if (const QString conninfo = store::databaseConnectionOf(options.dataDir); !conninfo.isEmpty()) {
            present.removeAll(QLatin1String(store::kSettingsFile));
            for (const store::TableCount& t : store::checkDatabase(conninfo))
                if (t.records > 0) present << QStringLiteral("数据库里的 %1").arg(t.fileName);
        }
    } catch (const store::DatabaseUnreachable& e) {
        out.error = QStringLiteral("连接不上数据库：%1").arg(QString::fromUtf8(e.what()));
        return out;
    } catch (const store::StoreError& e) {
        // A database without the program's tables gets them with the first table.
        if (!QString::fromUtf8(e.what()).contains(QLatin1String("none of the program's tables"))) {
            out.error = QString::fromUtf8(e.what());
            return out;
        }
    }
    if (!present.isEmpty()) {
        out.error = QStringLiteral("%1 里已经有数据（%2），不能写入试用数据。")
                        .arg(QDir::toNativeSeparators(options.dataDir), present.join(QStringLiteral("、")));
        return out;
    }
    if (!QDir().mkpath(options.dataDir)) {
        out.error = QStringLiteral("不能建立文件夹 %1").arg(QDir::toNativeSeparators(options.dataDir));
        return out;
    }
    try {
        Writer(options, out).run();
    } catch (const store::StoreError& e) {
        out.error = QStringLiteral("写入失败：%1").arg(QString::fromStdString(e.what()));
        return out;
    }
    if (!options.shippedDir.isEmpty() && !copyShipped(options.shippedDir, options.dataDir, out)) return out;
    out.ok = true;
    return out;
}

}  // namespace demo
