// Lookups by value: the first record from the cursor on whose text field
// equals a value (findEqual), and one field of every such record
// (columnWhereEqual), exact or with blanks trimmed; both through an index that
// a file gains on first use, with the same answers as a walk over the records.

#include "store/record_file.h"
#include "store/record_store.h"
#include "store/tables.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    for (const QString& s : l) *os << '"' << s.toStdString() << "\" ";
    *os << ']';
}

namespace {

using store::FieldType;
using store::Layout;
using store::RecordStore;
using store::StoreError;
using store::Table;
using store::Values;

enum Field { Name = 1, Region, Photo, Active, Code, Since };

const Layout& lookupLayout() {
    static const Layout l = {
        {QStringLiteral("名称"), FieldType::Text},  {QStringLiteral("地区"), FieldType::Text},
        {QStringLiteral("照片"), FieldType::Bytes}, {QStringLiteral("启用"), FieldType::Logical},
        {QStringLiteral("代码"), FieldType::Text},  {QStringLiteral("日期"), FieldType::DateTime},
    };
    return l;
}

const QString kFull = QString(QChar(0x3000));  // full-width space

// The stored value with half- and full-width spaces taken off both ends.
QString trimBlanks(const QString& s) {
    const auto blank = [](QChar c) { return c == QChar(0x20) || c == QChar(0x3000); };
    qsizetype b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

bool matches(const QString& stored, const QString& value, bool trimmed) {
    return (trimmed ? trimBlanks(stored) : stored) == value;
}

// Index names in the file, read over a connection of its own.
QStringList lookupIndexes(const QString& path) {
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'dv_lookup_%' "
                           "ORDER BY name",
                           -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

void runSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class LookupTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }

    // A file whose records have the given codes (field Code); the name of
    // record n is "n<n>", its region "r<n % 3>".
    Table makeFile(const QString& name, const QStringList& codes) {
        Table t = db.open(file(name), lookupLayout());
        std::vector<Values> all;
        for (int i = 0; i < codes.size(); ++i) all.push_back(record(i + 1, codes[i]));
        t.appendAll(all);
        return t;
    }

    static Values record(int n, const QString& code, const QString& region = QString()) {
        return {QStringLiteral("n%1").arg(n),
                region.isNull() ? QStringLiteral("r%1").arg(n % 3) : region,
                QByteArray("photo") + QByteArray::number(n),
                n % 2 == 0,
                code,
                QDateTime(QDate(2020, 1, 1).addDays(n), QTime(8, 0))};
    }

    // What findEqual must give, by walking the records.
    static int bruteFind(const QStringList& column, int from, const QString& value, bool trimmed) {
        if (from < 1) return 0;
        for (int n = from; n <= column.size(); ++n)
            if (matches(column[n - 1], value, trimmed)) return n;
        return 0;
    }

    static QStringList bruteColumn(const QStringList& result, const QStringList& key, const QString& value,
                                   bool trimmed) {
        QStringList out;
        for (int i = 0; i < key.size(); ++i)
            if (matches(key[i], value, trimmed)) out << result[i];
        return out;
    }

    QTemporaryDir dir;
    RecordStore db;
};

// --- findEqual, case by case -------------------------------------------------------

// Codes of the records 1 .. 12; record 11 is marked deleted.
const QStringList& caseCodes() {
    static const QStringList codes = {
        "A",                     // 1
        " A",                    // 2
        "A" + kFull,             // 3
        "A\t",                   // 4: a tab is not a blank
        kFull + "  A " + kFull,  // 5
        "A",                     // 6
        "",                      // 7
        "  " + kFull,            // 8: blanks only
        "a",                     // 9
        "A B",                   // 10
        "A",                     // 11 (marked)
        "B",                     // 12
    };
    return codes;
}

struct FindCase {
    const char* name;
    int start;  // 0: at end
    QString value;
    bool trimmed;
    int expected;  // 0: none, cursor at end
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name << ": from " << c.start << " \"" << c.value.toStdString() << "\""
        << (c.trimmed ? " trimmed" : "") << " -> " << c.expected;
}

class FindEqualTest : public LookupTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindEqualTest, FindsTheFirstMatchFromTheCurrentRecordOn) {
    const FindCase c = GetParam();
    Table t = makeFile(QStringLiteral("f.edb"), caseCodes());
    t.goTo(11);
    t.markDeleted();
    t.goTo(c.start);
    ASSERT_EQ(t.position(), c.start);
    EXPECT_EQ(t.findEqual(Code, c.value, c.trimmed), c.expected);
    EXPECT_EQ(t.position(), c.expected);
    EXPECT_EQ(t.atEnd(), c.expected == 0);
    if (c.expected > 0) {
        EXPECT_EQ(t.readText(Name), QStringLiteral("n%1").arg(c.expected));
    }
    // The table of cases agrees with a walk over the records.
    EXPECT_EQ(bruteFind(t.readColumn(Code), c.start, c.value, c.trimmed), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindEqualTest,
    ::testing::Values(
        FindCase{"ExactFromFirst", 1, "A", false, 1}, FindCase{"ExactCurrentRecordCounts", 6, "A", false, 6},
        FindCase{"ExactMovesOnToTheNext", 2, "A", false, 6},
        FindCase{"ExactFindsAMarkedRecord", 7, "A", false, 11},
        FindCase{"ExactNoneAfterTheLast", 12, "A", false, 0},
        FindCase{"AtEndSearchesNothing", 0, "A", false, 0}, FindCase{"ExactBlanksCount", 1, " A", false, 2},
        FindCase{"ExactFullWidthBlankCounts", 1, "A" + kFull, false, 3},
        FindCase{"ExactCaseCounts", 1, "a", false, 9}, FindCase{"ExactTab", 1, "A\t", false, 4},
        FindCase{"ExactEmpty", 1, "", false, 7}, FindCase{"ExactEmptyIsNotBlanks", 8, "", false, 0},
        FindCase{"ExactLastRecord", 12, "B", false, 12}, FindCase{"ExactNotThere", 1, "Z", false, 0},
        FindCase{"TrimmedFromFirst", 1, "A", true, 1}, FindCase{"TrimmedHalfWidthLeading", 2, "A", true, 2},
        FindCase{"TrimmedFullWidthTrailing", 3, "A", true, 3},
        FindCase{"TrimmedTabIsNotABlank", 4, "A", true, 5}, FindCase{"TrimmedTabStays", 1, "A\t", true, 4},
        FindCase{"TrimmedMixedBlanksBothEnds", 5, "A", true, 5},
        FindCase{"TrimmedFindsAMarkedRecord", 7, "A", true, 11},
        FindCase{"TrimmedValueIsTakenAsItIs", 1, " A", true, 0},
        FindCase{"TrimmedInnerBlankStays", 1, "A B", true, 10},
        FindCase{"TrimmedInnerBlankNeeded", 1, "AB", true, 0}, FindCase{"TrimmedEmpty", 1, "", true, 7},
        FindCase{"TrimmedBlanksOnlyAreEmpty", 8, "", true, 8}, FindCase{"TrimmedAtEnd", 0, "A", true, 0},
        FindCase{"TrimmedNoneAfterTheLast", 12, "A", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Record order ----------------------------------------------------------------------

TEST_F(LookupTest, StepsThroughEveryMatchInRecordOrder) {
    // Matches spread over the file, some trimmed, others only equal once
    // trimmed, so an index or a trimmed compare could easily change the order.
    const QStringList codes = {"x", " K", "K", "y", "K" + kFull, "K", "z", " K ", "K"};
    Table t = makeFile(QStringLiteral("o.edb"), codes);
    QList<int> exact, trimmed;
    for (t.first(); t.findEqual(Code, "K") > 0; t.skip()) exact << t.position();
    for (t.first(); t.findEqual(Code, "K", true) > 0; t.skip()) trimmed << t.position();
    EXPECT_EQ(exact, QList<int>({3, 6, 9}));
    EXPECT_EQ(trimmed, QList<int>({2, 3, 5, 6, 8, 9}));
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "K", true), QStringList({"n2", "n3", "n5", "n6", "n8", "n9"}));
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "K", false), QStringList({"n3", "n6", "n9"}));
}

