#include "platform/core/pinyin.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <ostream>

#include <gtest/gtest.h>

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

TEST_P(ShortCode, TakesTheInitialOfTheReadingInItsWord) {
    const auto& c = GetParam();
    EXPECT_EQ(py::initialsOf(QString::fromUtf8(c.text)).toStdString(), c.code) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortCode,
    ::testing::Values(ShortCodeCase{"北京", "bj"}, ShortCodeCase{"上海", "sh"},
                      ShortCodeCase{"北京市海淀区某某科技有限公司", "bjshdqmmkjyxgs"},
                      ShortCodeCase{"安徽", "h"},      // 安 has no initial
                      ShortCodeCase{"欧阳", "y"},      // nor has 欧
                      ShortCodeCase{"3M中国", "zg"},   // latin and digits add nothing
                      ShortCodeCase{"A北 B京", "bj"},  // and do not shift what follows
                      ShortCodeCase{"行", "x"},        // alone: xing, not hang
                      ShortCodeCase{"重", "z"},        // alone: zhong, not chong
                      ShortCodeCase{"银行", "yh"},     // in its word: hang
                      ShortCodeCase{"重庆", "cq"}, ShortCodeCase{"长城", "cc"}, ShortCodeCase{"快乐", "kl"},
                      ShortCodeCase{"绿色", "ls"}, ShortCodeCase{"女子", "nz"},
                      ShortCodeCase{"中华人民共和国", "zhrmghg"}, ShortCodeCase{"", ""},
                      ShortCodeCase{"ABC 123", ""},
                      ShortCodeCase{"𠀀北", "b"},  // a character outside GBK adds nothing
                      ShortCodeCase{"北京，上海！", "bjsh"}));

// A character with several readings takes the one it has in its word; the
// words are found by the longest phrase at each position.
INSTANTIATE_TEST_SUITE_P(
    Words, ShortCode,
    ::testing::Values(ShortCodeCase{"长沙", "cs"}, ShortCodeCase{"厦门", "xm"}, ShortCodeCase{"乐山", "ls"},
                      ShortCodeCase{"音乐", "yy"}, ShortCodeCase{"单县", "sx"},
                      ShortCodeCase{"朝阳区", "cyq"},  // first character of a three-character word
                      ShortCodeCase{"行业协会", "hyxh"}, ShortCodeCase{"音乐学院", "yyxy"},
                      ShortCodeCase{"银行业", "yhy"},  // in the middle of a word
                      ShortCodeCase{"音乐会", "yyh"},
                      ShortCodeCase{"东莞", "dg"},              // last character: guan, alone wan
                      ShortCodeCase{"番禺", "py"},              // first character: pan, alone fan
                      ShortCodeCase{"乐清", "yq"},              // 乐 as yue, where 乐山 has le
                      ShortCodeCase{"会计师事务所", "kjssws"},  // kuai
                      ShortCodeCase{"重庆银行", "cqyh"},        // two words in a row
                      ShortCodeCase{"长沙乐器厂", "csyqc"},     // 长沙 乐器 厂
                      ShortCodeCase{"厦门大学", "xmdx"}, ShortCodeCase{"中国银行", "zgyh"},
                      ShortCodeCase{"银行行长", "yhhz"},  // 银行 行长: each 行 in its own word
                      ShortCodeCase{"银行长", "yhz"},     // 银行 and 行长 overlap: the first word wins,
                                                          // 长 is left alone (zhang)
                      ShortCodeCase{"行行", "xx"},        // a word may also keep the common reading
                      ShortCodeCase{"ABC重庆银行123", "cqyh"},  // latin and digits around words
                      ShortCodeCase{"重庆A银行", "cqyh"},
                      ShortCodeCase{"重A庆", "zq"},  // a letter ends a word
                      ShortCodeCase{"重 庆", "zq"},  // and so does a blank
                      ShortCodeCase{"  重庆  银行 ", "cqyh"}, ShortCodeCase{"重庆，银行", "cqyh"},
                      ShortCodeCase{"𠀀重庆", "cq"},  // a character outside GBK before a word
                      ShortCodeCase{"3M重庆", "cq"}));

// ---- reading of each character ------------------------------------------

