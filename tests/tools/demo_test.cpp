// dorvane-demo: the data folder it writes, the same for the same seed, and
// its refusal to write over data.
#include "platform/core/ini_file.h"
#include "platform/core/pinyin.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "tools/demo/demo_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <set>

#include <gtest/gtest.h>

namespace f = store::customer;

namespace {

std::vector<store::Values> records(store::RecordStore& s, const QString& path) {
    store::Table t = s.open(path);
    std::vector<store::Values> out;
    for (int n = 1; n <= t.count(); ++n) {
        t.goTo(n);
        out.push_back(t.readAll());
    }
    return out;
}

demo::Options options(const QString& dir, int customers, std::uint32_t seed = 1) {
    demo::Options o;
    o.dataDir = dir;
    o.customers = customers;
    o.seed = seed;
    o.shippedDir = QStringLiteral(DORVANE_SOURCE_DIR "/data");
    return o;
}

TEST(Demo, WritesACompleteDataFolder) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("data"));
    const demo::Outcome out = demo::writeDemoData(options(dir, 400));
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_EQ(out.customers, 400);
    EXPECT_EQ(out.persons, 300);

    store::RecordStore s;
    // Regions: five levels, unique names, every parent one level up.
    const auto regions = records(s, QDir(dir).filePath(QStringLiteral("qyb.edb")));
    EXPECT_EQ(int(regions.size()), out.regions);
    std::map<QString, int> level;
    const QStringList levels = {"一级子项", "二级子项", "三级子项", "四级子项", "五级子项"};
    int perLevel[6] = {};
    for (const auto& r : regions) {
        const QString name = r[0].toString();
        EXPECT_TRUE(level.emplace(name, int(levels.indexOf(r[2].toString())) + 1).second)
            << name.toStdString();
        EXPECT_EQ(r[1].toString(), platform::pinyin::initialsOf(name));
    }
    for (const auto& r : regions) {
        const int l = level[r[0].toString()];
        ASSERT_GE(l, 1);
        ++perLevel[l];
        if (l == 1)
            EXPECT_TRUE(r[3].toString().isEmpty());
        else
            EXPECT_EQ(level[r[3].toString()], l - 1) << r[0].toString().toStdString();
    }
    EXPECT_EQ(perLevel[1], 7);
    EXPECT_GE(perLevel[2], 20);
    EXPECT_GE(perLevel[5], 100);
    EXPECT_TRUE(level.count(QStringLiteral("浙江省")));
    EXPECT_TRUE(level.count(QStringLiteral("西湖区")));

    // Customers: filed under streets, the program's short code, a photo in twenty.
    const auto customers = records(s, QDir(dir).filePath(QStringLiteral("khb.edb")));
    ASSERT_EQ(customers.size(), 400u);
    int photos = 0;
    std::set<QString> names;
    for (const auto& c : customers) {
        const QString name = c[f::Name - 1].toString();
        names.insert(name);
        EXPECT_TRUE(name.endsWith(QStringLiteral("公司"))) << name.toStdString();
        EXPECT_EQ(level[c[f::Region - 1].toString()], 5);
        EXPECT_EQ(c[f::ShortCode - 1].toString(), platform::pinyin::initialsOf(name));
        EXPECT_FALSE(c[f::Address - 1].toString().isEmpty());
        EXPECT_TRUE(c[f::Email - 1].toString().contains(QLatin1Char('@')));
        EXPECT_EQ(c[f::PostCode - 1].toString().size(), 6);
        const QByteArray photo = c[f::Photo - 1].toByteArray();
        if (!photo.isEmpty()) {
            ++photos;
            EXPECT_TRUE(photo.startsWith("\xFF\xD8"));
            EXPECT_GT(photo.size(), 1000);
            EXPECT_LT(photo.size(), 20000);
        }
    }
    EXPECT_EQ(photos, out.photos);
    EXPECT_GE(photos, 8);
    EXPECT_LE(photos, 40);
    EXPECT_GT(names.size(), 300u);

    const auto persons = records(s, QDir(dir).filePath(QStringLiteral("bcxx.edb")));
    ASSERT_EQ(persons.size(), 300u);
    for (const auto& p : persons) {
        EXPECT_FALSE(p[store::person::Name - 1].toString().isEmpty());
        EXPECT_FALSE(p[store::person::HomeAddress - 1].toString().isEmpty());
        EXPECT_FALSE(p[store::person::Mobile - 1].toString().isEmpty());
        EXPECT_EQ(p[store::person::Birthday - 1].toDateTime().time(), QTime(0, 0));
    }

    const platform::IniFile ini(QDir(dir).filePath(QStringLiteral("khda.ini")));
    for (const char* key : {"gsmc", "gsdz", "gsdh1", "gsdh2", "lxr", "lxrdh"})
        EXPECT_FALSE(ini.read(QStringLiteral("jbxx"), QLatin1String(key)).isEmpty()) << key;

    for (const char* shipped :
         {"dadyk.grd", "bqdy.grd", "ddzldy.grd", "grxx.grd", "grxxyl.grd", "superuser.ini"}) {
        EXPECT_TRUE(out.shippedFiles.contains(QLatin1String(shipped))) << shipped;
        EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath(QLatin1String(shipped)))) << shipped;
    }
}

