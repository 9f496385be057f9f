// A change of a record that another program took away in the meantime (two
// programs on one data folder, or a file replaced behind the program's back)
// is refused with a StoreError and changes nothing, instead of returning as
// if it had been made.

#include "print_values.h"
#include "store/record_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using store::FieldType;
using store::Layout;
using store::RecordStore;
using store::StoreError;
using store::Table;
using store::Values;

const Layout& layout() {
    static const Layout l = {{QStringLiteral("名称"), FieldType::Text},
                             {QStringLiteral("照片"), FieldType::Bytes},
                             {QStringLiteral("启用"), FieldType::Logical}};
    return l;
}

const Layout& bytesOnlyLayout() {
    static const Layout l = {{QStringLiteral("照片"), FieldType::Bytes}};
    return l;
}

Values record(int n) {
    return {QStringLiteral("客户%1").arg(n), QByteArray("photo") + QByteArray::number(n), n % 2 == 0};
}

std::vector<Values> readEvery(const QString& path) {
    RecordStore db;
    Table t = db.open(path);
    std::vector<Values> out;
    for (t.first(); !t.atEnd(); t.skip()) out.push_back(t.readAll());
    return out;
}

struct Change {
    const char* name;
    void (*run)(Table& t, const Values& values);  // on the current record
};

const Change kChanges[] = {
    {"Modify", [](Table& t, const Values& values) { t.modify(values); }},
    {"MarkDeleted", [](Table& t, const Values&) { t.markDeleted(); }},
};

class LostChangeTest : public ::testing::TestWithParam<Change> {};

TEST_P(LostChangeTest, OfARecordAnotherProgramPurgedIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.edb"));
    RecordStore first;
    Table mine = first.open(path, layout());
    mine.appendAll({record(1), record(2), record(3)});

    // The other program removes record 2 for good.
    {
        RecordStore other;
        Table theirs = other.open(path);
        theirs.goTo(2);
        theirs.markDeleted();
        theirs.purge();
    }
    const std::vector<Values> before = readEvery(path);
    ASSERT_EQ(before.size(), 2u);

    mine.goTo(2);
    EXPECT_THROW(GetParam().run(mine, record(99)), StoreError);
    EXPECT_TRUE(readEvery(path) == before);
    // Records that are still there change as before.
    mine.goTo(3);
    mine.modify(record(33));
    EXPECT_EQ(readEvery(path).back(), record(33));
}

TEST_P(LostChangeTest, OfAFileOfByteArraysOnlyIsRefusedToo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.edb"));
    RecordStore first;
    Table mine = first.open(path, bytesOnlyLayout());
    mine.appendAll({{QByteArray("a")}, {QByteArray("b")}});
    {
        RecordStore other;
        Table theirs = other.open(path);
        theirs.goTo(1);
        theirs.markDeleted();
        theirs.purge();
    }
    mine.goTo(1);
    EXPECT_THROW(GetParam().run(mine, {QByteArray("changed")}), StoreError);
    const std::vector<Values> left = readEvery(path);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0][0], QVariant(QByteArray("b")));
}

INSTANTIATE_TEST_SUITE_P(Changes, LostChangeTest, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
