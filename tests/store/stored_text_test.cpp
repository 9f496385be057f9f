// Text read from a record file becomes the same QString that Qt's own UTF-8
// decoding gives, for good bytes and bad ones alike.

#include "store/sqlite_db.h"

#include <QString>
#include <QTemporaryDir>

#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using store::sql::textOf;

// The bytes as hex, for failure messages.
std::string hex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex(' ').toStdString();
}

void expectAsQt(const std::string& bytes) {
    const QString expected = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const QString got = textOf(bytes);
    EXPECT_EQ(got, expected) << hex(bytes);
    EXPECT_EQ(got.size(), expected.size()) << hex(bytes);
    EXPECT_EQ(got.isNull(), expected.isNull()) << hex(bytes);
}

struct TextCase {
    const char* name;
    std::string bytes;
    QString decoded;  // what it must give (checked against Qt's decoding too)
};

class StoredTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(StoredTextTest, DecodesAsQtDoes) {
    const TextCase& c = GetParam();
    const QString got = textOf(c.bytes);
    EXPECT_EQ(got, c.decoded) << hex(c.bytes);
    expectAsQt(c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredTextTest,
    ::testing::Values(
        TextCase{"Empty", "", QString()}, TextCase{"Ascii", "010-60001234", QStringLiteral("010-60001234")},
        TextCase{"LongAscii", "www.company12345.com.cn and more than eight bytes",
                 QStringLiteral("www.company12345.com.cn and more than eight bytes")},
        TextCase{"Chinese", "北京市海淀区中关村大街１号", QStringLiteral("北京市海淀区中关村大街１号")},
        TextCase{"AsciiThenChineseAcrossEightBytes", "abcdefghij客户", QStringLiteral("abcdefghij客户")},
        TextCase{"AsciiRunsAroundChinese", "0123456789abcdefghij客户www.example.com.cn",
                 QStringLiteral("0123456789abcdefghij客户www.example.com.cn")},
        TextCase{"TwoByteLetters", "Größe café", QStringLiteral("Größe café")},
        TextCase{"FullWidthSpace", "\xe3\x80\x80华东区", QStringLiteral("\u3000华东区")},
        TextCase{"NulInside", std::string("a\0b", 3), QStringView(u"a\0b", 3).toString()},
        TextCase{"BeyondTheBasicPlane", "\xf0\x9f\x98\x80\xf0\xa0\x80\x80",
                 QString::fromUcs4(U"\U0001F600\U00020000")},
        TextCase{"LargestCodePoint", "\xf4\x8f\xbf\xbf", QString::fromUcs4(U"\U0010FFFF")},
        TextCase{"NonCharacters", "\xef\xbf\xbe\xef\xbf\xbf", QString::fromUtf8("\xef\xbf\xbe\xef\xbf\xbf")},
        TextCase{"LastBeforeSurrogates", "\xed\x9f\xbf", QStringLiteral("\uD7FF")},
        TextCase{"ByteOrderMarkFirst", "\xef\xbb\xbf客户", QString::fromUtf8("\xef\xbb\xbf客户")},
        TextCase{"ByteOrderMarkInside", "客\xef\xbb\xbf户", QString::fromUtf8("客\xef\xbb\xbf户")},
        TextCase{"LoneContinuationByte", "a\x80z", QString::fromUtf8("a\x80z")},
        TextCase{"CutOffAtTheEnd", "客\xe6\xb1", QString::fromUtf8("客\xe6\xb1")},
        TextCase{"CutOffBeforeAscii", "\xe6\xb1z", QString::fromUtf8("\xe6\xb1z")},
        TextCase{"OverlongTwoBytes", "\xc0\x80", QString::fromUtf8("\xc0\x80")},
        TextCase{"OverlongThreeBytes", "\xe0\x80\xaf", QString::fromUtf8("\xe0\x80\xaf")},
        TextCase{"OverlongFourBytes", "\xf0\x80\x80\xaf", QString::fromUtf8("\xf0\x80\x80\xaf")},
        TextCase{"EncodedSurrogate", "\xed\xa0\x80", QString::fromUtf8("\xed\xa0\x80")},
        TextCase{"BeyondLargestCodePoint", "\xf4\x90\x80\x80", QString::fromUtf8("\xf4\x90\x80\x80")},
        TextCase{"FiveByteLead", "\xf8\x88\x80\x80\x80", QString::fromUtf8("\xf8\x88\x80\x80\x80")},
        TextCase{"ByteFF", "x\xffy", QString::fromUtf8("x\xffy")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredTextTest, NullViewGivesANullString) {
    EXPECT_TRUE(textOf(std::string_view()).isNull());
    EXPECT_FALSE(textOf(std::string_view("", 0)).isNull());
}

// Random byte strings, mostly near-valid UTF-8: pieces of valid sequences
// (in the second half mostly ASCII, so that long ASCII runs meet the rest),
// cut and changed at random.
TEST(StoredTextTest, RandomBytesDecodeAsQtDoes) {
    std::mt19937 gen(20261214);
    const std::string pieces[] = {"a",
                                  "Z",
                                  "0",
                                  " ",
                                  "é",
                                  "客",
                                  "户",
                                  "\xe3\x80\x80",
                                  "😀",
                                  "\xef\xbb\xbf",
                                  "\xed\x9f\xbf",
                                  "\xee\x80\x80",
                                  "\xf4\x8f\xbf\xbf"};
    const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789-.@ ";
    // One string decoded into again and again, as a walk refills its values;
    // a copy of what it held before must not change.
    QString reused;
    QString before;
    for (int round = 0; round < 40000; ++round) {
        const bool mostlyAscii = round >= 20000;
        std::string bytes;
        const int length = int(gen() % (mostlyAscii ? 101 : 41));
        while (int(bytes.size()) < length) {
            if (mostlyAscii && gen() % 4 != 0)
                bytes += ascii[gen() % ascii.size()];
            else
                bytes += pieces[gen() % std::size(pieces)];
        }
        bytes.resize(std::size_t(length));
        // Now and then a byte changed to any value.
        if (!bytes.empty() && gen() % 3 == 0) bytes[gen() % bytes.size()] = char(gen() % 256);
        expectAsQt(bytes);
        const QString expected = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        const QString kept = reused;  // shares reused's memory
        store::sql::textInto(bytes, reused);
        EXPECT_EQ(reused, expected) << hex(bytes);
        EXPECT_EQ(kept, before) << hex(bytes);
        before = expected;
        if (HasFailure()) return;
    }
}

}  // namespace

// Text bound to a statement is stored as the UTF-8 QString::toUtf8 gives,
// lone surrogates included, however often a binding is used again with
// shorter or longer text.
class BoundTextTest : public ::testing::Test {
protected:
    // What two bindings hold once bound with first and second.
    std::pair<std::string, std::string> roundTrip(const QString& first, const QString& second) {
        select.bindText(1, first);
        select.bindText(2, second);
        EXPECT_TRUE(select.step());
        std::pair<std::string, std::string> out{std::string(select.columnRaw(0)),
                                                std::string(select.columnRaw(1))};
        select.reset();
        return out;
    }
    void expectAsQt(const QString& a, const QString& b) {
        const auto [gotA, gotB] = roundTrip(a, b);
        EXPECT_EQ(gotA, a.toUtf8().toStdString()) << hex(gotA);
        EXPECT_EQ(gotB, b.toUtf8().toStdString()) << hex(gotB);
    }

    QTemporaryDir dir;
    store::sql::Database db{dir.filePath(QStringLiteral("t.db")), store::sql::Database::Mode::Create};
    store::sql::Statement select = db.prepare(QStringLiteral("SELECT ?1, ?2"));
};

TEST_F(BoundTextTest, StoredAsQtEncodes) {
    const QString cases[] = {
        QString(),
        QStringLiteral("010-60001234"),
        QStringLiteral("北京市海淀区中关村大街１号"),
        QStringLiteral("Größe café"),
        QString::fromUcs4(U"\U0001F600\U00020000x"),
        QStringView(u"a\0b", 3).toString(),
        QString(QChar(0xD800)),                                  // a lone high surrogate at the end
        QString(QChar(0xDC00)) + QStringLiteral("z"),            // a lone low surrogate
        QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00),  // high, then a whole pair
        QStringLiteral("客") + QChar(0xD800) + QStringLiteral("户"),
        QString(QChar(0xFFFF)) + QChar(0x07FF) + QChar(0x0800) + QChar(0x0080) + QChar(0x007F),
    };
    for (const QString& a : cases)
        for (const QString& b : cases) expectAsQt(a, b);
}

TEST_F(BoundTextTest, RandomTextsStoredAsQtEncodes) {
    std::mt19937 random(26);
    std::uniform_int_distribution<int> length(0, 40);
    // Mostly characters of every width, now and then a surrogate half.
    std::uniform_int_distribution<int> unit(0, 0xFFFF);
    const auto text = [&] {
        QString t;
        for (int n = length(random); n > 0; --n) t += QChar(char16_t(unit(random)));
        return t;
    };
    for (int i = 0; i < 2000; ++i) expectAsQt(text(), text());
}
