// Batches: changes and appends in one transaction, over one file or several,
// all of them written or none.

#include "print_values.h"
#include "store/record_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

namespace {

using store::FieldType;
using store::FileBatch;
using store::Layout;
using store::RecordChange;
using store::RecordStore;
using store::StoreError;
using store::Table;
using store::Values;

const Layout& layout() {
    static const Layout l = {{QStringLiteral("名称"), FieldType::Text},
                             {QStringLiteral("照片"), FieldType::Bytes}};
    return l;
}

Values record(const QString& name) { return {name, name.toUtf8()}; }

std::vector<Values> records(const QString& prefix, int n) {
    std::vector<Values> all;
    for (int i = 1; i <= n; ++i) all.push_back(record(prefix + QString::number(i)));
    return all;
}

class BatchTest : public ::testing::Test {
protected:
    Table make(const QString& name, int n) {
        Table t = db.open(dir.filePath(name), layout());
        t.appendAll(records(QStringLiteral("old"), n));
        return t;
    }
    // Every file of the folder, byte for byte.
    std::map<QString, QByteArray> files() const {
        std::map<QString, QByteArray> out;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
        }
        return out;
    }
    QStringList names(Table t) {
        QStringList out;
        for (int i = 1; i <= t.count(); ++i) {
            t.goTo(i);
            out << t.readText(1) + QLatin1Char('/') + QString::fromUtf8(t.read(2).toByteArray());
        }
        return out;
    }

    QTemporaryDir dir;
    RecordStore db;
};

TEST_F(BatchTest, ChangesAndAppendsLand) {
    Table t = make(QStringLiteral("a.edb"), 3);
    t.goTo(2);
    ASSERT_TRUE(t.applyBatch(
        {RecordChange{1, record(QStringLiteral("x"))}, RecordChange{3, record(QStringLiteral("y"))}},
        records(QStringLiteral("new"), 2)));
    EXPECT_EQ(names(t), (QStringList{"x/x", "old2/old2", "y/y", "new1/new1", "new2/new2"}));
    // Reopened from disk.
    db.close(t.path());
    EXPECT_EQ(names(db.open(dir.filePath(QStringLiteral("a.edb")))),
              (QStringList{"x/x", "old2/old2", "y/y", "new1/new1", "new2/new2"}));
}

TEST_F(BatchTest, CursorGoesToTheLastAppendedOrStays) {
    Table t = make(QStringLiteral("a.edb"), 3);
    t.goTo(2);
    ASSERT_TRUE(t.applyBatch({RecordChange{1, record(QStringLiteral("x"))}}, {}));
    EXPECT_EQ(t.position(), 2);
    ASSERT_TRUE(t.applyBatch({}, records(QStringLiteral("n"), 2)));
    EXPECT_EQ(t.position(), 5);
}

TEST_F(BatchTest, RecordOutsideTheFileChangesNothing) {
    Table t = make(QStringLiteral("a.edb"), 3);
    const auto before = files();
    EXPECT_THROW(
        t.applyBatch({RecordChange{4, record(QStringLiteral("x"))}}, records(QStringLiteral("n"), 1)),
        StoreError);
    EXPECT_THROW(t.applyBatch({RecordChange{0, record(QStringLiteral("x"))}}, {}), StoreError);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(t.count(), 3);
}

TEST_F(BatchTest, ProgressCanGiveTheBatchUp) {
    Table t = make(QStringLiteral("a.edb"), 3);
    const auto before = files();
    int asked = 0;
    const bool written = t.applyBatch({RecordChange{1, record(QStringLiteral("x"))}},
                                      records(QStringLiteral("n"), 2000), [&](int done, int total) {
                                          ++asked;
                                          EXPECT_EQ(total, 2001);
                                          return done < 1000;
                                      });
    EXPECT_FALSE(written);
    EXPECT_GE(asked, 3);
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(names(t), (QStringList{"old1/old1", "old2/old2", "old3/old3"}));
    db.closeAll();
    EXPECT_EQ(files(), before);
}

TEST_F(BatchTest, ProgressIsAskedAtTheEndAndCanStillSayNo) {
    Table t = make(QStringLiteral("a.edb"), 1);
    const auto before = files();
    std::vector<std::pair<int, int>> calls;
    EXPECT_FALSE(t.applyBatch({}, records(QStringLiteral("n"), 3), [&](int done, int total) {
        calls.push_back({done, total});
        return false;
    }));
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{3, 3}}));
    db.closeAll();
    EXPECT_EQ(files(), before);
}

TEST_F(BatchTest, SeveralFilesAllOrNothing) {
    Table a = make(QStringLiteral("a.edb"), 2);
    Table b = make(QStringLiteral("b.edb"), 2);
    ASSERT_TRUE(
        RecordStore::applyBatches({FileBatch{a, {}, records(QStringLiteral("a"), 1)},
                                   FileBatch{b, {RecordChange{2, record(QStringLiteral("bx"))}}, {}}}));
    EXPECT_EQ(names(a), (QStringList{"old1/old1", "old2/old2", "a1/a1"}));
    EXPECT_EQ(names(b), (QStringList{"old1/old1", "bx/bx"}));

    // The second file's batch fails: the first file is not changed either.
    const auto before = files();
    {
        RecordStore other;  // another program takes record 2 of b away
        Table ob = other.open(dir.filePath(QStringLiteral("b.edb")));
        ob.goTo(2);
        ob.markDeleted();
        ob.purge();
    }
    const auto afterOther = files();
    EXPECT_NE(afterOther, before);
    EXPECT_THROW(
        RecordStore::applyBatches({FileBatch{a, {}, records(QStringLiteral("z"), 300)},
                                   FileBatch{b, {RecordChange{2, record(QStringLiteral("by"))}}, {}}}),
        StoreError);
    EXPECT_EQ(a.count(), 3);
    db.closeAll();
    EXPECT_EQ(files(), afterOther);
}

TEST_F(BatchTest, SeveralFilesCancelledInTheSecond) {
    Table a = make(QStringLiteral("a.edb"), 2);
    Table b = make(QStringLiteral("b.edb"), 2);
    const auto before = files();
    EXPECT_FALSE(RecordStore::applyBatches({FileBatch{a, {}, records(QStringLiteral("a"), 300)},
                                            FileBatch{b, {}, records(QStringLiteral("b"), 300)}},
                                           [](int done, int) { return done < 512; }));
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(b.count(), 2);
    // Still usable afterwards.
    ASSERT_TRUE(
        RecordStore::applyBatches({FileBatch{a, {}, records(QStringLiteral("a"), 1)}, FileBatch{b, {}, {}}}));
    EXPECT_EQ(a.count(), 3);
    db.closeAll();
    const auto after = files();
    EXPECT_EQ(after.at(QStringLiteral("b.edb")), before.at(QStringLiteral("b.edb")));
    EXPECT_EQ(after.at(QStringLiteral("b.edt")), before.at(QStringLiteral("b.edt")));
}

TEST_F(BatchTest, SameFileTwiceIsRefused) {
    Table a = make(QStringLiteral("a.edb"), 1);
    EXPECT_THROW(RecordStore::applyBatches({FileBatch{a, {}, records(QStringLiteral("x"), 1)},
                                            FileBatch{a, {}, records(QStringLiteral("y"), 1)}}),
                 StoreError);
    EXPECT_EQ(a.count(), 1);
}

}  // namespace
