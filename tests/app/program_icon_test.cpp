// One program icon for every window, the tray and the launcher entry.
#include "app/program_icon.h"

#include "app/main_window.h"
#include "platform/core/ini_file.h"
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <set>

namespace {

QImage argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// The drawn pixels of an image.
int opaquePixels(const QImage& image) {
    const QImage pixels = argb(image);
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) count += qAlpha(pixels.pixel(x, y)) == 255;
    return count;
}

TEST(ProgramIcon, IsDrawnAtTheSizesOfTheIconTheme) {
    const QIcon icon = app::programIcon();
    std::set<int> sizes;
    for (const QSize& size : icon.availableSizes()) {
        EXPECT_EQ(size.width(), size.height());
        sizes.insert(size.width());
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 64, 128, 256}));
    for (int size : sizes) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        // A picture, not an empty square: at least a third of it is drawn.
        EXPECT_GT(opaquePixels(image), size * size / 3) << size;
    }
}

TEST(ProgramIcon, TheTrayPictureIsItsSixteenPixelForm) {
    const QImage tray(QStringLiteral(":/pictures/tray.png"));
    ASSERT_EQ(tray.size(), QSize(16, 16));
    EXPECT_EQ(argb(tray), argb(QImage(QStringLiteral(":/pictures/program_16.png"))));
    // Sixteen colours at most, as a tray icon is.
    const QImage pixels = argb(tray);
    std::set<QRgb> colours;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) colours.insert(pixels.pixel(x, y));
    EXPECT_LE(colours.size(), 16u);
}

class ProgramIconOfWindows : public apptest::AppTest {
protected:
    ~ProgramIconOfWindows() override {
        QApplication::setWindowIcon(QIcon());
        QGuiApplication::setDesktopFileName(QString());
        app::MainWindow::setTrayAvailability({});
    }
};

TEST_F(ProgramIconOfWindows, EveryWindowAndTheTrayShowIt) {
    app::applyProgramIcon();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("dorvane"));
    const QImage expected = argb(app::programIcon().pixmap(QSize(48, 48)).toImage());
    EXPECT_EQ(argb(QApplication::windowIcon().pixmap(QSize(48, 48)).toImage()), expected);

    QWidget anyWindow;
    EXPECT_EQ(argb(anyWindow.windowIcon().pixmap(QSize(48, 48)).toImage()), expected);

    platform::IniFile ini(program->settingsFile());
    for (const char* key : {"gsmc", "gsdz", "gsdh1", "lxr"}) ini.write("jbxx", key, QStringLiteral("有"));
    program->currentOperator = QStringLiteral("alice");
    program->setOperatorLevel(app::OperatorLevel::Advanced);
    app::MainWindow::setTrayAvailability([] { return true; });
    app::MainWindow main(*program);
    main.show();
    EXPECT_EQ(argb(main.windowIcon().pixmap(QSize(48, 48)).toImage()), expected);
    main.hideToTray();
    ASSERT_TRUE(main.trayIcon());
    EXPECT_EQ(argb(main.trayIcon()->icon().pixmap(QSize(16, 16)).toImage()),
              argb(app::programIcon().pixmap(QSize(16, 16)).toImage()));
}

}  // namespace