TEST(ReadingsOfText, TakesTheReadingInItsWord) {
    EXPECT_EQ(py::readingsOf(u"重庆银行"), (QStringList{"chong", "qing", "yin", "hang"}));
    EXPECT_EQ(py::readingsOf(u"长沙乐器厂"), (QStringList{"chang", "sha", "yue", "qi", "chang"}));
    EXPECT_EQ(py::readingsOf(u"厦门"), (QStringList{"xia", "men"}));
    EXPECT_EQ(py::readingsOf(u"单县"), (QStringList{"shan", "xian"}));
    EXPECT_EQ(py::readingsOf(u"银行长"), (QStringList{"yin", "hang", "zhang"}));
}

TEST(ReadingsOfText, ElseTheMostCommonReading) {
    for (const QString c : {"行", "重", "长", "乐", "厦", "单", "朝"}) {
        const char32_t u = ch(c);
        EXPECT_EQ(py::readingsOf(c), QStringList{py::reading(u, py::readingCount(u))}) << c.toStdString();
    }
    EXPECT_EQ(py::readingsOf(u"行"), QStringList{"xing"});
}

TEST(ReadingsOfText, OneEntryPerCharacter) {
    EXPECT_EQ(py::readingsOf(u""), QStringList{});
    EXPECT_EQ(py::readingsOf(u"A行"), (QStringList{"", "xing"}));
    EXPECT_EQ(py::readingsOf(u"重 庆"), (QStringList{"zhong", "", "qing"}));
    EXPECT_EQ(py::readingsOf(QString::fromUtf8("𠀀重庆")), (QStringList{"", "chong", "qing"}));
    EXPECT_EQ(py::readingsOf(u"3M"), (QStringList{"", ""}));
}

// Sample names the property tests below run over.
const char* const kNames[] = {
    "重庆银行",
    "长沙乐器厂",
    "厦门大学",
    "单县",
    "朝阳区",
    "行业协会",
    "音乐学院",
    "北京市海淀区某某科技有限公司",
    "中国农业银行股份有限公司重庆分行",
    "会计师事务所",
    "乐山长江贸易有限公司",
    "银行行长",
    "调查研究",
    "重新开始",
    "长城宽带",
    "番禺",
    "东莞",
    "3M中国",
    "A北 B京",
    "乐清",
    "欧阳",
};

TEST(ReadingsOfText, EveryChosenReadingIsOneOfTheCharactersReadings) {
    for (const char* name : kNames) {
        const QString text = QString::fromUtf8(name);
        const QList<uint> chars = text.toUcs4();
        const QStringList chosen = py::readingsOf(text);
        ASSERT_EQ(chosen.size(), chars.size()) << name;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            if (py::readingCount(chars[i]) == 0) {
                EXPECT_TRUE(chosen[i].isEmpty()) << name;
                continue;
            }
            EXPECT_TRUE(readingsOf(chars[i]).contains(chosen[i])) << name << " " << i;
        }
    }
}

TEST(ReadingsOfText, ShortCodeIsMadeOfTheChosenReadings) {
    for (const char* name : kNames) {
        const QString text = QString::fromUtf8(name);
        QString code;
        for (const QString& r : py::readingsOf(text))
            if (!r.isEmpty() && !QString("aeiouv").contains(r[0])) code += r[0];
        EXPECT_EQ(py::initialsOf(text), code) << name;
    }
}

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
        LetterCase{"北京", "北京", true}, LetterCase{"北j", "北京", true}, LetterCase{"b", "北京", false},
        LetterCase{"bjs", "北京", false}, LetterCase{"bx", "北京", false},
        LetterCase{"beijin", "北京", false},
        LetterCase{"beij", "北京", false},  // the two forms are not mixed
        LetterCase{"bjing", "北京", false}, LetterCase{"jb", "北京", false}, LetterCase{"sh", "上海", true},
        LetterCase{"shh", "上海", true},  // zh/ch/sh may be typed in full
        LetterCase{"shanghai", "上海", true}, LetterCase{"h", "安徽", false},
        LetterCase{"ah", "安徽", true},  // 安 is typed as its first letter
        LetterCase{"anhui", "安徽", true}, LetterCase{"yh", "银行", true},
        LetterCase{"yx", "银行", true},  // any reading counts
        LetterCase{"yinhang", "银行", true}, LetterCase{"yinxing", "银行", true},
        LetterCase{"zq", "重庆", true}, LetterCase{"cq", "重庆", true}, LetterCase{"chongqing", "重庆", true},
        LetterCase{"zhongqing", "重庆", true}, LetterCase{"sq", "重庆", false}, LetterCase{"lv", "绿", true},
        LetterCase{"l", "绿", true}, LetterCase{"lu", "绿", true}, LetterCase{"3mzg", "3M中国", true},
        LetterCase{"3Mzhongguo", "3M中国", true}, LetterCase{"zg", "3M中国", false},
        LetterCase{"b j", "北京", true}, LetterCase{"bj", "北 京", true}, LetterCase{"", "", true},
        LetterCase{"", "北京", false}, LetterCase{"bj", "", false}, LetterCase{"abc", "ABC", true},
        LetterCase{"abd", "ABC", false}));