TEST_F(LookupTest, EmptyValueFindsFieldsWithoutTextInRecordOrder) {
    // A field another program left without any text reads as empty and is
    // found by an empty value, in record order among the empty texts.
    const QString path = file(QStringLiteral("n.edb"));
    makeFile(QStringLiteral("n.edb"), {"", "a", "", "b", "", "  "});
    db.close(path);
    runSql(path, "UPDATE records SET f5 = NULL WHERE rid IN (3, 4)");
    Table t = db.open(path);
    ASSERT_EQ(t.readColumn(Code), QStringList({"", "a", "", "", "", "  "}));
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "", false), QStringList({"n1", "n3", "n4", "n5"}));
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "", true), QStringList({"n1", "n3", "n4", "n5", "n6"}));
    t.goTo(2);
    EXPECT_EQ(t.findEqual(Code, ""), 3);
    t.goTo(4);
    EXPECT_EQ(t.findEqual(Code, "", true), 4);
    t.goTo(6);
    EXPECT_EQ(t.findEqual(Code, ""), 0);
}

TEST_F(LookupTest, RecordNumbersFollowThePurge) {
    // After a purge the records are numbered anew while the file keeps its
    // row ids: a lookup must give the new numbers.
    Table t = makeFile(QStringLiteral("p.edb"), {"a", "b", "c", "d", "e", "c", "f"});
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "c", false), QStringList({"n3", "n6"}));
    for (int n : {1, 2, 4}) {
        t.goTo(n);
        t.markDeleted();
    }
    t.first();
    EXPECT_EQ(t.findEqual(Code, "c"), 3);  // marked records are still records
    EXPECT_EQ(t.findEqual(Code, "a"), 0);
    t.first();
    EXPECT_EQ(t.findEqual(Code, "a"), 1);
    t.purge();
    ASSERT_EQ(t.readColumn(Code), QStringList({"c", "e", "c", "f"}));
    t.first();
    EXPECT_EQ(t.findEqual(Code, "c"), 1);
    t.skip();
    EXPECT_EQ(t.findEqual(Code, "c"), 3);
    EXPECT_EQ(t.readText(Name), QStringLiteral("n6"));
    t.first();
    EXPECT_EQ(t.findEqual(Code, "f"), 4);
    t.first();
    EXPECT_EQ(t.findEqual(Code, "a"), 0);
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "c", false), QStringList({"n3", "n6"}));
    // Appended after the purge: numbered after the last one kept.
    t.append(record(8, "c"));
    t.first();
    t.skip(3);
    EXPECT_EQ(t.findEqual(Code, "c"), 5);
}

