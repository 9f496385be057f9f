// Record store semantics, through table handles: cursor and end of file,
// delete marks and purge, find, copy out, stored layouts, several open files
// and handles, value round trips.

#include "store/record_store.h"

#include "print_values.h"
#include "store/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

using store::FieldType;
using store::Layout;
using store::RecordStore;
using store::RecordView;
using store::StoreError;
using store::Values;

// A small layout with one field of every type.
const Layout& mixedLayout() {
    static const Layout l = {
        {QStringLiteral("名称"), FieldType::Text},    {QStringLiteral("照片"), FieldType::Bytes},
        {QStringLiteral("启用"), FieldType::Logical}, {QStringLiteral("日期"), FieldType::DateTime},
        {QStringLiteral("备注"), FieldType::Text},
    };
    return l;
}

const Layout& textLayout() {
    static const Layout l = {{QStringLiteral("名称"), FieldType::Text},
                             {QStringLiteral("代码"), FieldType::Text}};
    return l;
}

Values mixedRecord(int n) {
    return {QStringLiteral("客户%1").arg(n), QByteArray("\x00photo", 6) + QByteArray::number(n), n % 2 == 0,
            QDateTime(QDate(2000, 1, 1).addDays(n), QTime(0, 0)), QStringLiteral("备注%1").arg(n)};
}

class StoreTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }

    // A text file with records "r1" .. "rN" (field 2 "c<N>"), open in t.
    QString makeTextFile(const QString& name, int records) {
        const QString path = file(name);
        t = db.open(path, textLayout());
        std::vector<Values> all;
        for (int i = 1; i <= records; ++i)
            all.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("c%1").arg(i % 3)});
        t.appendAll(all);
        return path;
    }

    // Field 1 of every record of a table in record order, walked by first /
    // atEnd / skip (t without one).
    QStringList names() { return names(t); }
    static QStringList names(store::Table& table) {
        QStringList out;
        for (table.first(); !table.atEnd(); table.skip()) out << table.readText(1);
        return out;
    }

    QTemporaryDir dir;
    RecordStore db;
    store::Table t;  // the file a test works on
};

// --- Cursor and end of file ---------------------------------------------------

enum class Move { Open, GoTo, First, Skip };

struct CursorCase {
    const char* name;
    int records;
    int start;  // goTo before the move (-100: none)
    Move move;
    int arg;
    int position;  // expected; 0 = at end
};

