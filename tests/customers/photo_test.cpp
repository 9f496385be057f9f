// The customer's photo: adding, clearing, storing, showing, and the photo
// frame window.
#include "customers/color_picker.h"
#include "customers/photo_frame_window.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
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
    static const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
        0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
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
    click("continueButton");
    const QByteArray jpeg = encoded("JPEG");
    dialogs.choose(writeFile(QStringLiteral("相片.jpg"), jpeg));
    click("addPhotoButton");
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, QStringLiteral("请选择相片"));
    EXPECT_EQ(dialogs.dialogs()[0].filter, QStringLiteral("图片文件(*.bmp;*.jpg)"));
    EXPECT_FALSE(dialogs.dialogs()[0].save);
    EXPECT_EQ(page->photoBox()->photo(), jpeg);
    EXPECT_TRUE(page->photoBox()->showsPicture());
    fill(QStringLiteral("甲公司"), QStringLiteral("华北"));
    click("saveButton");
    EXPECT_EQ(field(store::kCustomerFile, 1, f::Photo).toByteArray(), jpeg);
}

TEST_F(PhotoTest, CancelLeavesPhotoAsItWas) {
    start();
    click("continueButton");
    const QByteArray bmp = encoded("BMP");
    page->photoBox()->setPhoto(bmp);
    dialogs.cancel();
    click("addPhotoButton");
    EXPECT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(page->photoBox()->photo(), bmp);
}

TEST_F(PhotoTest, ClearThenSaveStoresEmptyBytes) {
    seed();
    start();
    click("continueButton");
    showRecord(1);
    ASSERT_FALSE(page->photoBox()->photo().isEmpty());
    click("clearPhotoButton");
    EXPECT_TRUE(page->photoBox()->photo().isEmpty());
    EXPECT_FALSE(page->photoBox()->showsPicture());
    click("saveButton");
    ASSERT_EQ(customerCount(), 3);
    EXPECT_TRUE(field(store::kCustomerFile, 3, f::Photo).toByteArray().isEmpty());
    // And modify stores the cleared photo over the stored one.
    showRecord(2);
    click("clearPhotoButton");
    click("modifyButton");
    EXPECT_TRUE(field(store::kCustomerFile, 2, f::Photo).toByteArray().isEmpty());
}

TEST_F(PhotoTest, BytesThatAreNoPictureAreStoredAndShowNothing) {
    start();
    click("continueButton");
    const QByteArray text("This is a letter, not a picture.\r\n\x00\xff", 36);
    dialogs.choose(writeFile(QStringLiteral("letter.bmp"), text));
    click("addPhotoButton");
    EXPECT_EQ(page->photoBox()->photo(), text);
    EXPECT_FALSE(page->photoBox()->showsPicture());
    EXPECT_TRUE(page->photoBox()->pictureRect().isNull());
    fill(QStringLiteral("甲公司"), QStringLiteral("华北"));
    click("saveButton");
    EXPECT_EQ(field(store::kCustomerFile, 1, f::Photo).toByteArray(), text);
}

TEST_F(PhotoTest, ShowsCommonPictureFormats) {
    start();
    struct Case { const char* format; QByteArray bytes; QSize size; };
    const Case cases[] = {{"BMP", encoded("BMP"), {8, 6}}, {"JPEG", encoded("JPEG"), {8, 6}},
                          {"PNG", encoded("PNG"), {8, 6}}, {"GIF", gifBytes(), {1, 1}}};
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
    click("continueButton");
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
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("exitButton")), Qt::LeftButton);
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
        {"noBorderRadio", nullptr, PhotoStyle::NoBorder, PhotoStyle::Centred},
        {"raisedRadio", "scaledRadio", PhotoStyle::Raised, PhotoStyle::Scaled},
        {"sunkenRadio", "topLeftRadio", PhotoStyle::Sunken, PhotoStyle::TopLeft},
        {"singleLineRadio", "centredRadio", PhotoStyle::SingleLine, PhotoStyle::Centred},
        {nullptr, "scaledRadio", PhotoStyle::Frame, PhotoStyle::Scaled},
        {"frameRadio", nullptr, PhotoStyle::Frame, PhotoStyle::Centred},
        {nullptr, nullptr, PhotoStyle::Frame, PhotoStyle::Centred},
    };
    start();
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(std::string(c.border ? c.border : "-") + "/" + (c.mode ? c.mode : "-"));
        page->photoBox()->applyPhotoStyle(PhotoStyle::formPage());
        customers::PhotoFrameWindow window(*page->photoBox());
        window.show();
        for (const char* radio : {c.border, c.mode})
            if (radio) QTest::mouseClick(window.findChild<QRadioButton*>(QLatin1String(radio)), Qt::LeftButton);
        EXPECT_EQ(page->photoBox()->photoStyle(), PhotoStyle::formPage());  // nothing before 确定
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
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
    auto* picker = window->findChild<customers::ColorPicker*>(QStringLiteral("colorPicker"));
    ASSERT_NE(picker, nullptr);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);  // silver -> grey, reported at once
    EXPECT_EQ(page->photoBox()->photoStyle().background, QColor(0x80, 0x80, 0x80));
    QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("sunkenRadio")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("topLeftRadio")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("exitButton")), Qt::LeftButton);
    const PhotoStyle applied = page->photoBox()->photoStyle();
    EXPECT_EQ(applied.border, PhotoStyle::Sunken);
    EXPECT_EQ(applied.mode, PhotoStyle::TopLeft);

    click("nextButton");
    EXPECT_EQ(nameBox()->text(), QStringLiteral("乙公司"));
    EXPECT_EQ(page->photoBox()->photoStyle(), applied);
    click("continueButton");
    EXPECT_EQ(page->photoBox()->photoStyle(), applied);
}

}  // namespace