// --- The lookups see every change ---------------------------------------------------

TEST_F(LookupTest, SeesAppendModifyMarkPurgeAndClear) {
    Table t = makeFile(QStringLiteral("c.edb"), {"a", "b", "a"});
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "a", false), QStringList({"n1", "n3"}));
    t.first();
    EXPECT_EQ(t.findEqual(Code, "new", true), 0);

    t.append(record(4, " new"));
    t.first();
    EXPECT_EQ(t.findEqual(Code, "new", true), 4);
    t.first();
    EXPECT_EQ(t.findEqual(Code, "new"), 0);
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "new", true), QStringList({"n4"}));

    t.goTo(1);
    t.modify(record(1, "new" + kFull));
    t.first();
    EXPECT_EQ(t.findEqual(Code, "new", true), 1);
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "a", false), QStringList({"n3"}));
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "new", true), QStringList({"n1", "n4"}));

    t.goTo(4);
    t.modify(record(44, "new"));  // the name changes too
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "new", true), QStringList({"n1", "n44"}));
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "new", false), QStringList({"n44"}));

    t.goTo(1);
    t.markDeleted();
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "new", true), QStringList({"n1", "n44"}));
    t.purge();
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "new", true), QStringList({"n44"}));
    t.first();
    EXPECT_EQ(t.findEqual(Code, "new", true), 3);

    t.clear();
    EXPECT_TRUE(t.columnWhereEqual(Name, Code, "new", true).isEmpty());
    EXPECT_EQ(t.findEqual(Code, "new", true), 0);
    t.append(record(1, "new"));
    t.first();
    EXPECT_EQ(t.findEqual(Code, "new", true), 1);
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "new", false), QStringList({"n1"}));
}