class CursorTest : public StoreTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorTest, MovesAsDocumented) {
    const CursorCase c = GetParam();
    const QString path = makeTextFile(QStringLiteral("c.edb"), c.records);
    db.close(path);
    t = db.open(path);
    if (c.start != -100) t.goTo(c.start);
    switch (c.move) {
        case Move::Open:
            break;
        case Move::GoTo:
            t.goTo(c.arg);
            break;
        case Move::First:
            t.first();
            break;
        case Move::Skip:
            t.skip(c.arg);
            break;
    }
    EXPECT_EQ(t.position(), c.position);
    EXPECT_EQ(t.atEnd(), c.position == 0);
    EXPECT_EQ(t.readText(1), c.position == 0 ? QString() : QStringLiteral("r%1").arg(c.position));
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorTest,
                         ::testing::Values(CursorCase{"EmptyOpensAtEnd", 0, -100, Move::Open, 0, 0},
                                           CursorCase{"EmptyFirstStaysAtEnd", 0, -100, Move::First, 0, 0},
                                           CursorCase{"EmptyGoToOne", 0, -100, Move::GoTo, 1, 0},
                                           CursorCase{"EmptySkipForward", 0, -100, Move::Skip, 1, 0},
                                           CursorCase{"EmptySkipBack", 0, -100, Move::Skip, -1, 0},
                                           CursorCase{"OneRecordOpensOnIt", 1, -100, Move::Open, 0, 1},
                                           CursorCase{"OneRecordSkipPastIt", 1, -100, Move::Skip, 1, 0},
                                           CursorCase{"NonEmptyOpensOnFirst", 3, -100, Move::Open, 0, 1},
                                           CursorCase{"GoToLast", 3, -100, Move::GoTo, 3, 3},
                                           CursorCase{"GoToPastLast", 3, -100, Move::GoTo, 4, 0},
                                           CursorCase{"GoToZero", 3, -100, Move::GoTo, 0, 0},
                                           CursorCase{"GoToNegative", 3, -100, Move::GoTo, -1, 0},
                                           CursorCase{"FirstFromEnd", 3, 0, Move::First, 0, 1},
                                           CursorCase{"SkipFromLast", 3, 3, Move::Skip, 1, 0},
                                           CursorCase{"SkipTwo", 3, 1, Move::Skip, 2, 3},
                                           CursorCase{"SkipZeroStays", 3, 2, Move::Skip, 0, 2},
                                           CursorCase{"SkipBackStopsOnFirst", 3, 2, Move::Skip, -5, 1},
                                           CursorCase{"SkipBackFromEndToLast", 3, 0, Move::Skip, -1, 3},
                                           CursorCase{"SkipBackTwoFromEnd", 3, 0, Move::Skip, -2, 2},
                                           CursorCase{"SkipForwardAtEndStays", 3, 0, Move::Skip, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, WalkByNumberAndBySkipVisitTheSameRecords) {
    makeTextFile(QStringLiteral("w.edb"), 2500);  // read-ahead batches growing to the largest
    QStringList byNumber;
    for (int n = 1; n <= t.count(); ++n) {
        t.goTo(n);
        byNumber << t.readText(1);
    }
    const QStringList bySkip = names();
    ASSERT_EQ(byNumber.size(), 2500);
    EXPECT_EQ(byNumber, bySkip);
    EXPECT_EQ(byNumber.first(), QStringLiteral("r1"));
    EXPECT_EQ(byNumber.last(), QStringLiteral("r2500"));
    // Backwards and jumping about read the right records too.
    for (int n : {2500, 2499, 1200, 1, 1024, 1025, 2048, 2049, 2}) {
        t.goTo(n);
        EXPECT_EQ(t.readText(1), QStringLiteral("r%1").arg(n));
    }
}

TEST_F(StoreTest, ReadColumnGivesEveryRecordInOrderAndKeepsTheCursor) {
    makeTextFile(QStringLiteral("c.edb"), 5);
    t.goTo(3);
    t.markDeleted();
    t.goTo(2);
    t.modify({QStringLiteral("changed"), QString()});
    t.goTo(4);
    EXPECT_EQ(t.readColumn(1), QStringList({"r1", "changed", "r3", "r4", "r5"}));
    EXPECT_EQ(t.readColumn(2), QStringList({"c1", "", "c0", "c1", "c2"}));
    EXPECT_EQ(t.position(), 4);
    EXPECT_TRUE(t.readColumn(0).isEmpty());
    EXPECT_TRUE(t.readColumn(3).isEmpty());
    t.purge();
    EXPECT_EQ(t.readColumn(1), QStringList({"r1", "changed", "r4", "r5"}));
    t.clear();
    EXPECT_TRUE(t.readColumn(1).isEmpty());
}

TEST_F(StoreTest, ReadColumnOfOtherTypes) {
    t = db.open(file(QStringLiteral("u.edb")), store::userLayout());
    t.append({QStringLiteral("a"), QStringLiteral("x"), true});
    t.append({QStringLiteral("b"), QStringLiteral("y"), false});
    EXPECT_EQ(t.readColumn(3), QStringList({"true", "false"}));
}

TEST_F(StoreTest, AppendBecomesCurrentAndLast) {
    makeTextFile(QStringLiteral("a.edb"), 2);
    EXPECT_EQ(t.position(), 2);  // the last of those appended together
    t.first();
    t.append({QStringLiteral("new")});
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(t.position(), 3);
    EXPECT_EQ(t.readText(1), QStringLiteral("new"));
    EXPECT_EQ(t.readText(2), QString());  // missing trailing value is empty
}

TEST_F(StoreTest, ReadingAtEndGivesEachTypesEmptyValue) {
    t = db.open(file(QStringLiteral("e.edb")), mixedLayout());
    ASSERT_TRUE(t.atEnd());
    const QVariant text = t.read(1);
    EXPECT_EQ(text.typeId(), QMetaType::QString);
    EXPECT_TRUE(text.toString().isEmpty());
    EXPECT_EQ(t.read(2).typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(t.read(2).toByteArray().isEmpty());
    EXPECT_EQ(t.read(3), QVariant(false));
    EXPECT_EQ(t.read(4).typeId(), QMetaType::QDateTime);
    EXPECT_FALSE(t.read(4).toDateTime().isValid());
    EXPECT_FALSE(t.read(0).isValid());  // no such field
    EXPECT_FALSE(t.read(6).isValid());
    EXPECT_EQ(t.readAll().size(), 5u);
    EXPECT_FALSE(t.isDeleted());
}

TEST_F(StoreTest, ChangesAtEndDoNothing) {
    makeTextFile(QStringLiteral("m.edb"), 2);
    t.goTo(0);
    t.modify({QStringLiteral("x")});
    t.markDeleted();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
    t.goTo(1);
    EXPECT_FALSE(t.isDeleted());
    t.goTo(2);
    EXPECT_FALSE(t.isDeleted());
}

TEST_F(StoreTest, ModifyOverwritesTheCurrentRecordOnly) {
    makeTextFile(QStringLiteral("m.edb"), 3);
    t.goTo(2);
    t.modify({QStringLiteral("two"), QStringLiteral("x")});
    EXPECT_EQ(t.position(), 2);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("r1"), QStringLiteral("two"), QStringLiteral("r3")}));
    t.goTo(2);
    EXPECT_EQ(t.readText(2), QStringLiteral("x"));
}

// --- Delete marks, purge, clear -------------------------------------------------

struct PurgeCase {
    const char* name;
    int records;
    std::vector<int> marked;
    int cursor;  // before the purge
    QStringList remaining;
    int cursorAfter;
};

class PurgeTest : public StoreTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(PurgeTest, MarkedRecordsStayUntilPurgedThenRenumber) {
    const PurgeCase c = GetParam();
    makeTextFile(QStringLiteral("p.edb"), c.records);
    for (int n : c.marked) {
        t.goTo(n);
        t.markDeleted();
        EXPECT_TRUE(t.isDeleted());
    }
    // Still counted, readable and marked; reopening keeps the marks.
    db.close(file(QStringLiteral("p.edb")));
    t = db.open(file(QStringLiteral("p.edb")));
    EXPECT_EQ(t.count(), c.records);
    for (int n = 1; n <= c.records; ++n) {
        t.goTo(n);
        EXPECT_EQ(t.readText(1), QStringLiteral("r%1").arg(n));
        EXPECT_EQ(t.isDeleted(), std::count(c.marked.begin(), c.marked.end(), n) > 0) << n;
    }
    t.goTo(c.cursor);
    t.purge();
    EXPECT_EQ(t.position(), c.cursorAfter);
    EXPECT_EQ(t.count(), c.remaining.size());
    EXPECT_EQ(names(), c.remaining);
    for (int n = 1; n <= t.count(); ++n) {
        t.goTo(n);
        EXPECT_FALSE(t.isDeleted());
    }
    db.close(file(QStringLiteral("p.edb")));
    t = db.open(file(QStringLiteral("p.edb")));
    EXPECT_EQ(names(), c.remaining);
}

