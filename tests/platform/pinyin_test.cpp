#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <ostream>

#include "platform/pinyin.h"

namespace py = platform::pinyin;

namespace {

QStringList readingsOf(char32_t c) {
    QStringList list;
    for (int n = 1; n <= py::readingCount(c); ++n) list << py::reading(c, n);
    return list;
}

char32_t ch(const QString& s) { return s.toUcs4().value(0); }

}  // namespace

// ---- short codes --------------------------------------------------------

struct ShortCodeCase {
    const char* text;
    const char* code;
};

void PrintTo(const ShortCodeCase& c, std::ostream* os) { *os << c.text << " -> " << c.code; }

class ShortCode : public ::testing::TestWithParam<ShortCodeCase> {};

TEST_P(ShortCode, TakesTheInitialOfTheLastReading) {
    const auto& c = GetParam();
    EXPECT_EQ(py::initialsOf(QString::fromUtf8(c.text)).toStdString(), c.code) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortCode,
    ::testing::Values(ShortCodeCase{"北京", "bj"}, ShortCodeCase{"上海", "sh"},
                      ShortCodeCase{"北京市海淀区某某科技有限公司", "bjshdqmmkjyxgs"},
                      ShortCodeCase{"安徽", "h"},          // 安 has no initial
                      ShortCodeCase{"欧阳", "y"},          // nor has 欧
                      ShortCodeCase{"3M中国", "zg"},       // latin and digits add nothing
                      ShortCodeCase{"A北 B京", "bj"},      // and do not shift what follows
                      ShortCodeCase{"行", "x"},            // xing, not hang
                      ShortCodeCase{"重", "z"},            // zhong, not chong
                      ShortCodeCase{"银行", "yx"},         // word-dependent readings are not chosen
                      ShortCodeCase{"重庆", "zq"}, ShortCodeCase{"长城", "zc"},
                      ShortCodeCase{"快乐", "kl"}, ShortCodeCase{"绿色", "ls"},
                      ShortCodeCase{"女子", "nz"}, ShortCodeCase{"中华人民共和国", "zhrmghg"},
                      ShortCodeCase{"", ""}, ShortCodeCase{"ABC 123", ""},
                      ShortCodeCase{"𠀀北", "b"},          // a character outside GBK adds nothing
                      ShortCodeCase{"北京，上海！", "bjsh"}));

// ---- readings -----------------------------------------------------------

TEST(PinyinReadings, PolyphonicCharacterEndsWithItsMostCommonReading) {
    QStringList xing = readingsOf(ch("行"));
    ASSERT_GE(xing.size(), 2);
    EXPECT_EQ(xing.last(), "xing");
    EXPECT_TRUE(xing.contains("hang"));
    EXPECT_EQ(xing.size(), py::readingCount(ch("行")));
    EXPECT_EQ(xing.removeDuplicates(), 0) << "toneless readings are listed once";

    const QStringList zhong = readingsOf(ch("重"));
    EXPECT_EQ(zhong.last(), "zhong");
    EXPECT_TRUE(zhong.contains("chong"));
    EXPECT_EQ(py::initial(ch("重"), py::readingCount(ch("重"))), "zh");
    EXPECT_EQ(py::initial(ch("重"), zhong.indexOf("chong") + 1), "ch");

    EXPECT_EQ(readingsOf(ch("长")).last(), "zhang");
    EXPECT_EQ(readingsOf(ch("乐")).last(), "le");
    EXPECT_EQ(readingsOf(ch("和")).last(), "he");
    EXPECT_EQ(readingsOf(ch("了")).last(), "le");
}

TEST(PinyinReadings, SingleReading) {
    EXPECT_EQ(readingsOf(ch("京")), QStringList{"jing"});
    EXPECT_EQ(py::initial(ch("京"), 1), "j");
    EXPECT_EQ(py::initial(ch("上"), py::readingCount(ch("上"))), "sh");
}

TEST(PinyinReadings, SyllableWithoutInitial) {
    EXPECT_EQ(readingsOf(ch("安")), QStringList{"an"});
    EXPECT_EQ(py::initial(ch("安"), 1), "");
    EXPECT_EQ(py::initial(ch("欧"), py::readingCount(ch("欧"))), "");
    EXPECT_EQ(py::initial(ch("鹅"), py::readingCount(ch("鹅"))), "");
    EXPECT_EQ(py::initial(ch("阳"), py::readingCount(ch("阳"))), "y");
    EXPECT_EQ(py::initial(ch("王"), py::readingCount(ch("王"))), "w");
}

