// Program's tables: opening on first use, uses that keep a table open, and a
// file that cannot be opened staying unavailable and told once at start-up.
#include "program/program.h"

#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct ProgramTest : ::testing::Test {
    testsupport::TempRunDir run;
    app::Program program{run.runDir(), run.registryFile()};

    void damage(const char* file) {
        program.closeAllTables();
        QFile f(run.data(QLatin1String(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("SQLite format 3 -- but not really");
    }
};

TEST_F(ProgramTest, TablesOpenOnFirstUseWithTheirLayouts) {
    EXPECT_FALSE(program.tableIsOpen(store::kCustomerFile));
    store::Table customers = program.table(store::kCustomerFile);
    EXPECT_TRUE(program.tableIsOpen(store::kCustomerFile));
    EXPECT_EQ(customers.fieldCount(), store::customer::kFieldCount);
    EXPECT_EQ(program.table(store::kUserFile).fieldCount(), 3);
    EXPECT_TRUE(QFile::exists(run.data(QLatin1String(store::kUserFile))));
    // A name without a layout must exist already.
    EXPECT_THROW(program.table("nosuch.edb"), app::TableUnavailable);
}

TEST_F(ProgramTest, ATableStaysOpenUntilItsLastUseEnds) {
    store::Table regions = program.table(store::kRegionFile);
    regions.append({QStringLiteral("华北")});
    {
        app::TableUse mainWindow(program, store::kRegionFile);
        {
            app::TableUse entryWindow(program, store::kRegionFile);
            EXPECT_EQ(entryWindow.table().count(), 1);
        }
        EXPECT_TRUE(program.tableIsOpen(store::kRegionFile));  // the other use still holds it
        EXPECT_TRUE(regions.isValid());
    }
    EXPECT_FALSE(program.tableIsOpen(store::kRegionFile));
    EXPECT_FALSE(regions.isValid());
    EXPECT_THROW(regions.count(), store::StoreError);
    // Opened again on the next use.
    EXPECT_EQ(program.table(store::kRegionFile).count(), 1);
}

TEST_F(ProgramTest, AFileThatCannotBeOpenedStaysUnavailableAndIsToldOnceDuringStartUp) {
    damage(store::kCustomerFile);
    const QByteArray before = [&] {
        QFile f(run.data(QLatin1String(store::kCustomerFile)));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    try {
        program.table(store::kCustomerFile);
        FAIL() << "a damaged file opened";
    } catch (const app::TableUnavailable& e) {
        EXPECT_EQ(e.fileName(), QLatin1String(store::kCustomerFile));
        EXPECT_TRUE(e.message().contains(run.data(QLatin1String(store::kCustomerFile))));
        EXPECT_TRUE(e.message().contains(QStringLiteral("数据恢复")));
        EXPECT_TRUE(program.claimReport(e));
        EXPECT_FALSE(program.claimReport(e));  // start-up: once per file
    }
    EXPECT_TRUE(program.tableUnavailable(store::kCustomerFile));
    EXPECT_THROW(program.table(store::kCustomerFile), app::TableUnavailable);
    // Other tables work.
    EXPECT_EQ(program.table(store::kRegionFile).count(), 0);
    // After start-up, every refusal is told.
    program.finishStartUp();
    try {
        program.table(store::kCustomerFile);
    } catch (const app::TableUnavailable& e) {
        EXPECT_TRUE(program.claimReport(e));
        EXPECT_TRUE(program.claimReport(e));
    }
    QFile f(run.data(QLatin1String(store::kCustomerFile)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);  // the damaged file was never written
}

// A genuine record file whose field list is not the table's own (another
// table's file copied under the name, a field renamed or of another type) is
// refused before a value can land in the wrong field, and left as it was.
struct ForeignLayoutCase {
    const char* name;
    const char* file;
    store::Layout (*layout)();
};

const ForeignLayoutCase kForeignLayouts[] = {
    {"RegionFileAsCustomers", store::kCustomerFile, [] { return store::regionLayout(); }},
    {"PersonFileAsOperators", store::kUserFile, [] { return store::personLayout(); }},
    {"CustomerFieldRenamed", store::kCustomerFile,
     [] {
         store::Layout l = store::customerLayout();
         l[2].name = QStringLiteral("联系人2");
         return l;
     }},
    {"CustomerFieldOfAnotherType", store::kCustomerFile,
     [] {
         store::Layout l = store::customerLayout();
         l[15].type = store::FieldType::Text;
         return l;
     }},
    {"CustomerFieldMissing", store::kCustomerFile,
     [] {
         store::Layout l = store::customerLayout();
         l.pop_back();
         return l;
     }},
};

class ForeignLayoutTest : public ProgramTest, public ::testing::WithParamInterface<ForeignLayoutCase> {};

TEST_P(ForeignLayoutTest, IsRefusedAndLeftAsItWas) {
    const ForeignLayoutCase c = GetParam();
    const QString path = run.data(QLatin1String(c.file));
    {
        store::RecordStore other;
        store::Table t = other.open(path, c.layout());
        store::Values v;
        for (int i = 0; i < t.fieldCount(); ++i)
            v.push_back(t.fieldType(i + 1) == store::FieldType::Text ? QVariant(QStringLiteral("值"))
                                                                     : QVariant());
        t.append(v);
    }
    const auto bytes = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray before = bytes();
    try {
        program.table(c.file);
        FAIL() << "a file of another layout opened";
    } catch (const app::TableUnavailable& e) {
        EXPECT_EQ(e.fileName(), QLatin1String(c.file));
    }
    EXPECT_FALSE(program.tableIsOpen(c.file));
    EXPECT_THROW(program.table(c.file), app::TableUnavailable);
    EXPECT_EQ(bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignLayoutTest, ::testing::ValuesIn(kForeignLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, ADamagedQueryResultOrPrintCopyDoesNotRefuseTheNextOne) {
    for (const char* file : {store::kQueryResultFile, store::kPrintColumnFile}) {
        SCOPED_TRACE(file);
        damage(file);
        EXPECT_THROW(program.table(file), app::TableUnavailable);
        EXPECT_FALSE(program.tableUnavailable(file));
        // The next query (or saved setting) makes the file anew.
        QFile::remove(run.data(QLatin1String(file)));
        program.table(store::kCustomerFile).copyOut(run.data(QLatin1String(file)));
        EXPECT_NO_THROW(program.table(file));
    }
}

TEST_F(ProgramTest, EndingIsAnnouncedAndCounted) {
    int announced = 0;
    QObject::connect(&program, &app::Program::endRequested, [&] { ++announced; });
    program.endProgram();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(program.endRequests(), 1);
}

}  // namespace