INSTANTIATE_TEST_SUITE_P(Cases, PurgeTest,
                         ::testing::Values(PurgeCase{"NothingMarked", 3, {}, 2, {"r1", "r2", "r3"}, 2},
                                           PurgeCase{"MiddleMarkedCursorOnIt", 3, {2}, 2, {"r1", "r3"}, 2},
                                           PurgeCase{
                                               "FirstMarkedCursorAfter", 4, {1}, 3, {"r2", "r3", "r4"}, 2},
                                           PurgeCase{"LastMarkedCursorOnIt", 3, {3}, 3, {"r1", "r2"}, 0},
                                           PurgeCase{"SeveralMarked", 6, {1, 3, 4, 6}, 5, {"r2", "r5"}, 2},
                                           PurgeCase{"AllMarked", 3, {1, 2, 3}, 1, {}, 0},
                                           PurgeCase{"CursorAtEnd", 3, {1}, 0, {"r2", "r3"}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ClearRemovesEveryRecordAndItsBytes) {
    const QString path = file(QStringLiteral("x.edb"));
    t = db.open(path, mixedLayout());
    t.appendAll({mixedRecord(1), mixedRecord(2), mixedRecord(3)});
    t.clear();
    EXPECT_EQ(t.count(), 0);
    EXPECT_TRUE(t.atEnd());
    t.append(mixedRecord(9));
    db.close(path);
    t = db.open(path);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.readAll(), mixedRecord(9));
}

// --- Find -----------------------------------------------------------------------

struct FindCase {
    const char* name;
    int start;
    QString code;  // field 2 sought
    bool found;
    int position;
};

class FindTest : public StoreTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindTest, SearchesFromTheCurrentRecordOn) {
    const FindCase c = GetParam();
    makeTextFile(QStringLiteral("f.edb"), 7);  // codes c1 c2 c0 c1 c2 c0 c1
    t.goTo(c.start);
    const bool found = t.find([&](const RecordView& r) { return r.text(2) == c.code; });
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(t.position(), c.position);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindTest,
                         ::testing::Values(FindCase{"CurrentRecordMatches", 1, "c1", true, 1},
                                           FindCase{"NextMatch", 2, "c1", true, 4},
                                           FindCase{"FromTheMiddle", 5, "c0", true, 6},
                                           FindCase{"LastRecord", 5, "c1", true, 7},
                                           FindCase{"NoMatchAfterCursor", 7, "c0", false, 0},
                                           FindCase{"NoMatchAtAll", 1, "zz", false, 0},
                                           FindCase{"FromEnd", 0, "c1", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, FindSeesEveryFieldWithItsType) {
    t = db.open(file(QStringLiteral("f.edb")), mixedLayout());
    std::vector<Values> all;
    for (int i = 1; i <= 200; ++i) all.push_back(mixedRecord(i));
    t.appendAll(all);
    t.first();
    ASSERT_TRUE(t.find([](const RecordView& r) {
        return r.field(2).toByteArray().endsWith("150") && r.field(3).toBool() &&
               r.field(4).toDateTime().date() == QDate(2000, 1, 1).addDays(150);
    }));
    EXPECT_EQ(t.position(), 150);
    EXPECT_EQ(t.readText(1), QStringLiteral("客户150"));
}

TEST_F(StoreTest, WithoutAFileEveryQueryAndChangeThrowsAndNothingIsWritten) {
    store::Table none;
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.path(), QString());
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"count", [&] { none.count(); }},
        {"fieldCount", [&] { none.fieldCount(); }},
        {"fieldName", [&] { none.fieldName(1); }},
        {"atEnd", [&] { none.atEnd(); }},
        {"position", [&] { none.position(); }},
        {"goTo", [&] { none.goTo(1); }},
        {"read", [&] { none.read(1); }},
        {"find", [&] { none.find({}); }},
        {"append", [&] { none.append({QStringLiteral("x")}); }},
        {"purge", [&] { none.purge(); }},
        {"clear", [&] { none.clear(); }},
        {"copyOut", [&] { none.copyOut(file(QStringLiteral("t.edb"))); }},
    };
    for (const auto& [name, operation] : operations) EXPECT_THROW(operation(), StoreError) << name;
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("t.edb"))));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// --- Copy out -------------------------------------------------------------------

class CopyOutTest : public StoreTest {
protected:
    void SetUp() override {
        source = file(QStringLiteral("khb.edb"));
        t = db.open(source, store::customerLayout());
        std::vector<Values> all;
        for (int i = 1; i <= 10; ++i) {
            Values v;
            for (int f = 1; f <= 15; ++f) v.push_back(QStringLiteral("客户%1-%2").arg(i).arg(f));
            v.push_back(i % 3 == 0 ? QByteArray("JPEG\0\xff", 6) + QByteArray::number(i) : QByteArray());
            all.push_back(v);
        }
        t.appendAll(all);
        t.goTo(4);
    }
    QString source;
};