// The reading a character has in its word is typed like any of its readings,
// and the other readings still match.
INSTANTIATE_TEST_SUITE_P(
    Words, LetterMatch,
    ::testing::Values(LetterCase{"cqyh", "重庆银行", true}, LetterCase{"chongqingyinhang", "重庆银行", true},
                      LetterCase{"CQ YH", "重庆银行", true}, LetterCase{"chqyh", "重庆银行", true},
                      LetterCase{"zqyx", "重庆银行", true},  // the most common readings still match
                      LetterCase{"zhongqingyinxing", "重庆银行", true},
                      LetterCase{"cqyhh", "重庆银行", false}, LetterCase{"qcyh", "重庆银行", false},
                      LetterCase{"cqy", "重庆银行", false}, LetterCase{"csyqc", "长沙乐器厂", true},
                      LetterCase{"changshayueqichang", "长沙乐器厂", true},
                      LetterCase{"zslqc", "长沙乐器厂", true}, LetterCase{"xm", "厦门", true},
                      LetterCase{"xiamen", "厦门", true}, LetterCase{"sm", "厦门", true},
                      LetterCase{"sx", "单县", true}, LetterCase{"shanxian", "单县", true},
                      LetterCase{"dx", "单县", true}, LetterCase{"cyq", "朝阳区", true},
                      LetterCase{"chaoyangqu", "朝阳区", true}, LetterCase{"hyxh", "行业协会", true},
                      LetterCase{"yyxy", "音乐学院", true}, LetterCase{"yinyuexueyuan", "音乐学院", true},
                      LetterCase{"ls", "乐山", true}, LetterCase{"leshan", "乐山", true},
                      LetterCase{"ys", "乐山", true}, LetterCase{"yhhz", "银行行长", true},
                      LetterCase{"cq", "重 庆", true}));

TEST(LetterMatchWords, TheChosenReadingsAlwaysMatch) {
    for (const char* name : kNames) {
        const QString text = QString::fromUtf8(name);
        const QList<uint> chars = text.toUcs4();
        const QStringList chosen = py::readingsOf(text);
        QString initials, whole;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            const QString self = QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), 1);
            initials += chosen[i].isEmpty() ? self : chosen[i].left(1);
            whole += chosen[i].isEmpty() ? self : chosen[i];
        }
        EXPECT_TRUE(py::lettersMatch(initials, text)) << name << " " << initials.toStdString();
        EXPECT_TRUE(py::lettersMatch(whole, text)) << name << " " << whole.toStdString();
    }
}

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
    EXPECT_TRUE(py::charsAlike(U'北', U'背'));  // bei
    EXPECT_TRUE(py::charsAlike(U'京', U'景'));  // jing
    EXPECT_TRUE(py::charsAlike(U'行', U'航'));  // hang, not its common reading
    EXPECT_TRUE(py::charsAlike(U'a', U'A'));
    EXPECT_TRUE(py::charsAlike(U'7', U'7'));
    EXPECT_FALSE(py::charsAlike(U'北', U'京'));
    EXPECT_TRUE(py::charsAlike(U'绿', U'驴'));  // lv
    EXPECT_TRUE(py::charsAlike(U'驴', U'绿'));
    EXPECT_FALSE(py::charsAlike(U'女', U'努'));  // nv is not nu
    EXPECT_FALSE(py::charsAlike(U'a', U'b'));
    EXPECT_FALSE(py::charsAlike(U'a', U'安'));  // letters are not readings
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
                      SoundCase{"北京某某公司", "北京某某公司", true},
                      SoundCase{"上海", "北京某某公司", false},
                      SoundCase{"北京某某公司有", "北京某某公司", false},
                      SoundCase{"京北", "北京某某公司", false}, SoundCase{"", "北京某某公司", true},
                      SoundCase{"", "", true}, SoundCase{"北", "", false}, SoundCase{"abc", "xABCx", true},
                      SoundCase{"ABC", "abc", true}, SoundCase{"abd", "abc", false},
                      SoundCase{"13901234567", "13901234567", true}, SoundCase{"0123", "13901234567", true},
                      SoundCase{"0124", "13901234567", false}, SoundCase{"银航", "中国银行", true},
                      SoundCase{"𠀀", "a𠀀b", true}, SoundCase{"𠀁", "a𠀀b", false},
                      // any reading still counts, whatever the word reads it as
                      SoundCase{"中庆", "重庆银行", true}, SoundCase{"冲庆", "重庆银行", true},
                      SoundCase{"银型", "重庆银行", true}, SoundCase{"沙门", "厦门", true},
                      SoundCase{"下门", "厦门", true}, SoundCase{"丹县", "单县", true}));

