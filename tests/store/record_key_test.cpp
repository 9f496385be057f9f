// Records by key: a key names the record it was given to, whatever else is
// appended, changed, marked, purged or removed meanwhile, in this handle or
// after the file was closed and opened again; a key is never given twice in a
// file; a key whose record is gone reads nothing and writes nothing.

#include "store/record_store.h"
#include "tests/store/file_checks.h"

#include <QTemporaryDir>

#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace {

using store::RecordKey;
using store::Values;

const store::Layout kLayout = {{QStringLiteral("name"), store::FieldType::Text},
                               {QStringLiteral("photo"), store::FieldType::Bytes}};

Values rec(const QString& name) { return {name, name.toUtf8() + QByteArray("\0\1", 2)}; }

class RecordKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("k.edb"));
        table_ = db_.open(path_, kLayout);
        for (const char* n : {"a", "b", "c", "d", "e"}) table_.append(rec(QString::fromUtf8(n)));
        for (int n = 1; n <= 5; ++n) keys_.push_back(table_.keyOf(n));
    }
    // Every record's name in record order, read through a fresh store.
    QStringList namesOnDisk() const {
        store::RecordStore other;
        store::Table t = other.open(path_);
        return t.readColumn(1);
    }
    void reopen() {
        db_.close(path_);
        table_ = db_.open(path_);
    }

    QTemporaryDir dir_;
    QString path_;
    store::RecordStore db_;
    store::Table table_;
    std::vector<RecordKey> keys_;
};

TEST_F(RecordKeyTest, EachRecordHasItsOwnKeyAndTheCursorGivesIt) {
    EXPECT_EQ(std::set<RecordKey>(keys_.begin(), keys_.end()).size(), 5u);
    for (RecordKey k : keys_) EXPECT_GT(k, 0);
    table_.goTo(3);
    EXPECT_EQ(table_.key(), keys_[2]);
    table_.goTo(0);
    EXPECT_EQ(table_.key(), 0);
    EXPECT_EQ(table_.keyOf(0), 0);
    EXPECT_EQ(table_.keyOf(6), 0);
    EXPECT_EQ(table_.recordOf(0), 0);
    EXPECT_FALSE(table_.readKey(0).has_value());
}

// Whatever happens to other records, each key still reads and writes its
// own record (the fault this guards against: a window keeping a record
// number that now names the next customer).
struct OtherChange {
    const char* name;
    std::function<void(store::Table&, const std::vector<RecordKey>&)> change;
    QStringList namesAfter;  // before the modify through key of "d"
};

class KeysAcrossChanges : public RecordKeyTest, public ::testing::WithParamInterface<OtherChange> {};