TEST_F(CopyOutTest, ConditionAndFieldListGiveNamesTypesAndOrder) {
    const QString target = file(QStringLiteral("dyk.edb"));
    const QStringList fields = {QStringLiteral("相片"), QStringLiteral("所属地区"),
                                QStringLiteral("客户名称")};
    t.copyOut(
        target, [](const RecordView& r) { return r.field(16).toByteArray().size() > 0; }, fields);
    // The source is unchanged, its cursor where it was.
    EXPECT_EQ(t.path(), source);
    EXPECT_EQ(t.count(), 10);
    EXPECT_EQ(t.position(), 4);
    EXPECT_EQ(t.readText(1), QStringLiteral("客户4-1"));

    store::Table copy = db.open(target);
    ASSERT_EQ(copy.fieldCount(), 3);
    EXPECT_EQ(copy.fieldName(1), QStringLiteral("相片"));
    EXPECT_EQ(copy.fieldType(1), FieldType::Bytes);
    EXPECT_EQ(copy.fieldName(2), QStringLiteral("所属地区"));
    EXPECT_EQ(copy.fieldType(2), FieldType::Text);
    EXPECT_EQ(copy.fieldName(3), QStringLiteral("客户名称"));
    ASSERT_EQ(copy.count(), 3);
    int n = 0;
    for (copy.first(); !copy.atEnd(); copy.skip()) {
        const int i = 3 * ++n;
        EXPECT_EQ(copy.read(1).toByteArray(), QByteArray("JPEG\0\xff", 6) + QByteArray::number(i));
        EXPECT_EQ(copy.readText(2), QStringLiteral("客户%1-12").arg(i));
        EXPECT_EQ(copy.readText(3), QStringLiteral("客户%1-1").arg(i));
    }
    EXPECT_TRUE(QFile::exists(store::companionPath(target)));
}

TEST_F(CopyOutTest, WithoutConditionOrListCopiesEverythingWithMarks) {
    t.goTo(5);
    t.markDeleted();
    const Layout layout = t.layout();
    std::vector<Values> all;
    for (int n = 1; n <= t.count(); ++n) {
        t.goTo(n);
        all.push_back(t.readAll());
    }
    t.goTo(4);
    const QString target = file(QStringLiteral("cxb.edb"));
    t.copyOut(target);
    EXPECT_EQ(t.position(), 4);
    EXPECT_EQ(t.readAll(), all[3]);
    store::Table copy = db.open(target);
    EXPECT_EQ(copy.layout().size(), layout.size());
    for (std::size_t f = 0; f < layout.size(); ++f) {
        EXPECT_EQ(copy.layout()[f].name, layout[f].name);
        EXPECT_EQ(copy.layout()[f].type, layout[f].type);
    }
    ASSERT_EQ(copy.count(), 10);
    for (int n = 1; n <= 10; ++n) {
        copy.goTo(n);
        EXPECT_EQ(copy.readAll(), all[std::size_t(n - 1)]);
        EXPECT_EQ(copy.isDeleted(), n == 5);
    }
    // Walking the copy leaves the source's cursor alone.
    EXPECT_EQ(db.table(source).position(), 4);
    EXPECT_EQ(t.position(), 4);
}

struct ReplaceCase {
    const char* name;
    bool olderHasBytes;
    bool newerHasBytes;
};

class ReplaceTargetTest : public CopyOutTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceTargetTest, ReplacesAnOlderTargetPair) {
    const ReplaceCase c = GetParam();
    const QString target = file(QStringLiteral("cxb.edb"));
    const QString companion = store::companionPath(target);
    // The older target: other fields, other records.
    {
        RecordStore other;
        store::Table older = other.open(target, c.olderHasBytes ? mixedLayout() : textLayout());
        std::vector<Values> all;
        for (int i = 0; i < 50; ++i)
            all.push_back(c.olderHasBytes ? mixedRecord(i) : Values{QStringLiteral("old")});
        older.appendAll(all);
    }
    ASSERT_EQ(QFile::exists(companion), c.olderHasBytes);

    const QStringList fields = c.newerHasBytes
                                   ? QStringList{QStringLiteral("客户名称"), QStringLiteral("相片")}
                                   : QStringList{QStringLiteral("客户名称")};
    t.copyOut(
        target, [](const RecordView& r) { return r.text(1) == QStringLiteral("客户9-1"); }, fields);
    EXPECT_EQ(QFile::exists(companion), c.newerHasBytes);
    EXPECT_EQ(t.position(), 4);