TEST(SoundsLikeTyped, IsTheFirstOperand) {
    EXPECT_TRUE(py::soundsLike(u"北京", u"背景公司"));
    EXPECT_FALSE(py::soundsLike(u"背景公司", u"北京"));
}

// ---- the phrase table's generator -----------------------------------------

namespace {

struct GenResult {
    int exitCode = -1;
    QByteArray output;  // stdout and stderr
};

GenResult runGenerator(const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(DORVANE_PHRASES_GEN), args);
    GenResult result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return result;
    result.exitCode = process.exitCode();
    result.output = process.readAll();
    return result;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The per-character table in the generator's input format: one line per
// character, "<hex code point>\t<readings least common first>".
QByteArray characterTable(std::initializer_list<std::pair<const char*, const char*>> rows) {
    QList<std::pair<uint, QByteArray>> lines;
    for (const auto& [c, readings] : rows) lines.append({ch(QString::fromUtf8(c)), readings});
    std::sort(lines.begin(), lines.end());
    QByteArray out;
    for (const auto& [cp, readings] : lines) out += QByteArray::number(cp, 16) + '\t' + readings + '\n';
    return out;
}

}  // namespace

TEST(PhraseGenerator, RebuildsTheSameTableWhateverTheOrderOfTheEntries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray built = readAll(QStringLiteral(DORVANE_PINYIN_PHRASES));
    ASSERT_FALSE(built.isEmpty());

    const QString again = dir.filePath("again.inc");
    const GenResult first =
        runGenerator({DORVANE_PINYIN_TABLE, DORVANE_PINYIN_DICT, DORVANE_PINYIN_DICT_SIMPLIFIED, again});
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    EXPECT_EQ(readAll(again), built);

    // The same dictionary with its entries in reverse order, both scripts alike.
    QList<QByteArray> original = readAll(QStringLiteral(DORVANE_PINYIN_DICT)).split('\n');
    QList<QByteArray> simplified = readAll(QStringLiteral(DORVANE_PINYIN_DICT_SIMPLIFIED)).split('\n');
    ASSERT_EQ(original.size(), simplified.size());
    const qsizetype header = original.indexOf("...");
    ASSERT_GT(header, 0);
    std::reverse(original.begin() + header + 1, original.end());
    std::reverse(simplified.begin() + header + 1, simplified.end());
    ASSERT_TRUE(writeAll(dir.filePath("reversed.yaml"), original.join('\n')));
    ASSERT_TRUE(writeAll(dir.filePath("reversed.simplified.yaml"), simplified.join('\n')));
    const QString reversed = dir.filePath("reversed.inc");
    const GenResult second = runGenerator({DORVANE_PINYIN_TABLE, dir.filePath("reversed.yaml"),
                                           dir.filePath("reversed.simplified.yaml"), reversed});
    ASSERT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_EQ(readAll(reversed), built);
}

