#include "platform/core/encoding.h"

#include <gtest/gtest.h>

using platform::fromGbk;
using platform::toGbk;

TEST(Encoding, KnownGbkBytes) {
    struct Case {
        const char* utf8;
        QByteArray gbk;
    };
    const Case cases[] = {
        {"", QByteArray()},
        {"abc 123", QByteArray("abc 123")},
        {"北京", QByteArray("\xB1\xB1\xBE\xA9")},
        {"中文Mixed", QByteArray("\xD6\xD0\xCE\xC4Mixed")},
        {"？", QByteArray("\xA3\xBF")},  // full-width question mark
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(toGbk(text), c.gbk) << c.utf8;
        EXPECT_EQ(fromGbk(c.gbk), text) << c.utf8;
    }
}

TEST(Encoding, EuroSignReadsInBothForms) {
    // Written as GB18030 gives it; the single byte 0x80 of older GBK files reads back too.
    EXPECT_EQ(toGbk(QString::fromUtf8("€")), QByteArray("\xA2\xE3"));
    EXPECT_EQ(fromGbk(QByteArray("\xA2\xE3")), QString::fromUtf8("€"));
    EXPECT_EQ(fromGbk(QByteArray("1\x80"
                                 "2")),
              QString::fromUtf8("1€2"));
}

TEST(Encoding, CharacterGbkLacksSurvivesRoundTrip) {
    // U+4DB5 and U+20000 are not in GBK; GB18030 keeps them as four-byte sequences.
    for (const QString& text : {QString::fromUtf8("前\u4DB5后"), QString::fromUcs4(U"名\U00020000字")}) {
        EXPECT_FALSE(platform::fitsGbk(text));
        const QByteArray bytes = toGbk(text);
        EXPECT_EQ(fromGbk(bytes), text);
    }
    EXPECT_TRUE(platform::fitsGbk(QString::fromUtf8("北京市海淀区")));
}

TEST(Encoding, InvalidBytesDecodeToReplacementAndGoOn) {
    const QString s =
        fromGbk(QByteArray("A\xFF"
                           "B"));
    EXPECT_TRUE(s.startsWith(QLatin1Char('A')));
    EXPECT_TRUE(s.endsWith(QLatin1Char('B')));
    EXPECT_TRUE(s.contains(QChar(0xFFFD)));
}

TEST(Encoding, LongTextCrossesConversionBuffer) {
    QString text;
    for (int i = 0; i < 5000; ++i) text += QString::fromUtf8("客户档案");
    const QByteArray bytes = toGbk(text);
    EXPECT_EQ(bytes.size(), 5000 * 8);
    EXPECT_EQ(fromGbk(bytes), text);
}