    store::Table copy = db.open(target);
    ASSERT_EQ(copy.count(), 1);
    ASSERT_EQ(copy.fieldCount(), fields.size());
    EXPECT_EQ(copy.readText(1), QStringLiteral("客户9-1"));
    if (c.newerHasBytes) {
        EXPECT_EQ(copy.read(2).toByteArray(), QByteArray("JPEG\0\xff"
                                                         "9",
                                                         7));
    }
    // No temporary files are left behind.
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    QStringList expected = {QStringLiteral("cxb.edb"), QStringLiteral("khb.edb"), QStringLiteral("khb.edt")};
    if (c.newerHasBytes) expected << QStringLiteral("cxb.edt");
    expected.sort();
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTargetTest,
                         ::testing::Values(ReplaceCase{"PairByPair", true, true},
                                           ReplaceCase{"PairByLoneFile", true, false},
                                           ReplaceCase{"LoneFileByPair", false, true},
                                           ReplaceCase{"LoneFileByLoneFile", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyOutTest, TargetOpenInTheStoreIsReplacedAndReopened) {
    const QString target = file(QStringLiteral("cxb.edb"));
    t.copyOut(target, [](const RecordView& r) { return r.text(1) == QStringLiteral("客户2-1"); });
    store::Table older = db.open(target);
    ASSERT_EQ(older.count(), 1);
    older.goTo(0);
    t.copyOut(target, [](const RecordView& r) { return r.text(1) != QStringLiteral("客户2-1"); });
    EXPECT_EQ(t.path(), source);
    EXPECT_EQ(t.position(), 4);
    EXPECT_TRUE(db.isOpen(target));
    // The handle named the older file, which is gone; the open target is the
    // new one, on its record 1.
    EXPECT_FALSE(older.isValid());
    EXPECT_THROW(older.count(), StoreError);
    store::Table copy = db.table(target);
    EXPECT_EQ(copy.count(), 9);
    EXPECT_EQ(copy.position(), 1);
}

TEST_F(CopyOutTest, UnknownFieldOrAnOpenFileAsTargetIsAnError) {
    EXPECT_THROW(t.copyOut(file(QStringLiteral("t.edb")), {}, {QStringLiteral("没有")}), StoreError);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("t.edb"))));
    // Itself, its own companion, or a name whose companion is its companion.
    for (const QString& target : {source, file(QStringLiteral("khb.edt")), file(QStringLiteral("khb.tmp"))}) {
        EXPECT_THROW(t.copyOut(target), StoreError) << target.toStdString();
    }
    // Another open file as target is fine: it is replaced. The refused
    // targets above left nothing behind.
    const QString other = file(QStringLiteral("other.edb"));
    db.open(other, textLayout());
    EXPECT_NO_THROW(t.copyOut(other));
    EXPECT_EQ(db.table(other).count(), 10);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("khb.tmp"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("khb.edt.edt"))));
    // The source is as it was.
    EXPECT_EQ(t.path(), source);
    EXPECT_EQ(t.count(), 10);
    EXPECT_EQ(t.position(), 4);
    t.goTo(3);
    EXPECT_EQ(t.read(16).toByteArray(), QByteArray("JPEG\0\xff"
                                                   "3",
                                                   7));
}

// --- Layouts ----------------------------------------------------------------------

struct TableCase {
    const char* fileName;
    const Layout& (*layout)();
    std::vector<FieldType> types;
    bool companion;
};

class TableLayoutTest : public StoreTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableLayoutTest, FileKeepsFieldNamesAndTypes) {
    const TableCase c = GetParam();
    const Layout& layout = c.layout();
    ASSERT_EQ(layout.size(), c.types.size());
    EXPECT_EQ(store::layoutForFile(QString::fromLatin1(c.fileName)), &layout);
    const QString path = file(QString::fromLatin1(c.fileName));
    db.open(path, layout);
    db.closeAll();
    EXPECT_EQ(QFile::exists(store::companionPath(path)), c.companion);

    t = db.open(path);  // no layout: everything comes from the file
    ASSERT_EQ(t.fieldCount(), int(c.types.size()));
    for (int n = 1; n <= t.fieldCount(); ++n) {
        EXPECT_EQ(t.fieldName(n), layout[std::size_t(n - 1)].name);
        EXPECT_FALSE(t.fieldName(n).isEmpty());
        EXPECT_EQ(t.fieldType(n), c.types[std::size_t(n - 1)]) << n;
    }
    EXPECT_EQ(t.fieldName(0), QString());
    EXPECT_EQ(t.fieldName(t.fieldCount() + 1), QString());
}

constexpr FieldType T = FieldType::Text;
INSTANTIATE_TEST_SUITE_P(
    Tables, TableLayoutTest,
    ::testing::Values(TableCase{store::kCustomerFile,
                                &store::customerLayout,
                                {T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, FieldType::Bytes},
                                true},
                      TableCase{store::kRegionFile, &store::regionLayout, {T, T, T, T}, false},
                      TableCase{store::kUserFile, &store::userLayout, {T, T, FieldType::Logical}, false},
                      TableCase{store::kPersonFile,
                                &store::personLayout,
                                {T, T, T, T, T, T, T, FieldType::DateTime, T, T},
                                false}),
    [](const auto& info) {
        return QFileInfo(QString::fromLatin1(info.param.fileName)).baseName().toStdString();
    });

TEST(TablesTest, QueryResultSharesTheCustomerLayoutAndOthersHaveNone) {
    EXPECT_EQ(store::layoutForFile(QString::fromLatin1(store::kQueryResultFile)), &store::customerLayout());
    EXPECT_EQ(store::layoutForFile(QString::fromLatin1(store::kPrintColumnFile)), nullptr);
    EXPECT_EQ(store::layoutForFile(QStringLiteral("other.edb")), nullptr);
    EXPECT_EQ(int(store::customerLayout().size()), store::customer::kFieldCount);
    EXPECT_EQ(store::customerLayout()[store::customer::Photo - 1].type, FieldType::Bytes);
}

struct CompanionCase {
    const char* path;
    const char* companion;
};

class CompanionPathTest : public ::testing::TestWithParam<CompanionCase> {};

TEST_P(CompanionPathTest, ReplacesTheExtension) {
    EXPECT_EQ(store::companionPath(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().companion));
}

INSTANTIATE_TEST_SUITE_P(Cases, CompanionPathTest,
                         ::testing::Values(CompanionCase{"x/khb.edb", "x/khb.edt"},
                                           CompanionCase{"/a.b/cxb.edb", "/a.b/cxb.edt"},
                                           CompanionCase{"/d/dyk.tmp", "/d/dyk.edt"},
                                           CompanionCase{"/d/noext", "/d/noext.edt"},
                                           CompanionCase{"/a.b/noext", "/a.b/noext.edt"},
                                           CompanionCase{"/d/x.edt", "/d/x.edt.edt"}));