TEST(PinyinReadings, UmlautIsWrittenV) {
    EXPECT_EQ(readingsOf(ch("绿")).last(), "lv");
    EXPECT_TRUE(readingsOf(ch("绿")).contains("lu"));  // lù is a reading of its own
    EXPECT_EQ(readingsOf(ch("女")).last(), "nv");
    EXPECT_EQ(readingsOf(ch("吕")).last(), "lv");
    EXPECT_EQ(readingsOf(ch("略")).last(), "lve");
    EXPECT_EQ(readingsOf(ch("路")).last(), "lu");
}

TEST(PinyinReadings, EveryReadingIsPlainLowerCaseAscii) {
    for (const QString c : {"行", "重", "女", "嗯", "欸", "呣", "郎"}) {
        const QStringList list = readingsOf(ch(c));
        EXPECT_FALSE(list.isEmpty()) << c.toStdString();
        for (const QString& r : list) {
            EXPECT_FALSE(r.isEmpty());
            for (QChar q : r) EXPECT_TRUE(q >= u'a' && q <= u'z') << r.toStdString();
        }
    }
}

TEST(PinyinReadings, NonChineseAndNonGbkCharactersHaveNone) {
    for (char32_t c : {U'A', U'z', U'3', U' ', U'，', U'é', U'あ', U'한', U'\U00020000', U'\U0002A6A5',
                       U'\u9FA6', char32_t(0xD800), char32_t(0x110000)}) {
        EXPECT_EQ(py::readingCount(c), 0) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(py::reading(c, 1), "");
        EXPECT_EQ(py::initial(c, 1), "");
    }
}

TEST(PinyinReadings, OutOfRangeNumbersGiveNothing) {
    const char32_t c = ch("北");
    const int count = py::readingCount(c);
    ASSERT_GE(count, 1);
    EXPECT_EQ(py::reading(c, 0), "");
    EXPECT_EQ(py::reading(c, -1), "");
    EXPECT_EQ(py::reading(c, count + 1), "");
    EXPECT_EQ(py::initial(c, count + 1), "");
    EXPECT_EQ(py::reading(c, count), "bei");
}

TEST(PinyinReadings, TraditionalFormsInGbkHaveReadings) {
    EXPECT_EQ(readingsOf(ch("國")).last(), "guo");
    EXPECT_EQ(readingsOf(ch("龍")).last(), "long");
}

// ---- input-letter match ---------------------------------------------------

struct LetterCase {
    const char* letters;
    const char* text;
    bool match;
};

void PrintTo(const LetterCase& c, std::ostream* os) {
    *os << '"' << c.letters << "\" for " << c.text << (c.match ? " matches" : " does not match");
}

class LetterMatch : public ::testing::TestWithParam<LetterCase> {};

TEST_P(LetterMatch, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(py::lettersMatch(QString::fromUtf8(c.letters), QString::fromUtf8(c.text)), c.match)
        << "'" << c.letters << "' for '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LetterMatch,
    ::testing::Values(
        LetterCase{"bj", "北京", true}, LetterCase{"BJ", "北京", true}, LetterCase{"Bj", "北京", true},
        LetterCase{"beijing", "北京", true}, LetterCase{"BeiJing", "北京", true},
        LetterCase{"北京", "北京", true}, LetterCase{"北j", "北京", true}, LetterCase{"b", "北京", false}, LetterCase{"bjs", "北京", false},
        LetterCase{"bx", "北京", false}, LetterCase{"beijin", "北京", false},
        LetterCase{"beij", "北京", false},  // the two forms are not mixed
        LetterCase{"bjing", "北京", false}, LetterCase{"jb", "北京", false},
        LetterCase{"sh", "上海", true}, LetterCase{"shh", "上海", true},  // zh/ch/sh may be typed in full
        LetterCase{"shanghai", "上海", true}, LetterCase{"h", "安徽", false},
        LetterCase{"ah", "安徽", true},  // 安 is typed as its first letter
        LetterCase{"anhui", "安徽", true},
        LetterCase{"yh", "银行", true}, LetterCase{"yx", "银行", true},  // any reading counts
        LetterCase{"yinhang", "银行", true}, LetterCase{"yinxing", "银行", true},
        LetterCase{"zq", "重庆", true}, LetterCase{"cq", "重庆", true}, LetterCase{"chongqing", "重庆", true},
        LetterCase{"zhongqing", "重庆", true}, LetterCase{"sq", "重庆", false},
        LetterCase{"lv", "绿", true}, LetterCase{"l", "绿", true}, LetterCase{"lu", "绿", true},
        LetterCase{"3mzg", "3M中国", true}, LetterCase{"3Mzhongguo", "3M中国", true},
        LetterCase{"zg", "3M中国", false}, LetterCase{"b j", "北京", true}, LetterCase{"bj", "北 京", true},
        LetterCase{"", "", true}, LetterCase{"", "北京", false}, LetterCase{"bj", "", false},
        LetterCase{"abc", "ABC", true}, LetterCase{"abd", "ABC", false}));