// --- columnWhereEqual -------------------------------------------------------------

TEST_F(LookupTest, ColumnGivesTheResultFieldAsReadColumnDoesAndKeepsTheCursor) {
    Table t = makeFile(QStringLiteral("w.edb"), {"k", "x", "k", "k ", "x", "k"});
    t.goTo(5);
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "k", false), QStringList({"n1", "n3", "n6"}));
    EXPECT_EQ(t.columnWhereEqual(Region, Code, "k", true), QStringList({"r1", "r0", "r1", "r0"}));
    EXPECT_EQ(t.columnWhereEqual(Code, Code, "k", true), QStringList({"k", "k", "k ", "k"}));
    EXPECT_EQ(t.position(), 5);
    // Other types read as readColumn gives them.
    for (int field : {int(Photo), int(Active), int(Since)}) {
        const QStringList all = t.readColumn(field);
        EXPECT_EQ(t.columnWhereEqual(field, Code, "k", true), QStringList({all[0], all[2], all[3], all[5]}))
            << "field " << field;
    }
    EXPECT_EQ(t.columnWhereEqual(Active, Code, "k", false), QStringList({"false", "false", "true"}));
    EXPECT_TRUE(t.columnWhereEqual(Name, Code, "none", true).isEmpty());
    EXPECT_EQ(t.position(), 5);
    t.goTo(0);
    EXPECT_EQ(t.columnWhereEqual(Name, Code, "x", false), QStringList({"n2", "n5"}));
    EXPECT_TRUE(t.atEnd());
}

// --- Fields that cannot be looked up -------------------------------------------------

struct BadFieldCase {
    const char* name;
    bool find;        // findEqual, else columnWhereEqual
    int resultField;  // for columnWhereEqual
    int keyField;
};

void PrintTo(const BadFieldCase& c, std::ostream* os) {
    *os << c.name << ": " << (c.find ? "findEqual" : "columnWhereEqual") << " result " << c.resultField
        << " key " << c.keyField;
}

class BadFieldTest : public LookupTest, public ::testing::WithParamInterface<BadFieldCase> {};

