// The customer's photo: adding, clearing, storing, showing, and the photo
// frame window.
#include "customers/color_picker.h"
#include "customers/photo_frame_window.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "tests/customers/form_harness.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

using customers::PhotoStyle;
namespace f = store::customer;

QByteArray encoded(const char* format) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 1 x 1 GIF (Qt reads GIF but does not write it).
QByteArray gifBytes() {
    static const unsigned char gif[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80,
                                        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                        0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

struct PhotoTest : ::testing::Test, testsupport::FormHarness {
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs dialogs;

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = run.runDir() + QLatin1Char('/') + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    void seed() {
        addRegion(QStringLiteral("华北"), 1);
        addCustomer(QStringLiteral("甲公司"), QStringLiteral("华北"), {}, encoded("PNG"));
        addCustomer(QStringLiteral("乙公司"), QStringLiteral("华北"), {}, encoded("BMP"));
    }
};

TEST_F(PhotoTest, AddReadsTheFileUnchanged) {
    start();
    click("按钮1");
    const QByteArray jpeg = encoded("JPEG");
    dialogs.choose(writeFile(QStringLiteral("相片.jpg"), jpeg));
    click("超级按钮1");
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, QStringLiteral("请选择相片"));
    EXPECT_EQ(dialogs.dialogs()[0].filter, QStringLiteral("图片文件(*.bmp;*.jpg;*.jpeg;*.png;*.gif)"));
    EXPECT_FALSE(dialogs.dialogs()[0].save);
    EXPECT_EQ(page->photoBox()->photo(), jpeg);
    EXPECT_TRUE(page->photoBox()->showsPicture());
    fill(QStringLiteral("甲公司"), QStringLiteral("华北"));
    click("按钮2");
    EXPECT_EQ(field(store::kCustomerFile, 1, f::Photo).toByteArray(), jpeg);
}

TEST_F(PhotoTest, CancelLeavesPhotoAsItWas) {
    start();
    click("按钮1");
    const QByteArray bmp = encoded("BMP");
    page->photoBox()->setPhoto(bmp);
    dialogs.cancel();
    click("超级按钮1");
    EXPECT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(page->photoBox()->photo(), bmp);
}

TEST_F(PhotoTest, ClearThenSaveStoresEmptyBytes) {
    seed();
    start();
    click("按钮1");
    showRecord(1);
    ASSERT_FALSE(page->photoBox()->photo().isEmpty());
    click("超级按钮2");
    EXPECT_TRUE(page->photoBox()->photo().isEmpty());
    EXPECT_FALSE(page->photoBox()->showsPicture());
    click("按钮2");
    ASSERT_EQ(customerCount(), 3);
    EXPECT_TRUE(field(store::kCustomerFile, 3, f::Photo).toByteArray().isEmpty());
    // And modify stores the cleared photo over the stored one.
    showRecord(2);
    click("超级按钮2");
    click("按钮5");
    EXPECT_TRUE(field(store::kCustomerFile, 2, f::Photo).toByteArray().isEmpty());
}

TEST_F(PhotoTest, BytesThatAreNoPictureAreStoredAndShowNothing) {
    start();
    click("按钮1");
    const QByteArray text("This is a letter, not a picture.\r\n\x00\xff", 36);
    dialogs.choose(writeFile(QStringLiteral("letter.bmp"), text));
    click("超级按钮1");
    EXPECT_EQ(page->photoBox()->photo(), text);
    EXPECT_FALSE(page->photoBox()->showsPicture());
    EXPECT_TRUE(page->photoBox()->pictureRect().isNull());
    fill(QStringLiteral("甲公司"), QStringLiteral("华北"));
    click("按钮2");
    EXPECT_EQ(field(store::kCustomerFile, 1, f::Photo).toByteArray(), text);
}

TEST_F(PhotoTest, ShowsCommonPictureFormats) {
    start();
    struct Case {
        const char* format;
        QByteArray bytes;
        QSize size;
    };
    const Case cases[] = {{"BMP", encoded("BMP"), {8, 6}},
                          {"JPEG", encoded("JPEG"), {8, 6}},
                          {"PNG", encoded("PNG"), {8, 6}},
                          {"GIF", gifBytes(), {1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        page->photoBox()->setPhoto(c.bytes);
        EXPECT_TRUE(page->photoBox()->showsPicture());
        EXPECT_EQ(page->photoBox()->image().size(), c.size);
        page->photoBox()->grab();  // paints without trouble
    }
}

TEST_F(PhotoTest, ShownCustomerBringsItsPhoto) {
    seed();
    start();
    showRecord(2);
    EXPECT_EQ(page->photoBox()->photo(), encoded("BMP"));
    EXPECT_TRUE(page->photoBox()->showsPicture());
}

TEST_F(PhotoTest, FormPageBoxStartsFramedSilverCentred) {
    start();
    const PhotoStyle style = page->photoBox()->photoStyle();
    EXPECT_EQ(style.border, PhotoStyle::Frame);
    EXPECT_EQ(style.mode, PhotoStyle::Centred);
    EXPECT_EQ(customers::bgrValue(style.background), 0xC0C0C0u);
    EXPECT_EQ(PhotoStyle::addRecordWindow().mode, PhotoStyle::Scaled);
    EXPECT_EQ(customers::bgrValue(customers::fromBgrValue(0x123456)), 0x123456u);
    EXPECT_EQ(customers::fromBgrValue(0x0000FF), QColor(Qt::red));
}

TEST_F(PhotoTest, PlacementFollowsDisplayMode) {
    start();
    customers::PhotoBox* box = page->photoBox();
    box->setPhoto(encoded("PNG"));
    const QRect area = box->contentsRect();
    PhotoStyle style = box->photoStyle();
    style.mode = PhotoStyle::TopLeft;
    box->applyPhotoStyle(style);
    EXPECT_EQ(box->pictureRect(), QRect(area.topLeft(), QSize(8, 6)));
    style.mode = PhotoStyle::Scaled;
    box->applyPhotoStyle(style);
    EXPECT_EQ(box->pictureRect(), area);
    style.mode = PhotoStyle::Centred;
    box->applyPhotoStyle(style);
    EXPECT_EQ(box->pictureRect().center(), area.center());
    EXPECT_EQ(box->pictureRect().size(), QSize(8, 6));
}

TEST_F(PhotoTest, RightClickPopsUpMenuThatOpensFrameWindow) {
    start();
    click("按钮1");
    QMenu* menu = page->photoMenu();
    EXPECT_EQ(menu->title(), QStringLiteral("弹出菜单"));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("相片属性"));
    // Through the window, as the system delivers it, so the right button
    // raises the context menu request.
    const QPoint at = page->photoBox()->mapTo(page->window(), QPoint(20, 20));
    QTest::mouseClick(page->window()->windowHandle(), Qt::RightButton, {}, at);
    ASSERT_TRUE(menu->isVisible());
    menu->actions()[0]->trigger();
    menu->hide();
    customers::PhotoFrameWindow* window = page->photoFrameWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("相片框属性窗口"));
    EXPECT_EQ(window->size(), QSize(380, 256));
    for (QRadioButton* radio : window->findChildren<QRadioButton*>())
        EXPECT_FALSE(radio->isChecked()) << radio->text().toStdString();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮2")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->photoFrameWindow(), nullptr);
}

struct FrameCase {
    const char* border;  // radio objectName, or nullptr
    const char* mode;
    int borderValue;
    int modeValue;
};

TEST_F(PhotoTest, FrameWindowAppliesCheckedChoicesAtOnce) {
    const FrameCase cases[] = {
        {"单选框1", nullptr, PhotoStyle::NoBorder, PhotoStyle::Centred},
        {"单选框2", "单选框6", PhotoStyle::Raised, PhotoStyle::Scaled},
        {"单选框3", "单选框7", PhotoStyle::Sunken, PhotoStyle::TopLeft},
        {"单选框4", "单选框8", PhotoStyle::SingleLine, PhotoStyle::Centred},
        {nullptr, "单选框6", PhotoStyle::Frame, PhotoStyle::Scaled},
        {"单选框5", nullptr, PhotoStyle::Frame, PhotoStyle::Centred},
        {nullptr, nullptr, PhotoStyle::Frame, PhotoStyle::Centred},
    };
    start();
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(std::string(c.border ? c.border : "-") + "/" + (c.mode ? c.mode : "-"));
        page->photoBox()->applyPhotoStyle(PhotoStyle::formPage());
        customers::PhotoFrameWindow window(*page->photoBox());
        window.show();
        for (const char* radio : {c.border, c.mode})
            if (radio)
                QTest::mouseClick(window.findChild<QRadioButton*>(QString::fromUtf8(radio)), Qt::LeftButton);
        EXPECT_EQ(page->photoBox()->photoStyle(), PhotoStyle::formPage());  // nothing before 确定
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
        EXPECT_EQ(page->photoBox()->photoStyle().border, c.borderValue);
        EXPECT_EQ(page->photoBox()->photoStyle().mode, c.modeValue);
        EXPECT_TRUE(window.isVisible());  // 确定 leaves the window open
    }
}

TEST_F(PhotoTest, ColourAppliesWhenPickedAndStyleLastsAcrossCustomers) {
    seed();
    start();
    showRecord(1);
    page->openPhotoFrameWindow();
    customers::PhotoFrameWindow* window = page->photoFrameWindow();
    ASSERT_NE(window, nullptr);
    auto* picker = window->findChild<customers::ColorPicker*>(QStringLiteral("颜色选择器1"));
    ASSERT_NE(picker, nullptr);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);  // silver -> grey, reported at once
    EXPECT_EQ(page->photoBox()->photoStyle().background, QColor(0x80, 0x80, 0x80));
    QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("单选框3")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("单选框7")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮2")), Qt::LeftButton);
    const PhotoStyle applied = page->photoBox()->photoStyle();
    EXPECT_EQ(applied.border, PhotoStyle::Sunken);
    EXPECT_EQ(applied.mode, PhotoStyle::TopLeft);

    click("按钮4");
    EXPECT_EQ(nameBox()->text(), QStringLiteral("乙公司"));
    EXPECT_EQ(page->photoBox()->photoStyle(), applied);
    click("按钮1");
    EXPECT_EQ(page->photoBox()->photoStyle(), applied);
}

}  // namespace