// --- Several files ------------------------------------------------------------------

TEST_F(StoreTest, TwoOpenFilesKeepTheirOwnCursors) {
    const QString a = makeTextFile(QStringLiteral("a.edb"), 3);
    store::Table ta = t;
    const QString b = file(QStringLiteral("b.edb"));
    store::Table tb = db.open(b, mixedLayout());
    tb.append(mixedRecord(1));
    EXPECT_EQ(ta.path(), a);
    EXPECT_EQ(tb.path(), b);
    EXPECT_TRUE(db.isOpen(a));
    EXPECT_TRUE(db.isOpen(b));

    ta.goTo(2);
    EXPECT_EQ(tb.fieldCount(), 5);
    EXPECT_EQ(tb.position(), 1);
    EXPECT_EQ(tb.readText(1), QStringLiteral("客户1"));
    EXPECT_EQ(ta.position(), 2);
    EXPECT_EQ(ta.readText(1), QStringLiteral("r2"));
    // Opening an open file gives a handle on it as it is: its layout and
    // cursor, whatever layout is given.
    tb.goTo(0);
    store::Table again = db.open(b, textLayout());
    EXPECT_EQ(again.path(), b);
    EXPECT_EQ(again.fieldCount(), 5);
    EXPECT_TRUE(again.atEnd());
    // The same file under a path spelt differently, through open and table.
    for (store::Table same : {db.open(dir.path() + QStringLiteral("//./a.edb")),
                              db.table(dir.path() + QStringLiteral("/x/../a.edb"))}) {
        EXPECT_EQ(same.path(), a);
        EXPECT_EQ(same.position(), 2);
        same.skip();
        EXPECT_EQ(ta.position(), 3);  // one cursor per file, whichever handle moves it
        ta.goTo(2);
    }
}

TEST_F(StoreTest, CloseThenOpenReopens) {
    const QString a = makeTextFile(QStringLiteral("a.edb"), 3);
    store::Table b = db.open(file(QStringLiteral("b.edb")), mixedLayout());
    t.goTo(3);
    db.close(a);
    EXPECT_FALSE(db.isOpen(a));
    EXPECT_FALSE(t.isValid());
    EXPECT_TRUE(db.isOpen(b.path()));  // closing one file leaves the others
    EXPECT_EQ(b.count(), 0);
    // Reopened, it starts again on its record 1.
    ASSERT_NO_THROW(t = db.open(a));
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(t.position(), 1);

    // A closed file that has since been removed is made again, empty, with
    // the layout it is opened with; without one it cannot be opened.
    db.closeAll();
    EXPECT_FALSE(db.isOpen(a));
    EXPECT_FALSE(b.isValid());
    ASSERT_TRUE(QFile::remove(a));
    EXPECT_THROW(db.open(a), store::StoreError);
    EXPECT_FALSE(QFile::exists(a));
    ASSERT_NO_THROW(t = db.open(a, textLayout()));
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.fieldName(2), QStringLiteral("代码"));

    // A file never opened and not there cannot be opened; the open one stays.
    EXPECT_THROW(db.open(file(QStringLiteral("never.edb"))), store::StoreError);
    EXPECT_TRUE(db.isOpen(a));
    EXPECT_TRUE(t.isValid());
    EXPECT_FALSE(db.isOpen(file(QStringLiteral("never.edb"))));
}

TEST_F(StoreTest, PurgeKeepsEveryKeptCustomersOwnPhoto) {
    t = db.open(file(QStringLiteral("khb.edb")), store::customerLayout());
    std::vector<Values> all;
    for (int i = 1; i <= 6; ++i) {
        Values v(store::customer::kFieldCount, QString());
        v[store::customer::Name - 1] = QStringLiteral("客户%1").arg(i);
        v[store::customer::Photo - 1] =
            i % 3 == 0 ? QByteArray() : QByteArray(100 + i, char('A' + i)) + QByteArray("\0end", 4);
        all.push_back(v);
    }
    t.appendAll(all);
    for (int gone : {4, 2}) {  // one with a photo, then another
        t.goTo(gone);
        t.markDeleted();
        t.purge();
        all.erase(all.begin() + (gone - 1));
        db.close(t.path());
        t = db.open(file(QStringLiteral("khb.edb")));
        ASSERT_EQ(t.count(), int(all.size()));
        for (int n = 1; n <= t.count(); ++n) {
            t.goTo(n);
            EXPECT_EQ(t.readText(store::customer::Name),
                      all[std::size_t(n - 1)][store::customer::Name - 1].toString());
            EXPECT_EQ(t.read(store::customer::Photo).toByteArray(),
                      all[std::size_t(n - 1)][store::customer::Photo - 1].toByteArray())
                << n;
        }
    }
}

// --- Table handles --------------------------------------------------------------