TEST_P(KeysAcrossChanges, TheKeyStillNamesItsRecord) {
    GetParam().change(table_, keys_);
    EXPECT_EQ(table_.readColumn(1), GetParam().namesAfter);
    const RecordKey d = keys_[3];
    ASSERT_GT(table_.recordOf(d), 0);
    EXPECT_EQ(table_.readKey(d)->at(0).toString(), QStringLiteral("d"));
    EXPECT_EQ(table_.readKey(d)->at(1).toByteArray(), rec(QStringLiteral("d"))[1].toByteArray());
    const int cursor = table_.position();

    ASSERT_TRUE(table_.modifyKey(d, rec(QStringLiteral("d2"))));
    EXPECT_EQ(table_.position(), cursor);
    QStringList expected = GetParam().namesAfter;
    expected.replace(expected.indexOf(QStringLiteral("d")), QStringLiteral("d2"));
    EXPECT_EQ(namesOnDisk(), expected);
    EXPECT_EQ(table_.readKey(d)->at(1).toByteArray(), rec(QStringLiteral("d2"))[1].toByteArray());

    ASSERT_TRUE(table_.removeKey(d));
    expected.removeAll(QStringLiteral("d2"));
    EXPECT_EQ(namesOnDisk(), expected);
    EXPECT_EQ(table_.recordOf(d), 0);
    EXPECT_EQ(storetest::integrityCheck(path_), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeysAcrossChanges,
    ::testing::Values(
        OtherChange{
            "Nothing", [](store::Table&, const std::vector<RecordKey>&) {}, {"a", "b", "c", "d", "e"}},
        OtherChange{"EarlierRecordPurged",
                    [](store::Table& t, const std::vector<RecordKey>&) {
                        t.goTo(2);
                        t.markDeleted();
                        t.purge();
                    },
                    {"a", "c", "d", "e"}},
        OtherChange{"EarlierRecordRemovedByKey",
                    [](store::Table& t, const std::vector<RecordKey>& k) { ASSERT_TRUE(t.removeKey(k[0])); },
                    {"b", "c", "d", "e"}},
        OtherChange{"RecordsAppended",
                    [](store::Table& t, const std::vector<RecordKey>&) {
                        t.appendAll({rec(QStringLiteral("f")), rec(QStringLiteral("g"))});
                    },
                    {"a", "b", "c", "d", "e", "f", "g"}},
        OtherChange{
            "BatchWritten",
            [](store::Table& t, const std::vector<RecordKey>&) {
                ASSERT_TRUE(t.applyBatch({{1, rec(QStringLiteral("a1"))}}, {rec(QStringLiteral("h"))}));
            },
            {"a1", "b", "c", "d", "e", "h"}},
        OtherChange{"CursorMovedAndOthersModified",
                    [](store::Table& t, const std::vector<RecordKey>&) {
                        t.goTo(5);
                        t.modify(rec(QStringLiteral("e1")));
                        t.goTo(1);
                    },
                    {"a", "b", "c", "d", "e1"}}),
    [](const ::testing::TestParamInfo<OtherChange>& info) { return std::string(info.param.name); });

TEST_F(RecordKeyTest, AGoneKeyReadsAndWritesNothing) {
    const RecordKey c = keys_[2];
    table_.goTo(3);
    table_.markDeleted();
    table_.purge();
    const QStringList before = namesOnDisk();
    EXPECT_FALSE(table_.readKey(c).has_value());
    EXPECT_FALSE(table_.modifyKey(c, rec(QStringLiteral("x"))));
    EXPECT_FALSE(table_.removeKey(c));
    EXPECT_FALSE(table_.modifyKey(0, rec(QStringLiteral("x"))));
    EXPECT_FALSE(table_.removeKey(-1));
    EXPECT_EQ(namesOnDisk(), before);
}

// A removed key is not given again: not to the next append, not after the
// file was closed and opened again, not after the table was emptied.
struct Reuse {
    const char* name;
    std::function<void(store::Table&, const std::vector<RecordKey>&)> removeLast;
    bool reopen;
};

class KeysAreNeverReused : public RecordKeyTest, public ::testing::WithParamInterface<Reuse> {};

TEST_P(KeysAreNeverReused, ANewRecordGetsAKeyNotGivenBefore) {
    GetParam().removeLast(table_, keys_);
    if (GetParam().reopen) reopen();
    table_.append(rec(QStringLiteral("new")));
    const RecordKey added = table_.key();
    EXPECT_GT(added, 0);
    for (RecordKey k : keys_) EXPECT_NE(added, k);
    EXPECT_EQ(table_.readKey(added)->at(0).toString(), QStringLiteral("new"));
    // And the same through a batch.
    ASSERT_TRUE(table_.applyBatch({}, {rec(QStringLiteral("batch"))}));
    const RecordKey batched = table_.key();
    EXPECT_NE(batched, added);
    for (RecordKey k : keys_) EXPECT_NE(batched, k);
    EXPECT_EQ(table_.readKey(batched)->at(0).toString(), QStringLiteral("batch"));
    reopen();
    EXPECT_EQ(table_.readKey(batched)->at(0).toString(), QStringLiteral("batch"));
    EXPECT_EQ(table_.readKey(added)->at(0).toString(), QStringLiteral("new"));
}

INSTANTIATE_TEST_SUITE_P(
    Removals, KeysAreNeverReused,
    ::testing::Values(
        Reuse{"LastRemovedByKey",
              [](store::Table& t, const std::vector<RecordKey>& k) { ASSERT_TRUE(t.removeKey(k[4])); },
              false},
        Reuse{"LastRemovedThenReopened",
              [](store::Table& t, const std::vector<RecordKey>& k) { ASSERT_TRUE(t.removeKey(k[4])); }, true},
        Reuse{"LastPurgedThenReopened",
              [](store::Table& t, const std::vector<RecordKey>&) {
                  t.goTo(5);
                  t.markDeleted();
                  t.purge();
              },
              true},
        Reuse{"ClearedThenReopened", [](store::Table& t, const std::vector<RecordKey>&) { t.clear(); },
              true}),
    [](const ::testing::TestParamInfo<Reuse>& info) { return std::string(info.param.name); });

TEST_F(RecordKeyTest, ACancelledBatchLeavesTheNextKeysAsTheyWere) {
    const bool written = table_.applyBatch({}, {rec(QStringLiteral("x")), rec(QStringLiteral("y"))},
                                           [](int done, int) { return done < 1; });
    EXPECT_FALSE(written);
    table_.append(rec(QStringLiteral("f")));
    EXPECT_EQ(table_.readKey(table_.key())->at(0).toString(), QStringLiteral("f"));
    EXPECT_EQ(namesOnDisk(), (QStringList{"a", "b", "c", "d", "e", "f"}));
}

TEST_F(RecordKeyTest, RemovingByKeyKeepsTheCursorOnItsRecordAndLeavesOtherMarks) {
    table_.goTo(2);
    table_.markDeleted();
    table_.goTo(4);
    ASSERT_TRUE(table_.removeKey(keys_[0]));
    EXPECT_EQ(table_.readText(1), QStringLiteral("d"));
    EXPECT_EQ(table_.position(), 3);
    // The marked record is still there, marked.
    table_.goTo(1);
    EXPECT_EQ(table_.readText(1), QStringLiteral("b"));
    EXPECT_TRUE(table_.isDeleted());
    // Removing the record under the cursor moves it to the next one.
    table_.goTo(2);
    ASSERT_TRUE(table_.removeKey(keys_[2]));
    EXPECT_EQ(table_.readText(1), QStringLiteral("d"));
    // And off the end when it was the last.
    table_.goTo(table_.count());
    ASSERT_TRUE(table_.removeKey(keys_[4]));
    EXPECT_TRUE(table_.atEnd());
    EXPECT_EQ(namesOnDisk(), (QStringList{"b", "d"}));
}

}  // namespace
