#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

using platform::messageBox;
using platform::ScriptedMessageBoxes;

TEST(MessageBox, SeamRecordsBoxesAndPlaysAnswers) {
    ScriptedMessageBoxes script;
    script.answer(1);
    EXPECT_EQ(messageBox(QString::fromUtf8("你确认要删除吗？"), 65, QString::fromUtf8("提示")), 1);
    EXPECT_EQ(messageBox(QString::fromUtf8("此程序正在运行。"), 48), 0);  // empty script: first button
    ASSERT_EQ(script.boxes().size(), 2u);
    EXPECT_EQ(script.boxes()[0].text, QString::fromUtf8("你确认要删除吗？"));
    EXPECT_EQ(script.boxes()[0].flags, 65);
    EXPECT_EQ(script.boxes()[0].title, QString::fromUtf8("提示"));
    EXPECT_EQ(script.boxes()[1].flags, 48);
    EXPECT_TRUE(script.boxes()[1].title.isEmpty());
}

TEST(MessageBox, InnerScriptTakesOverAndHandsBack) {
    ScriptedMessageBoxes outer;
    {
        ScriptedMessageBoxes inner;
        messageBox("a");
        EXPECT_EQ(inner.boxes().size(), 1u);
    }
    messageBox("b");
    ASSERT_EQ(outer.boxes().size(), 1u);
    EXPECT_EQ(outer.boxes()[0].text, QStringLiteral("b"));
}

TEST(MessageBox, HookSeesTheBoxWhenAsked) {
    ScriptedMessageBoxes script;
    int seen = 0;
    script.onBox([&](const platform::MessageBoxRecord& r) { seen = r.flags; });
    messageBox("x", 52, "t");
    EXPECT_EQ(seen, 52);
}
