// Batches: changes and appends in one transaction, over one file or several,
// all of them written or none.

#include "print_values.h"
#include "store/record_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>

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

// A batch over three files that ends before its commits: given up while the
// second file's records are written, given up at the last question, a caller
// whose progress function throws, or a failure in the third file (another
// program took away the record it changes). Each file's batch changes its
// record 1 and appends 300 records.
enum class Ending { CancelledInTheSecond, CancelledAtTheEnd, ProgressThrows, ThirdFileFails };

struct EndingCase {
    const char* name;
    Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class BatchEndedEarly : public BatchTest, public ::testing::WithParamInterface<EndingCase> {
protected:
    static constexpr int kFiles = 3;
    static QString fileName(int i) { return QStringLiteral("%1.edb").arg(QChar(u'a' + i)); }

    void SetUp() override {
        for (int i = 0; i < kFiles; ++i) tables.push_back(make(fileName(i), 2));
        if (GetParam().ending == Ending::ThirdFileFails) {
            RecordStore other;
            Table o = other.open(dir.filePath(fileName(2)));
            o.goTo(2);
            o.markDeleted();
            o.purge();
        }
    }

    // Runs the batch; calls whileOpen from the progress function each time it
    // is asked. Expects the ending of the case.
    void run(const std::function<void()>& whileOpen) {
        std::vector<FileBatch> batches;
        for (int i = 0; i < kFiles; ++i) {
            const int changed = (i == 2 && GetParam().ending == Ending::ThirdFileFails) ? 2 : 1;
            batches.push_back(FileBatch{tables[std::size_t(i)],
                                        {RecordChange{changed, record(QStringLiteral("x"))}},
                                        records(QStringLiteral("n"), 300)});
        }
        const auto progress = [&](int done, int total) {
            whileOpen();
            switch (GetParam().ending) {
                case Ending::CancelledInTheSecond:
                    return done < 512;
                case Ending::CancelledAtTheEnd:
                    return done < total;
                case Ending::ProgressThrows:
                    if (done >= 512) throw std::runtime_error("the caller failed");
                    return true;
                case Ending::ThirdFileFails:
                    return true;
            }
            return true;
        };
        switch (GetParam().ending) {
            case Ending::CancelledInTheSecond:
            case Ending::CancelledAtTheEnd:
                EXPECT_FALSE(RecordStore::applyBatches(batches, progress));
                break;
            case Ending::ProgressThrows:
                EXPECT_THROW(RecordStore::applyBatches(batches, progress), std::runtime_error);
                break;
            case Ending::ThirdFileFails:
                EXPECT_THROW(RecordStore::applyBatches(batches, progress), StoreError);
                break;
        }
    }

    // The records of file i as they were before the batch, as a fresh open
    // reads them.
    QStringList before(int i) const {
        if (i == 2 && GetParam().ending == Ending::ThirdFileFails) return {"old1/old1"};
        return {"old1/old1", "old2/old2"};
    }
    // Whether this store can still read file i record by record (the third
    // file's record map is out of date once the other program purged it).
    bool readable(int i) const { return !(i == 2 && GetParam().ending == Ending::ThirdFileFails); }

    std::vector<Table> tables;
};

// Every file is out of its batch's transaction afterwards: one more append
// through the same store goes through, and a fresh open finds it.
TEST_P(BatchEndedEarly, EveryFileTakesTheNextChange) {
    run([] {});
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(fileName(i).toStdString());
        if (readable(i)) {
            EXPECT_EQ(names(tables[std::size_t(i)]), before(i));
        }
        EXPECT_NO_THROW(tables[std::size_t(i)].append(record(QStringLiteral("more"))));
        if (readable(i)) {
            EXPECT_EQ(names(tables[std::size_t(i)]), before(i) + QStringList{"more/more"});
        }
    }
    db.closeAll();
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(fileName(i).toStdString());
        RecordStore fresh;
        EXPECT_EQ(names(fresh.open(dir.filePath(fileName(i)))), before(i) + QStringList{"more/more"});
    }
}

// Records read while the batch was being written (its changes visible then)
// are read again from the file afterwards, not from what was read then.
TEST_P(BatchEndedEarly, ReadsDuringTheBatchAreNotKept) {
    int changedReads = 0;  // reads that gave a change of the batch
    run([&] {
        for (int i = 0; i < kFiles; ++i) {
            if (!readable(i)) continue;
            Table t = tables[std::size_t(i)];
            t.goTo(1);
            if (t.readAll() == record(QStringLiteral("x"))) ++changedReads;
        }
    });
    ASSERT_GT(changedReads, 0);
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(fileName(i).toStdString());
        if (!readable(i)) continue;
        Table t = tables[std::size_t(i)];
        EXPECT_EQ(t.count(), 2);
        t.goTo(1);
        EXPECT_EQ(t.readAll(), record(QStringLiteral("old1")));
        EXPECT_EQ(names(t), before(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchEndedEarly,
                         ::testing::Values(EndingCase{"CancelledInTheSecond", Ending::CancelledInTheSecond},
                                           EndingCase{"CancelledAtTheEnd", Ending::CancelledAtTheEnd},
                                           EndingCase{"ProgressThrows", Ending::ProgressThrows},
                                           EndingCase{"ThirdFileFails", Ending::ThirdFileFails}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

}  // namespace