TEST_P(BadFieldTest, Throws) {
    const BadFieldCase c = GetParam();
    Table t = makeFile(QStringLiteral("b.edb"), {"a", "b"});
    t.goTo(2);
    for (bool trimmed : {false, true}) {
        if (c.find) {
            EXPECT_THROW(t.findEqual(c.keyField, QStringLiteral("a"), trimmed), StoreError);
        } else {
            EXPECT_THROW(t.columnWhereEqual(c.resultField, c.keyField, QStringLiteral("a"), trimmed),
                         StoreError);
        }
        EXPECT_EQ(t.position(), 2);
    }
    // Even at end, where a find searches nothing.
    t.goTo(0);
    if (c.find) {
        EXPECT_THROW(t.findEqual(c.keyField, QStringLiteral("a")), StoreError);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFieldTest,
                         ::testing::Values(BadFieldCase{"FindFieldZero", true, 0, 0},
                                           BadFieldCase{"FindFieldNegative", true, 0, -1},
                                           BadFieldCase{"FindPastTheLastField", true, 0, 7},
                                           BadFieldCase{"FindByteArray", true, 0, Photo},
                                           BadFieldCase{"FindLogical", true, 0, Active},
                                           BadFieldCase{"FindDate", true, 0, Since},
                                           BadFieldCase{"ColumnKeyZero", false, Name, 0},
                                           BadFieldCase{"ColumnKeyPastTheEnd", false, Name, 7},
                                           BadFieldCase{"ColumnKeyByteArray", false, Name, Photo},
                                           BadFieldCase{"ColumnKeyLogical", false, Name, Active},
                                           BadFieldCase{"ColumnKeyDate", false, Name, Since},
                                           BadFieldCase{"ColumnResultZero", false, 0, Code},
                                           BadFieldCase{"ColumnResultPastTheEnd", false, 7, Code},
                                           BadFieldCase{"ColumnResultNegative", false, -1, Code}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LookupTest, ClosedFileThrows) {
    Table t = makeFile(QStringLiteral("x.edb"), {"a"});
    db.close(t.path());
    EXPECT_THROW(t.findEqual(Code, QStringLiteral("a")), StoreError);
    EXPECT_THROW(t.columnWhereEqual(Name, Code, QStringLiteral("a"), true), StoreError);
    EXPECT_THROW(Table().findEqual(Code, QStringLiteral("a")), StoreError);
}

// --- The index ------------------------------------------------------------------------

// A plan that finds the rows through the index, reading no whole table or
// index.
bool usesIndex(const QStringList& plan, const QString& index) {
    const QRegularExpression search(
        QStringLiteral("^SEARCH \\S+ USING (COVERING )?INDEX %1( |$)").arg(index));
    bool used = false;
    for (const QString& step : plan) {
        if (step.startsWith(QLatin1String("SCAN"))) return false;
        used = used || search.match(step).hasMatch();
    }
    return used;
}

// A plan that reads the table from one row on (or all of it), using none of
// the lookup indexes.
bool walksTheTable(const QStringList& plan) {
    bool walks = false;
    for (const QString& step : plan) {
        if (step.contains(QLatin1String("dv_lookup_"))) return false;
        walks = walks || step.startsWith(QLatin1String("SCAN")) ||
                step.contains(QLatin1String("USING INTEGER PRIMARY KEY"));
    }
    return walks;
}

bool sorts(const QStringList& plan) {
    return std::any_of(plan.begin(), plan.end(),
                       [](const QString& s) { return s.contains(QLatin1String("TEMP B-TREE")); });
}

// The index a lookup goes through: the key's own for the first-record search
// and for results that are not text, the one on the key and the text result
// for a column of text.
QString indexFor(bool trimmed, int result) {
    QString name = trimmed ? QStringLiteral("dv_lookup_f5_trim") : QStringLiteral("dv_lookup_f5");
    if (result == Name) name += QStringLiteral("_f1");
    return name;
}

TEST_F(LookupTest, AFileGainsItsIndexesOnFirstUseAndKeepsThem) {
    const QString path = file(QStringLiteral("i.edb"));
    makeFile(QStringLiteral("i.edb"), {"a", " a", "b"});
    db.close(path);
    ASSERT_TRUE(lookupIndexes(path).isEmpty());

    {
        // Before its first use, every lookup would read the whole table.
        store::RecordFile f(path);
        for (const QString& value : {QStringLiteral("a"), QString()})
            for (bool trimmed : {false, true})
                for (int result : {0, int(Name), int(Photo)}) {
                    const QStringList plan = f.lookupPlan(Code, value, trimmed, result);
                    EXPECT_TRUE(walksTheTable(plan)) << plan.join(QLatin1String(" | ")).toStdString();
                }
        // A lookup at end searches nothing and makes no index.
        f.goTo(0);
        EXPECT_EQ(f.findEqual(Code, QStringLiteral("a"), false), 0);
        EXPECT_TRUE(lookupIndexes(path).isEmpty());
        // The exact index comes with the first exact lookup, the trimmed one
        // with the first trimmed lookup; a column of text has its own.
        f.goTo(1);
        EXPECT_EQ(f.findEqual(Code, QStringLiteral("b"), false), 3);
        EXPECT_EQ(lookupIndexes(path), QStringList({"dv_lookup_f5"}));
        EXPECT_EQ(f.columnWhereEqual(Name, Code, QStringLiteral("a"), true), QStringList({"n1", "n2"}));
        EXPECT_EQ(lookupIndexes(path), QStringList({"dv_lookup_f5", "dv_lookup_f5_trim_f1"}));
        EXPECT_EQ(f.columnWhereEqual(Photo, Code, QStringLiteral("a"), true),
                  QStringList({"photo1", "photo2"}));
        EXPECT_EQ(f.columnWhereEqual(Name, Code, QStringLiteral("a"), false), QStringList({"n1"}));
        f.goTo(1);
        EXPECT_EQ(f.findEqual(Code, QStringLiteral("a"), true), 1);
        EXPECT_EQ(lookupIndexes(path), QStringList({"dv_lookup_f5", "dv_lookup_f5_f1", "dv_lookup_f5_trim",
                                                    "dv_lookup_f5_trim_f1"}));

        // From now on each lookup goes through its index, and for a value
        // the index gives the records in record order without a sort.
        for (const QString& value : {QStringLiteral("a"), QString()})
            for (bool trimmed : {false, true})
                for (int result : {0, int(Name), int(Photo)}) {
                    const QStringList plan = f.lookupPlan(Code, value, trimmed, result);
                    EXPECT_TRUE(usesIndex(plan, indexFor(trimmed, result)))
                        << "value \"" << value.toStdString() << "\" trimmed " << trimmed << " result "
                        << result << ": " << plan.join(QLatin1String(" | ")).toStdString();
                    if (!value.isEmpty()) {
                        EXPECT_FALSE(sorts(plan)) << plan.join(QLatin1String(" | ")).toStdString();
                    }
                }
    }

    // Closed and opened again: the indexes are still there and used.
    Table t = db.open(path);
    EXPECT_EQ(lookupIndexes(path).size(), 4);
    EXPECT_EQ(t.findEqual(Code, QStringLiteral("a"), true), 1);
    EXPECT_EQ(t.columnWhereEqual(Name, Code, QStringLiteral("a"), false), QStringList({"n1"}));
    EXPECT_EQ(lookupIndexes(path).size(), 4);
    db.close(path);
    store::RecordFile f(path);
    EXPECT_TRUE(
        usesIndex(f.lookupPlan(Code, QStringLiteral("a"), true), QStringLiteral("dv_lookup_f5_trim")));
    EXPECT_TRUE(
        usesIndex(f.lookupPlan(Code, QStringLiteral("a"), false, Name), QStringLiteral("dv_lookup_f5_f1")));
}

TEST_F(LookupTest, ACopyStartsWithoutIndexesAndGainsThemToo) {
    Table t = makeFile(QStringLiteral("s.edb"), {"a", "b", "a"});
    EXPECT_EQ(t.columnWhereEqual(Name, Code, QStringLiteral("a"), true), QStringList({"n1", "n3"}));
    const QString target = file(QStringLiteral("cxb.edb"));
    t.copyOut(target);
    EXPECT_TRUE(lookupIndexes(target).isEmpty());
    Table copy = db.open(target);
    EXPECT_EQ(copy.columnWhereEqual(Name, Code, QStringLiteral("a"), true), QStringList({"n1", "n3"}));
    EXPECT_EQ(lookupIndexes(target), QStringList({"dv_lookup_f5_trim_f1"}));
}

TEST_F(LookupTest, AFileLockedByAnotherWriterIsSearchedWithoutWaitingAndGetsItsIndexLater) {
    const QString path = file(QStringLiteral("l.edb"));
    Table t = makeFile(QStringLiteral("l.edb"), {"a", " a", "b", "a"});
    // Another connection holds the write lock: reading goes on, writing waits.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer timer;
    timer.start();
    t.first();
    EXPECT_EQ(t.findEqual(Code, QStringLiteral("a"), true), 1);
    t.skip();
    EXPECT_EQ(t.findEqual(Code, QStringLiteral("a"), false), 4);
    EXPECT_EQ(t.columnWhereEqual(Name, Code, QStringLiteral("a"), true), QStringList({"n1", "n2", "n4"}));
    EXPECT_LT(timer.elapsed(), 2000) << "waited for the other connection's lock";
    EXPECT_TRUE(lookupIndexes(path).isEmpty());
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Free again: the next lookups make their indexes.
    EXPECT_EQ(t.columnWhereEqual(Name, Code, QStringLiteral("a"), true), QStringList({"n1", "n2", "n4"}));
    t.first();
    EXPECT_EQ(t.findEqual(Code, QStringLiteral("a"), false), 1);
    EXPECT_EQ(lookupIndexes(path), QStringList({"dv_lookup_f5", "dv_lookup_f5_trim_f1"}));
}

TEST_F(LookupTest, AWriteProtectedFileIsSearchedWithoutAnIndex) {
#ifdef Q_OS_UNIX
    if (::geteuid() == 0) GTEST_SKIP() << "write protection does not hold for root";
    const QString path = file(QStringLiteral("r.edb"));
    makeFile(QStringLiteral("r.edb"), {"a", " a", "b", "a"});
    db.close(path);
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    struct Restore {
        QByteArray folder;
        ~Restore() { ::chmod(folder.constData(), 0755); }
    } restore{folder};
    Table t = db.open(path);
    EXPECT_EQ(t.findEqual(Code, QStringLiteral("a"), true), 1);
    t.skip();
    EXPECT_EQ(t.findEqual(Code, QStringLiteral("a"), false), 4);
    EXPECT_EQ(t.columnWhereEqual(Name, Code, QStringLiteral("a"), true), QStringList({"n1", "n2", "n4"}));
    EXPECT_EQ(t.columnWhereEqual(Name, Code, QStringLiteral("a"), false), QStringList({"n1", "n4"}));
    EXPECT_TRUE(lookupIndexes(path).isEmpty());
#else
    GTEST_SKIP() << "needs Unix file modes";
#endif
}

// --- The program's tables ---------------------------------------------------------------

TEST_F(LookupTest, CustomersOfARegionAndRegionsUnderAParent) {
    namespace customer = store::customer;
    namespace region = store::region;
    Table customers = db.open(file(QString::fromLatin1(store::kCustomerFile)), store::customerLayout());
    const QStringList regions = {"华东区", " 华东区", "华北区", "华东区" + kFull + kFull, "华东", "华东区"};
    for (int i = 0; i < regions.size(); ++i) {
        Values v(customer::kFieldCount);
        v[customer::Name - 1] = QStringLiteral("客户%1").arg(i + 1);
        v[customer::Region - 1] = regions[i];
        v[customer::ShortCode - 1] = QStringLiteral("KH%1").arg(i % 4);
        customers.append(v);
    }
    EXPECT_EQ(customers.columnWhereEqual(customer::Name, customer::Region, "华东区", true),
              QStringList({"客户1", "客户2", "客户4", "客户6"}));
    customers.first();
    EXPECT_EQ(customers.findEqual(customer::ShortCode, "KH1"), 2);
    customers.skip();
    EXPECT_EQ(customers.findEqual(customer::ShortCode, "KH1"), 6);

    Table regionsFile = db.open(file(QString::fromLatin1(store::kRegionFile)), store::regionLayout());
    regionsFile.appendAll({{"全国", "QG", "1", ""},
                           {"华东区", "HDQ", "2", "全国 "},
                           {"上海", "SH", "3", "华东区"},
                           {"华北区", "HBQ", "2", kFull + "全国"},
                           {"江苏", "JS", "3", " 华东区 "}});
    EXPECT_EQ(regionsFile.columnWhereEqual(region::Name, region::Parent, "全国", true),
              QStringList({"华东区", "华北区"}));
    EXPECT_EQ(regionsFile.columnWhereEqual(region::Name, region::Parent, "华东区", true),
              QStringList({"上海", "江苏"}));
    EXPECT_EQ(regionsFile.columnWhereEqual(region::Name, region::Parent, "", true), QStringList({"全国"}));
}

// --- Against a walk over the records ----------------------------------------------------

TEST_F(LookupTest, AgreesWithAWalkOverRandomRecords) {
    std::mt19937 gen(20240611);
    const QStringList pieces = {"甲", "乙", "a", "A", " ", kFull, "\t", "a b"};
    const auto randomText = [&] {
        QString s = QLatin1String("");
        const int parts = int(gen() % 4);  // 0 .. 3 pieces: many repeats, many blanks
        for (int i = 0; i < parts; ++i) s += pieces[int(gen() % pieces.size())];
        return s;
    };
    Table t = db.open(file(QStringLiteral("rnd.edb")), lookupLayout());
    std::vector<Values> all;
    for (int n = 1; n <= 400; ++n) {
        Values v = record(n, randomText(), randomText());
        v[0] = QStringLiteral("n%1-%2").arg(n).arg(randomText());
        all.push_back(v);
    }
    t.appendAll(all);
    // Each mark and change is a durable transaction of its own: a few dozen.
    for (int n = 1; n <= t.count(); ++n)
        if (gen() % 10 == 0) {
            t.goTo(n);
            t.markDeleted();
        }

    // Every value that occurs (as stored and trimmed) and a few that do not.
    const auto valuesOf = [&](int field) {
        QStringList values = t.readColumn(field);
        for (const QString& s : t.readColumn(field)) values << trimBlanks(s);
        values << "none"
               << " "
               << "甲甲甲甲甲";
        values.removeDuplicates();
        return values;
    };

    const auto check = [&](const char* stage) {
        SCOPED_TRACE(stage);
        const QStringList codes = t.readColumn(Code);
        const QStringList regions = t.readColumn(Region);
        const QStringList names = t.readColumn(Name);
        int found = 0;
        for (int keyField : {int(Code), int(Region)}) {
            const QStringList& keys = keyField == Code ? codes : regions;
            for (const QString& value : valuesOf(keyField))
                for (bool trimmed : {false, true}) {
                    const QStringList expected = bruteColumn(names, keys, value, trimmed);
                    ASSERT_EQ(t.columnWhereEqual(Name, keyField, value, trimmed), expected)
                        << "value \"" << value.toStdString() << "\" trimmed " << trimmed;
                    found += int(expected.size());
                    // A few starting points, then every match in turn.
                    for (int start : {1, 2, t.count() / 2, t.count(), 0}) {
                        t.goTo(start);
                        const int want = bruteFind(keys, t.position(), value, trimmed);
                        ASSERT_EQ(t.findEqual(keyField, value, trimmed), want)
                            << "from " << start << " value \"" << value.toStdString() << "\" trimmed "
                            << trimmed;
                        ASSERT_EQ(t.position(), want);
                    }
                    QStringList walked;
                    for (t.first(); t.findEqual(keyField, value, trimmed) > 0; t.skip())
                        walked << t.readText(Name);
                    ASSERT_EQ(walked, expected);
                }
        }
        EXPECT_GT(found, 0);
    };
    check("as written");
    t.purge();
    check("after the purge");
    for (int n = 1; n <= t.count(); n += 9) {
        t.goTo(n);
        Values v = t.readAll();
        v[Code - 1] = randomText();
        v[Region - 1] = randomText();
        t.modify(v);
    }
    check("after changes");
    db.close(t.path());
    t = db.open(file(QStringLiteral("rnd.edb")));
    check("opened again");
}

}  // namespace
