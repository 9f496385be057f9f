#include "app/application.h"
#include "platform/message_box.h"
#include "store/record_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

TEST(ApplicationTest, StoreFailureInAHandlerIsReportedNotFatal) {
    platform::ScriptedMessageBoxes boxes;
    EXPECT_TRUE(app::deliverReportingStoreErrors([] { return true; }));
    EXPECT_TRUE(boxes.boxes().empty());

    EXPECT_FALSE(app::deliverReportingStoreErrors([]() -> bool { throw store::StoreError("disk full"); }));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, app::storeFailureText());
    EXPECT_EQ(boxes.boxes()[0].flags, platform::box::Stop);
}

TEST(ApplicationTest, OtherExceptionsAreNotSwallowed) {
    platform::ScriptedMessageBoxes boxes;
    EXPECT_THROW(app::deliverReportingStoreErrors([]() -> bool { throw std::logic_error("bug"); }),
                 std::logic_error);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(ApplicationTest, AFileDamagedWhileOpenRaisesStoreError) {
    // What the guard is for: a record file that goes bad under an open store.
    QTemporaryDir dir;
    const QString path = dir.filePath("t.edb");
    store::RecordStore db;
    db.open(path, {{QStringLiteral("a"), store::FieldType::Text}});
    db.append({QStringLiteral("x")});
    db.close(path);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'z'));
    }
    platform::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(app::deliverReportingStoreErrors([&] {
        db.open(path);
        return true;
    }));
    EXPECT_EQ(boxes.boxes().size(), 1u);
}