TEST(Demo, SameSeedSameRecordsOtherSeedOthers) {
    QTemporaryDir tmp;
    const QString a = tmp.filePath(QStringLiteral("a")), b = tmp.filePath(QStringLiteral("b")),
                  c = tmp.filePath(QStringLiteral("c"));
    ASSERT_TRUE(demo::writeDemoData(options(a, 120, 7)).ok);
    ASSERT_TRUE(demo::writeDemoData(options(b, 120, 7)).ok);
    ASSERT_TRUE(demo::writeDemoData(options(c, 120, 8)).ok);
    store::RecordStore s;
    for (const char* file : {"qyb.edb", "khb.edb", "bcxx.edb"}) {
        EXPECT_EQ(records(s, QDir(a).filePath(QLatin1String(file))),
                  records(s, QDir(b).filePath(QLatin1String(file))))
            << file;
    }
    EXPECT_NE(records(s, QDir(a).filePath(QStringLiteral("khb.edb"))),
              records(s, QDir(c).filePath(QStringLiteral("khb.edb"))));
}

TEST(Demo, RefusesAFolderThatHoldsData) {
    for (const QString& name : demo::dataFileNames()) {
        QTemporaryDir tmp;
        QFile existing(tmp.filePath(name));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();
        const demo::Outcome out = demo::writeDemoData(options(tmp.path(), 10));
        EXPECT_FALSE(out.ok) << name.toStdString();
        EXPECT_TRUE(out.error.contains(name));
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{name});
        ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
        EXPECT_EQ(existing.readAll(), QByteArray("mine"));
    }
}

TEST(Demo, ShippedFilesAlreadyThereAreKept) {
    QTemporaryDir tmp;
    QFile mine(tmp.filePath(QStringLiteral("dadyk.grd")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("my own template");
    mine.close();
    const demo::Outcome out = demo::writeDemoData(options(tmp.path(), 5));
    ASSERT_TRUE(out.ok);
    EXPECT_FALSE(out.shippedFiles.contains(QStringLiteral("dadyk.grd")));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("my own template"));
}

TEST(Demo, DiceAreTheSameOnEveryRun) {
    demo::Dice a(1), b(1), c(2);
    for (int i = 0; i < 100; ++i) {
        const auto x = a.next();
        EXPECT_EQ(x, b.next());
        (void)c.next();
    }
    demo::Dice d(1);
    EXPECT_EQ(d.digits(6).size(), 6);
    EXPECT_NE(d.digits(1), QStringLiteral("0"));
}

struct ToolRun {
    int exitCode;
    QString out;
    QString err;
};

ToolRun runTool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(DORVANE_DEMO), args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(DemoTool, WritesTheFolderWithTheShippedFilesInside) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("run/data"));
    const ToolRun r = runTool({QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("50"), dir});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("50 个客户")));
    for (const char* file : {"khb.edb", "qyb.edb", "bcxx.edb", "khda.ini", "dadyk.grd", "superuser.ini"})
        EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath(QLatin1String(file)))) << file;
    // A second run refuses and leaves the folder as it is.
    const ToolRun again = runTool({QStringLiteral("50"), dir});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("已经有数据")));
}

TEST(DemoTool, WrongArgumentsAreUsageErrors) {
    QTemporaryDir tmp;
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("12")}, QStringList{QStringLiteral("many"), tmp.path()},
          QStringList{QStringLiteral("--seed"), QStringLiteral("x"), QStringLiteral("1"), tmp.path()},
          QStringList{QStringLiteral("--fast"), QStringLiteral("1"), tmp.path()}}) {
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("用法"))) << args.join(' ').toStdString();
    }
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
    const ToolRun help = runTool({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("dorvane-demo")));
}

}  // namespace
