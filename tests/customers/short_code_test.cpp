// The short code that follows the name box, character by character.
#include "tests/customers/form_harness.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    const char* code;
};

TEST(ShortCode, FollowsTheNameBox) {
    const Case cases[] = {
        // Chinese only: one letter per character.
        {"北京", "bj"},
        {"北京国际商贸", "bjgjsm"},
        {"上海浦东", "shpd"},
        // zh, ch, sh give one letter.
        {"中华", "zh"},
        {"长城", "cc"},
        {"山水", "ss"},
        // A character whose reading has no initial adds nothing.
        {"安徽", "h"},
        {"欧洲", "z"},
        {"鄂尔多斯", "ds"},
        // Letters, digits and blanks add nothing and shift nothing.
        {"3M中国", "zg"},
        {"中国3M", "zg"},
        {"A北B京C", "bj"},
        {"北 京", "bj"},
        {"IBM", ""},
        {"", ""},
        {"１２３", ""},
        // Several readings: the one in its word, else the most common one.
        {"重庆", "cq"},
        {"银行", "yh"},
        {"重庆银行", "cqyh"},
        {"长沙乐器厂", "csyqc"},
        {"行", "x"},
    };
    testsupport::FormHarness h;
    h.start(1);
    h.click("按钮1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.nameBox()->clear();
        testsupport::typeText(h.nameBox(), QString::fromUtf8(c.name));
        EXPECT_EQ(h.codeBox()->text(), QString::fromUtf8(c.code));
        // A handler writing the name recomputes it just the same.
        h.nameBox()->setText(QString::fromUtf8(c.name) + QStringLiteral("x"));
        h.nameBox()->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(h.codeBox()->text(), QString::fromUtf8(c.code));
    }
}

TEST(ShortCode, RecomputedAtEveryKeystroke) {
    testsupport::FormHarness h;
    h.start(1);
    h.click("按钮1");
    const QString name = QStringLiteral("北京3M公司");
    const char* const after[] = {"b", "bj", "bj", "bj", "bjg", "bjgs"};
    for (int i = 0; i < name.size(); ++i) {
        testsupport::typeText(h.nameBox(), name.mid(i, 1));
        EXPECT_EQ(h.codeBox()->text(), QString::fromUtf8(after[i])) << i;
    }
    QTest::keyClick(h.nameBox(), Qt::Key_Backspace);
    EXPECT_EQ(h.codeBox()->text(), QStringLiteral("bjg"));
}

}  // namespace
