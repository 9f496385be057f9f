// Handlers connected through app::guarded(): a store failure ends the action
// with one message box and never reaches Qt's event delivery.
#include "program/guarded.h"

#include "platform/ui/message_box.h"
#include "tests/support/run_dir.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct GuardedTest : ::testing::Test {
    testsupport::TempRunDir run;
    app::Program program{run.runDir(), run.registryFile()};
    platform::ScriptedMessageBoxes boxes;
    QWidget window;
};

TEST_F(GuardedTest, AStoreFailureBecomesOneMessageAndEndsTheAction) {
    QPushButton button(&window);
    int before = 0, after = 0;
    QObject::connect(&button, &QPushButton::clicked, &window, app::guarded(program, &window, [&] {
        ++before;
        throw store::StoreError("disk full");
        ++after;
    }));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, app::storeFailureText());
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Stop);
}

TEST_F(GuardedTest, SignalArgumentsReachAnActionThatTakesThem) {
    QListWidget list(&window);
    list.addItems({QStringLiteral("a"), QStringLiteral("b")});
    int row = -1, calls = 0;
    QObject::connect(&list, &QListWidget::currentRowChanged, &window,
                     app::guarded(program, &window, [&](int r) { row = r; }));
    QObject::connect(&list, &QListWidget::currentRowChanged, &window,
                     app::guarded(program, &window, [&] { ++calls; }));
    list.setCurrentRow(1);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(GuardedTest, AnUnopenableTableIsToldWithItsOwnMessageOnceDuringStartUp) {
    {
        QFile f(run.data(QStringLiteral("khb.edb")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a record file");
    }
    const auto useCustomers = [&] { program.table("khb.edb").count(); };
    EXPECT_FALSE(app::runGuarded(program, &window, useCustomers));
    EXPECT_FALSE(app::runGuarded(program, &window, useCustomers));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(run.data(QStringLiteral("khb.edb"))));
    program.finishStartUp();
    EXPECT_FALSE(app::runGuarded(program, &window, useCustomers));
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_TRUE(app::runGuarded(program, &window, [] {}));
    EXPECT_EQ(boxes.boxes().size(), 2u);
}

}  // namespace