TEST(LetterMatchLong, ManyPolyphonicCharactersDoNotExplode) {
    // 64 characters with several readings each: enumerating every spelling
    // would never finish; the position set keeps this linear.
    QString text, initials, whole;
    for (int i = 0; i < 16; ++i) {
        text += QString::fromUtf8("行重和长");
        initials += "xzhz";
        whole += "xingzhonghezhang";
    }
    EXPECT_TRUE(py::lettersMatch(initials, text));
    EXPECT_TRUE(py::lettersMatch(whole, text));
    EXPECT_TRUE(py::lettersMatch(whole.toUpper(), text));
    EXPECT_FALSE(py::lettersMatch(initials + "x", text));
    EXPECT_FALSE(py::lettersMatch(whole.left(whole.size() - 1), text));
}

// ---- pronunciation comparison -------------------------------------------

TEST(CharsAlike, EqualIgnoringCaseOrSharedReading) {
    EXPECT_TRUE(py::charsAlike(U'北', U'北'));
    EXPECT_TRUE(py::charsAlike(U'北', U'背'));   // bei
    EXPECT_TRUE(py::charsAlike(U'京', U'景'));   // jing
    EXPECT_TRUE(py::charsAlike(U'行', U'航'));   // hang, not its common reading
    EXPECT_TRUE(py::charsAlike(U'a', U'A'));
    EXPECT_TRUE(py::charsAlike(U'7', U'7'));
    EXPECT_FALSE(py::charsAlike(U'北', U'京'));
    EXPECT_TRUE(py::charsAlike(U'绿', U'驴'));   // lv
    EXPECT_TRUE(py::charsAlike(U'驴', U'绿'));
    EXPECT_FALSE(py::charsAlike(U'女', U'努'));  // nv is not nu
    EXPECT_FALSE(py::charsAlike(U'a', U'b'));
    EXPECT_FALSE(py::charsAlike(U'a', U'安'));   // letters are not readings
}

struct SoundCase {
    const char* typed;
    const char* value;
    bool match;
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << '"' << c.typed << "\" in " << c.value << (c.match ? " matches" : " does not match");
}

class SoundsLike : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundsLike, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(py::soundsLike(QString::fromUtf8(c.typed), QString::fromUtf8(c.value)), c.match)
        << "'" << c.typed << "' in '" << c.value << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoundsLike,
    ::testing::Values(SoundCase{"北京", "北京某某公司", true}, SoundCase{"背景", "北京某某公司", true},
                      SoundCase{"某某", "北京某某公司", true}, SoundCase{"公司", "北京某某公司", true},
                      SoundCase{"北京某某公司", "北京某某公司", true}, SoundCase{"上海", "北京某某公司", false},
                      SoundCase{"北京某某公司有", "北京某某公司", false}, SoundCase{"京北", "北京某某公司", false},
                      SoundCase{"", "北京某某公司", true}, SoundCase{"", "", true},
                      SoundCase{"北", "", false}, SoundCase{"abc", "xABCx", true},
                      SoundCase{"ABC", "abc", true}, SoundCase{"abd", "abc", false},
                      SoundCase{"13901234567", "13901234567", true}, SoundCase{"0123", "13901234567", true},
                      SoundCase{"0124", "13901234567", false}, SoundCase{"银航", "中国银行", true},
                      SoundCase{"𠀀", "a𠀀b", true}, SoundCase{"𠀁", "a𠀀b", false}));

TEST(SoundsLikeTyped, IsTheFirstOperand) {
    EXPECT_TRUE(py::soundsLike(u"北京", u"背景公司"));
    EXPECT_FALSE(py::soundsLike(u"背景公司", u"北京"));
}
