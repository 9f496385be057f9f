#include "platform/core/text.h"

#include <gtest/gtest.h>

TEST(Blanks, HalfAndFullWidthSpacesOnlyAreTrimmed) {
    struct Case {
        const char16_t* text;
        const char16_t* trimmed;
    };
    const Case cases[] = {
        {u"  华 北　 ", u"华 北"}, {u"\t华北", u"\t华北"}, {u"华北\n", u"华北\n"}, {u"   ", u""}, {u"", u""},
        {u"　张三　", u"张三"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::trimBlanks(QString::fromUtf16(c.text)), QString::fromUtf16(c.trimmed))
            << QString::fromUtf16(c.text).toStdString();
    EXPECT_TRUE(platform::isBlank(u'\u3000'));
    EXPECT_FALSE(platform::isBlank(u'\t'));
}