TEST_F(StoreTest, HandleActsOnItsFileAndNoOther) {
    const QString a = makeTextFile(QStringLiteral("a.edb"), 3);
    store::Table ta = db.table(a);
    store::Table tb = db.open(file(QStringLiteral("b.edb")), mixedLayout());
    tb.append(mixedRecord(5));
    ASSERT_EQ(tb.position(), 1);

    ta.goTo(2);
    ta.modify({QStringLiteral("changed"), QStringLiteral("x")});
    ta.append({QStringLiteral("r4"), QStringLiteral("c1")});
    EXPECT_EQ(ta.count(), 4);
    EXPECT_EQ(tb.count(), 1);
    EXPECT_EQ(tb.position(), 1);  // a's changes never moved b's cursor
    EXPECT_EQ(tb.readAll(), mixedRecord(5));
    // A find runs from the handle's own cursor (record 4 after the append).
    EXPECT_FALSE(ta.find([](const RecordView& r) { return r.text(1) == QStringLiteral("r1"); }));
    ta.first();
    EXPECT_TRUE(ta.find([](const RecordView& r) { return r.text(1) == QStringLiteral("changed"); }));
    EXPECT_EQ(ta.position(), 2);
    EXPECT_EQ(tb.position(), 1);

    tb.append(mixedRecord(7));
    ta.goTo(1);
    ta.markDeleted();
    ta.purge();
    EXPECT_EQ(names(tb), (QStringList{QStringLiteral("客户5"), QStringLiteral("客户7")}));
    EXPECT_EQ(names(ta),
              (QStringList{QStringLiteral("changed"), QStringLiteral("r3"), QStringLiteral("r4")}));
    EXPECT_EQ(tb.count(), 2);
    tb.goTo(2);
    EXPECT_EQ(tb.readText(1), QStringLiteral("客户7"));
    EXPECT_FALSE(tb.isDeleted());
}

TEST_F(StoreTest, HandleOnAClosedOrUnnamedFileThrows) {
    const QString a = makeTextFile(QStringLiteral("a.edb"), 2);
    store::Table ta = db.table(a);
    EXPECT_TRUE(ta.isValid());
    db.close(a);
    EXPECT_FALSE(ta.isValid());
    EXPECT_FALSE(t.isValid());  // every handle on the file
    EXPECT_THROW(ta.count(), StoreError);
    EXPECT_THROW(ta.append({QStringLiteral("x")}), StoreError);
    EXPECT_THROW(ta.read(1), StoreError);
    EXPECT_THROW(ta.goTo(1), StoreError);
    EXPECT_THROW(db.table(a), StoreError);  // not open: table() does not open
    EXPECT_FALSE(db.isOpen(a));

    store::Table none;
    EXPECT_FALSE(none.isValid());
    EXPECT_THROW(none.readColumn(1), StoreError);
    EXPECT_THROW(none.modify({}), StoreError);

    // Reopened, a new handle works and the old one still names a closed file.
    store::Table again = db.open(a);
    EXPECT_EQ(again.count(), 2);
    EXPECT_FALSE(ta.isValid());
    EXPECT_THROW(ta.count(), StoreError);
}

TEST_F(StoreTest, HandleCopiesOutOverAnotherOpenFile) {
    const QString source = makeTextFile(QStringLiteral("s.edb"), 4);
    store::Table from = t;
    const QString target = makeTextFile(QStringLiteral("t.edb"), 1);
    from.goTo(3);
    from.copyOut(target, [](const RecordView& r) { return r.text(2) == QStringLiteral("c1"); });
    // The target was reopened with the copy; the source is as it was.
    EXPECT_TRUE(db.isOpen(target));
    store::Table copy = db.table(target);
    EXPECT_EQ(names(copy), (QStringList{QStringLiteral("r1"), QStringLiteral("r4")}));
    EXPECT_EQ(from.count(), 4);
    EXPECT_EQ(from.position(), 3);
    EXPECT_EQ(from.path(), source);
}

TEST_F(StoreTest, MissingFileWithoutLayoutIsAnError) {
    EXPECT_THROW(db.open(file(QStringLiteral("none.edb"))), StoreError);
    EXPECT_THROW(db.open(file(QStringLiteral("none.edb")), Layout{}), StoreError);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("none.edb"))));
    EXPECT_THROW(db.open(file(QStringLiteral("no-such-folder/x.edb")), textLayout()), StoreError);
}

TEST_F(StoreTest, MissingFileWithLayoutIsCreatedWithItsCompanion) {
    const QString path = file(QStringLiteral("new.edb"));
    t = db.open(path, mixedLayout());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("new.edt"))));
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// --- Values -----------------------------------------------------------------------------

struct BytesCase {
    const char* name;
    QByteArray bytes;
};

class BytesTest : public StoreTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(BytesTest, SurviveAppendModifyAndReopen) {
    const QByteArray bytes = GetParam().bytes;
    const QString path = file(QStringLiteral("b.edb"));
    t = db.open(path, mixedLayout());
    t.append({QStringLiteral("a"), bytes});
    t.append({QStringLiteral("b"), QByteArray("other")});
    t.goTo(2);
    t.modify({QStringLiteral("b"), bytes});
    db.closeAll();
    t = db.open(path);
    for (int n : {1, 2}) {
        t.goTo(n);
        EXPECT_EQ(t.read(2).toByteArray(), bytes);
        EXPECT_EQ(t.read(2).typeId(), QMetaType::QByteArray);
    }
}