class PhraseGeneratorSample : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(writeAll(path("table.txt"), characterTable({{"行", "heng hang xing"},
                                                                {"银", "yin"},
                                                                {"重", "tong chong zhong"},
                                                                {"庆", "qing"},
                                                                {"长", "chang zhang"},
                                                                {"城", "cheng"},
                                                                {"大", "tai dai da"},
                                                                {"学", "xue"},
                                                                {"北", "bei"},
                                                                {"京", "jing"},
                                                                {"乐", "yue le"},
                                                                {"山", "shan"},
                                                                {"着", "zhuo zhao zhe"},
                                                                {"陆", "liu lu"},
                                                                {"沙", "suo sha"},
                                                                {"市", "shi"}})));
    }

    QString path(const char* name) const { return dir.filePath(name); }

    // The dictionary's header, then its entries: each line in traditional
    // script and as the conversion gives it.
    void writeDictionary(const QList<std::pair<const char*, const char*>>& entries) {
        QByteArray original =
            "# Rime dictionary\n---\nname: sample\nversion: \"1\"\nsort: by_weight\n...\n\n";
        QByteArray simplified = original;
        for (const auto& [traditional, converted] : entries) {
            original += QByteArray(traditional) + '\n';
            simplified += QByteArray(converted) + '\n';
        }
        ASSERT_TRUE(writeAll(path("dict.yaml"), original));
        ASSERT_TRUE(writeAll(path("simplified.yaml"), simplified));
    }

    GenResult generate() {
        return runGenerator({path("table.txt"), path("dict.yaml"), path("simplified.yaml"), path("out.inc"),
                             path("listing.txt")});
    }

    QTemporaryDir dir;
};

TEST_F(PhraseGeneratorSample, KeepsTheBestReadingOfEachSimplifiedPhrase) {
    writeDictionary({
        {"# 以下爲詞組", "# 以下为词组"},
        {"北\tbei", "北\tbei"},  // a single character
        {"重\tchong", "重\tchong"},
        {"銀行\tyin hang", "银行\tyin hang"},
        {"銀行\tyin xing\t5%", "银行\tyin xing\t5%"},  // weighted below the other
        {"重慶\tchong qing", "重庆\tchong qing"},
        {"重庆\tzhong qing\t1%", "重庆\tzhong qing\t1%"},  // same phrase written simplified
        {"大學\ttai xue\t0%", "大学\ttai xue\t0%"},
        {"大學\tda xue", "大学\tda xue"},
        {"北京\tbei jing", "北京\tbei jing"},  // no character with two readings
        {"長城\tchang cheng", "长城\tchang cheng"},
        {"著陸\tzhuo lu", "着陆\tzhuo lu"},                        // equal weights: zhao is the more
        {"著陸\tzhao lu", "着陆\tzhao lu"},                        // common reading of 着
        {"樂山\tyao shan", "乐山\tyao shan"},                      // yao is not a reading of 乐 here
        {"沙漠\tsha mo", "沙漠\tsha mo"},                          // 漠 is not in the table
        {"長沙市\tchang sha", "长沙市\tchang sha"},                // three characters, two syllables
        {"行長\thang zhang\t30%", "行长\thang zhang\t30%"},        // only a minority reading is given
        {"湧\tyong  0%", "涌\tyong  0%"},                          // weight after blanks: unreadable
        {"重慶市\tchong qing shi\t", "重庆市\tchong qing shi\t"},  // an empty weight
    });
    const GenResult result = generate();
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(QString::fromUtf8(readAll(path("listing.txt"))).toStdString(),
              "大学\tda xue\n"
              "着陆\tzhao lu\n"
              "重庆\tchong qing\n"
              "重庆市\tchong qing shi\n"
              "银行\tyin hang\n"
              "长城\tchang cheng\n");
    const QByteArray inc = readAll(path("out.inc"));
    EXPECT_TRUE(inc.contains("kPhraseCount = 6;")) << inc.toStdString();
    EXPECT_TRUE(inc.contains("kPhraseLongest = 3;"));
    EXPECT_TRUE(inc.contains("kPhraseTableChars = 16;"));
}

TEST_F(PhraseGeneratorSample, StopsWhenTheConversionChangedMoreThanTheText) {
    writeDictionary({{"銀行\tyin hang", "银行\tyin xing"}});
    EXPECT_NE(generate().exitCode, 0);
}

TEST_F(PhraseGeneratorSample, StopsWhenTheTwoDictionariesDoNotPairUp) {
    writeDictionary({{"銀行\tyin hang", "银行\tyin hang"}});
    QByteArray simplified = readAll(path("simplified.yaml"));
    ASSERT_TRUE(writeAll(path("simplified.yaml"), simplified + "长城\tchang cheng\n"));
    EXPECT_NE(generate().exitCode, 0);
}
