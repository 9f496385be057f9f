#include "platform/ui/message_box.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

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

// The real box, not the seam: dismissing it never answers with the first button.
TEST(MessageBox, EscapeAndTheCloseBoxGiveTheLastButton) {
    struct Case {
        int flags;
        int buttons;
    };
    for (const Case& c : {Case{65, 2}, Case{49, 2}, Case{52, 2}, Case{0, 1}, Case{16, 1}}) {
        for (const bool escape : {true, false}) {
            platform::MessageBoxDialog dialog(QStringLiteral("你确认要删除信息吗？"), c.flags, QString(),
                                              nullptr);
            QTimer::singleShot(0, &dialog.box(), [&] {
                if (escape)
                    QTest::keyClick(&dialog.box(), Qt::Key_Escape);
                else
                    dialog.box().close();
            });
            // A box still open after a while would hang the test: close it hard.
            QTimer::singleShot(5000, &dialog.box(), [&] { dialog.box().done(0); });
            EXPECT_EQ(dialog.exec(), c.buttons - 1) << c.flags << (escape ? " escape" : " close box");
        }
    }
}

TEST(MessageBox, TheFirstButtonAnswersZero) {
    platform::MessageBoxDialog dialog(QStringLiteral("你确认要修改吗？"), 65, QStringLiteral("询问"),
                                      nullptr);
    const auto buttons = dialog.box().buttons();
    ASSERT_EQ(buttons.size(), 2);
    QTimer::singleShot(0, &dialog.box(), [&] {
        for (QAbstractButton* b : dialog.box().buttons())
            if (b->text() == QStringLiteral("确定")) b->click();
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(dialog.box().windowTitle(), QStringLiteral("询问"));
}

TEST(MessageBox, AnswersByName) {
    using platform::Answer;
    struct Case {
        int flags;
        int button;
        Answer named;
    };
    for (const Case& c :
         {Case{platform::box::InformationOkCancel, 0, Answer::Ok},
          Case{platform::box::InformationOkCancel, 1, Answer::Cancel},
          Case{platform::box::ExclamationOkCancel, 1, Answer::Cancel},
          Case{platform::box::ExclamationYesNo, 0, Answer::Yes},
          Case{platform::box::ExclamationYesNo, 1, Answer::No}, Case{platform::box::Stop, 0, Answer::Ok}}) {
        ScriptedMessageBoxes script;
        script.answer(c.button);
        EXPECT_EQ(platform::ask(QStringLiteral("你确认要修改吗？"), c.flags, QStringLiteral("询问")), c.named)
            << c.flags << " " << c.button;
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].flags, c.flags);
    }
}