QByteArray binary(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = char((i * 131) % 256);
    return b;
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesTest,
                         ::testing::Values(BytesCase{"Empty", QByteArray()},
                                           BytesCase{"OnlyNul", QByteArray(1, '\0')},
                                           BytesCase{"NulsInside", QByteArray("a\0b\0\0c", 6)},
                                           BytesCase{"AllByteValues", binary(256)},
                                           BytesCase{"Large", binary(3 * 1024 * 1024 + 7)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, WalkOverMoreByteArraysThanAreReadAheadAtOnce) {
    // Twelve photos of 2.5 MB, every third record without one: more than one
    // read-ahead's worth in a single batch of records.
    auto photo = [](int n) { return n % 3 == 0 ? QByteArray() : QByteArray(2500 * 1024, char('a' + n)); };
    t = db.open(file(QStringLiteral("big.edb")), mixedLayout());
    std::vector<Values> all;
    for (int n = 1; n <= 18; ++n) all.push_back({QString::number(n), photo(n)});
    t.appendAll(all);
    int n = 0;
    for (t.first(); !t.atEnd(); t.skip()) {
        ++n;
        EXPECT_EQ(t.read(2).toByteArray(), photo(n)) << n;
        EXPECT_EQ(t.readText(1), QString::number(n));
    }
    EXPECT_EQ(n, 18);
    for (int k : {18, 1, 17, 2, 9, 10, 11}) {
        t.goTo(k);
        EXPECT_EQ(t.read(2).toByteArray(), photo(k)) << k;
    }
}

struct RoundTripCase {
    const char* name;
    int field;
    QVariant value;
};

class RoundTripTest : public StoreTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, ValueComesBackAsWritten) {
    const RoundTripCase c = GetParam();
    const QString path = file(QStringLiteral("r.edb"));
    t = db.open(path, mixedLayout());
    Values v(5);
    v[std::size_t(c.field - 1)] = c.value;
    t.append(v);
    db.closeAll();
    t = db.open(path);
    const QVariant back = t.read(c.field);
    EXPECT_EQ(back.typeId(), c.value.typeId());
    EXPECT_EQ(back, c.value);
    if (c.value.typeId() == QMetaType::QDateTime) {
        EXPECT_EQ(back.toDateTime().timeSpec(), c.value.toDateTime().timeSpec());
        EXPECT_EQ(back.toDateTime().toString(Qt::ISODateWithMs),
                  c.value.toDateTime().toString(Qt::ISODateWithMs));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTripTest,
    ::testing::Values(
        RoundTripCase{"True", 3, true}, RoundTripCase{"False", 3, false},
        RoundTripCase{"Midnight", 4, QDateTime(QDate(1975, 6, 30), QTime(0, 0))},
        RoundTripCase{"WithMilliseconds", 4, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123))},
        RoundTripCase{"Utc", 4, QDateTime(QDate(2001, 1, 1), QTime(8, 0), Qt::UTC)},
        RoundTripCase{"Offset", 4, QDateTime(QDate(2001, 1, 1), QTime(8, 0), Qt::OffsetFromUTC, 8 * 3600)},
        RoundTripCase{"Invalid", 4, QDateTime()},
        RoundTripCase{"ChineseText", 1, QStringLiteral("北京市海淀区 中关村大街１号\n第二行")},
        RoundTripCase{"EmptyText", 1, QStringLiteral("")},
        RoundTripCase{"LongText", 5, QString(100000, QChar(0x6c49))}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConversionCase {
    const char* name;
    int field;
    QVariant given;
    QVariant expected;
};

class ConversionTest : public StoreTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, ValueIsConvertedToTheFieldType) {
    const ConversionCase c = GetParam();
    t = db.open(file(QStringLiteral("v.edb")), mixedLayout());
    Values v(std::size_t(c.field));
    v[std::size_t(c.field - 1)] = c.given;
    t.append(v);
    EXPECT_EQ(t.read(c.field), c.expected);
    EXPECT_EQ(t.read(c.field).typeId(), c.expected.typeId());
    t.modify(v);
    EXPECT_EQ(t.read(c.field), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionTest,
    ::testing::Values(ConversionCase{"IntToText", 1, 42, QStringLiteral("42")},
                      ConversionCase{"BoolToText", 1, true, QStringLiteral("true")},
                      ConversionCase{"InvalidToText", 1, QVariant(), QStringLiteral("")},
                      ConversionCase{"BytesToText", 1, QByteArray("abc"), QStringLiteral("abc")},
                      ConversionCase{"TextToBytes", 2, QStringLiteral("汉"), QByteArray("\xe6\xb1\x89")},
                      ConversionCase{"InvalidToBytes", 2, QVariant(), QByteArray()},
                      ConversionCase{"TextTrueToLogical", 3, QStringLiteral("true"), true},
                      ConversionCase{"TextFalseToLogical", 3, QStringLiteral("false"), false},
                      ConversionCase{"TextZeroToLogical", 3, QStringLiteral("0"), false},
                      ConversionCase{"EmptyTextToLogical", 3, QStringLiteral(""), false},
                      ConversionCase{"IntToLogical", 3, 1, true},
                      ConversionCase{"InvalidToLogical", 3, QVariant(), false},
                      ConversionCase{"DateToDateTime", 4, QDate(1980, 5, 17),
                                     QDateTime(QDate(1980, 5, 17), QTime(0, 0))},
                      ConversionCase{"IsoTextToDateTime", 4, QStringLiteral("1999-12-31T10:20:30"),
                                     QDateTime(QDate(1999, 12, 31), QTime(10, 20, 30))},
                      ConversionCase{"GarbageTextToDateTime", 4, QStringLiteral("not a date"), QDateTime()},
                      ConversionCase{"InvalidToDateTime", 4, QVariant(), QDateTime()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, MissingTrailingValuesAreEmptyAndExtraOnesIgnored) {
    t = db.open(file(QStringLiteral("t.edb")), mixedLayout());
    t.append({QStringLiteral("only name")});
    EXPECT_EQ(t.readAll(),
              (Values{QStringLiteral("only name"), QByteArray(), false, QDateTime(), QStringLiteral("")}));
    t.modify({QStringLiteral("a"), QByteArray("b"), true, QDateTime(), QStringLiteral("e"),
              QStringLiteral("extra")});
    EXPECT_EQ(t.readAll().size(), 5u);
    EXPECT_EQ(t.readText(5), QStringLiteral("e"));
}

}  // namespace
