// The query's match by pronunciation, and the copy-out that keeps the
// customer record of every result row.
#include "reports/query_match.h"

#include "store/tables.h"
#include "tests/support/run_dir.h"

#include <gtest/gtest.h>

using namespace reports;

namespace {

struct MatchCase {
    const char* name;
    const char* typed;
    const char* value;
    bool match;
};

class PronunciationMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PronunciationMatch, AsTheRuleSays) {
    const MatchCase& c = GetParam();
    const QueryMatch m(QString::fromUtf8(c.typed), store::FieldType::Text);
    EXPECT_EQ(m.matches(QString::fromUtf8(c.value)), c.match) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PronunciationMatch,
    ::testing::Values(MatchCase{"identical", "李", "李", true}, MatchCase{"homophone", "李", "理", true},
                      MatchCase{"homophone the other way", "理", "李", true},
                      MatchCase{"other sound", "李", "王", false},
                      MatchCase{"tones ignored", "妈", "马", true},
                      MatchCase{"any reading of the typed character", "行", "航", true},
                      MatchCase{"its other reading", "行", "型", true},
                      MatchCase{"any reading of the value's character", "杭", "银行", true},
                      MatchCase{"a word alike", "背景", "北京", true},
                      MatchCase{"inside a longer value", "北京", "中国北京某某公司", true},
                      MatchCase{"a longer typed text", "北京某某公司", "北京", false},
                      MatchCase{"identical texts with signs", "A&B (1)", "A&B (1)", true},
                      MatchCase{"letters ignore case", "abc", "xABCx", true},
                      MatchCase{"letters are not readings", "a", "安", false},
                      MatchCase{"digits as themselves", "123", "电话123", true},
                      MatchCase{"a run, not scattered characters", "北京", "北方京城", false},
                      MatchCase{"empty typed text", "", "任何", true},
                      MatchCase{"empty value", "李", "", false},
                      MatchCase{"outside the bmp, identical", "\xF0\xA0\x80\x80", "a\xF0\xA0\x80\x80", true},
                      MatchCase{"repeated typed character", "李李", "理李", true}));

TEST(QueryMatchTest, ThePhotoMatchesNothing) {
    const QueryMatch m(QString(), store::FieldType::Bytes);
    EXPECT_TRUE(m.matchesNothing());
    EXPECT_FALSE(m.matches(QString()));
    EXPECT_FALSE(m.matches(QStringLiteral("x")));
}

class CopyOutMatchesTest : public ::testing::Test {
protected:
    CopyOutMatchesTest() {
        customers = rs.open(run.data(QLatin1String(store::kCustomerFile)), store::customerLayout());
        for (const char* name : {"王一", "李二", "张三", "理四", "李五"}) {
            store::Values v(store::customer::kFieldCount, QString());
            v[0] = QString::fromUtf8(name);
            v[15] = QByteArray("photo");
            customers.append(v);
        }
    }
    QString target() const { return run.data(QLatin1String(store::kQueryResultFile)); }
    QStringList names(const QString& path) {
        store::RecordStore other;
        return other.open(path).readColumn(1);
    }

    testsupport::TempRunDir run;
    store::RecordStore rs;
    store::Table customers;
};

TEST_F(CopyOutMatchesTest, EveryResultRowKeepsItsCustomerRecord) {
    const std::vector<int> rows = copyOutMatches(customers, 1, QStringLiteral("李"), target());
    EXPECT_EQ(rows, (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(names(target()),
              (QStringList{QStringLiteral("李二"), QStringLiteral("理四"), QStringLiteral("李五")}));
    store::RecordStore other;
    store::Table result = other.open(target());
    EXPECT_EQ(result.layout(), store::customerLayout());
    result.goTo(2);
    EXPECT_EQ(result.read(16).toByteArray(), QByteArray("photo"));
}

TEST_F(CopyOutMatchesTest, ASecondQueryReplacesTheFirst) {
    copyOutMatches(customers, 1, QStringLiteral("李"), target());
    const std::vector<int> rows = copyOutMatches(customers, 1, QStringLiteral("张"), target());
    EXPECT_EQ(rows, (std::vector<int>{3}));
    EXPECT_EQ(names(target()), (QStringList{QStringLiteral("张三")}));
}

TEST_F(CopyOutMatchesTest, NoMatchAndThePhotoGiveAnEmptyResult) {
    EXPECT_TRUE(copyOutMatches(customers, 1, QStringLiteral("赵"), target()).empty());
    EXPECT_TRUE(names(target()).isEmpty());
    EXPECT_TRUE(copyOutMatches(customers, 16, QString(), target()).empty());
    EXPECT_TRUE(names(target()).isEmpty());
    EXPECT_EQ(customers.count(), 5);
}

}  // namespace
