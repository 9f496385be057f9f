// Every text of a designed window must show whole in the control the window
// was designed with, in the program's font and style.
#include "designed_window.h"
#include "platform/ui/look.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QString rect(int x, int y, int w, int h) {
    return QStringLiteral(
               "<property name=\"geometry\"><rect><x>%1</x><y>%2</y><width>%3</width>"
               "<height>%4</height></rect></property>")
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h);
}

QString stringProperty(const QString& name, const QString& value) {
    return QStringLiteral("<property name=\"%1\"><string>%2</string></property>").arg(name, value);
}

// A widget of the synthetic form: class, name, size, text (as `textProperty`) and more XML inside.
QString widget(const QString& cls, const QString& name, int w, int h, const QString& text,
               const QString& inner = {}, const QString& textProperty = QStringLiteral("text")) {
    return QStringLiteral("<widget class=\"%1\" name=\"%2\">").arg(cls, name) + rect(10, 10, w, h) +
           (text.isNull() ? QString() : stringProperty(textProperty, text)) + inner +
           QStringLiteral("</widget>");
}

QByteArray form(const QString& widgets, const QString& tail = {}) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><class>Form</class>"
                           "<widget class=\"QWidget\" name=\"Form\">") +
            rect(0, 0, 800, 600) + widgets + QStringLiteral("</widget>") + tail + QStringLiteral("</ui>"))
        .toUtf8();
}

std::vector<designed::Misfit> misfitsOf(const QByteArray& ui) {
    QString error;
    designed::Window w = designed::build(ui, &error);
    EXPECT_TRUE(w.root) << error.toStdString();
    if (!w.root) return {};
    return designed::misfits(w, QStringLiteral("form.ui"));
}

const designed::Misfit* find(const std::vector<designed::Misfit>& misfits, const QString& name) {
    for (const auto& m : misfits)
        if (m.objectName == name) return &m;
    return nullptr;
}

QString describeAll(const std::vector<designed::Misfit>& misfits) {
    QStringList lines;
    for (const auto& m : misfits) lines << m.describe();
    return lines.join(QLatin1Char('\n'));
}

QString sourceDir() { return QStringLiteral(DORVANE_SOURCE_DIR); }

}  // namespace

TEST(DesignedText, MnemonicsAreNotDrawn) {
    EXPECT_EQ(designed::withoutMnemonics(QStringLiteral("&V 浏览上一个")), QStringLiteral("V 浏览上一个"));
    EXPECT_EQ(designed::withoutMnemonics(QStringLiteral("A&&B")), QStringLiteral("A&B"));
    EXPECT_EQ(designed::withoutMnemonics(QStringLiteral("&E.确定")), QStringLiteral("E.确定"));
}

TEST(DesignedText, InkWidthFollowsTheAlignment) {
    const QFont font = platform::programFont();
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("客户名称：");
    // Left aligned, the blank right half of the full-width colon may overhang;
    // right aligned it lies inside and the whole advance is needed.
    EXPECT_LE(designed::inkWidth(text, font, Qt::AlignLeft), fm.horizontalAdvance(text));
    EXPECT_GE(designed::inkWidth(text, font, Qt::AlignRight), fm.horizontalAdvance(text) - 1);
    EXPECT_GE(designed::inkWidth(QStringLiteral("客户"), font, Qt::AlignLeft),
              2 * fm.horizontalAdvance(QChar(0x5BA2)) - 2);
    EXPECT_EQ(designed::inkWidth(QStringLiteral("   "), font, Qt::AlignLeft), 0);
}

TEST(DesignedTextFit, TooNarrowButtonIsReported) {
    const auto misfits = misfitsOf(form(widget("QPushButton", "narrow", 40, 24, "&amp;S 保存客户资料") +
                                        widget("QPushButton", "wide", 200, 30, "&amp;S 保存客户资料")));
    ASSERT_EQ(misfits.size(), 1u) << describeAll(misfits).toStdString();
    const designed::Misfit& m = misfits[0];
    EXPECT_EQ(m.window, QStringLiteral("form.ui"));
    EXPECT_EQ(m.objectName, QStringLiteral("narrow"));
    EXPECT_EQ(m.className, QStringLiteral("QPushButton"));
    EXPECT_EQ(m.text, QStringLiteral("&S 保存客户资料"));
    EXPECT_EQ(m.designed, QSize(40, 24));
    const int textWidth =
        designed::inkWidth(QStringLiteral("S 保存客户资料"), platform::programFont(), Qt::AlignHCenter);
    EXPECT_GT(m.needed.width(), textWidth);  // the text and the button's margins
    EXPECT_LT(m.needed.width(), textWidth + 30);
    EXPECT_TRUE(m.describe().contains(QStringLiteral("narrow")));
    EXPECT_TRUE(m.describe().contains(QStringLiteral("&S 保存客户资料")));
}

TEST(DesignedTextFit, ButtonNeedsItsTextNotTheStylesMinimumWidth) {
    // A short text in a narrow button fits although QPushButton::sizeHint asks
    // for 80 pixels in the Fusion style.
    QPushButton probe(QStringLiteral("确定"));
    ASSERT_GT(probe.sizeHint().width(), 50);
    const auto misfits = misfitsOf(form(widget("QPushButton", "ok", 50, 24, "确定") +
                                        widget("QPushButton", "tooSmall", 20, 24, "确定")));
    ASSERT_EQ(misfits.size(), 1u) << describeAll(misfits).toStdString();
    EXPECT_EQ(misfits[0].objectName, QStringLiteral("tooSmall"));
    EXPECT_LE(misfits[0].needed.width(), 50);
}

TEST(DesignedTextFit, ButtonTooLowIsReported) {
    const auto misfits = misfitsOf(form(widget("QPushButton", "low", 100, 8, "保存")));
    ASSERT_EQ(misfits.size(), 1u);
    EXPECT_GT(misfits[0].needed.height(), 8);
    EXPECT_LE(misfits[0].needed.width(), 100);
}

TEST(DesignedTextFit, MnemonicTakesNoRoom) {
    const auto misfits = misfitsOf(form(widget("QPushButton", "with", 10, 24, "&amp;V 浏览") +
                                        widget("QPushButton", "without", 10, 24, "V 浏览")));
    ASSERT_EQ(misfits.size(), 2u);
    EXPECT_EQ(find(misfits, "with")->needed, find(misfits, "without")->needed);
}

TEST(DesignedTextFit, CheckAndRadioButtonsCountTheirIndicator) {
    const QFont font = platform::programFont();
    const int text = designed::inkWidth(QStringLiteral("普通用户"), font, Qt::AlignLeft);
    const int h = 24;
    const auto misfits = misfitsOf(form(widget("QCheckBox", "check", text + 2, h, "普通用户") +
                                        widget("QRadioButton", "radio", text + 2, h, "普通用户") +
                                        widget("QLabel", "label", text + 2, h, "普通用户") +
                                        widget("QCheckBox", "roomyCheck", text + 40, h, "普通用户") +
                                        widget("QRadioButton", "roomyRadio", text + 40, h, "普通用户")));
    EXPECT_EQ(misfits.size(), 2u) << describeAll(misfits).toStdString();
    ASSERT_NE(find(misfits, "check"), nullptr);
    ASSERT_NE(find(misfits, "radio"), nullptr);
    EXPECT_GT(find(misfits, "check")->needed.width(), text + 10);
}

TEST(DesignedTextFit, LabelsWrapWhenTheyMay) {
    const QString text = QStringLiteral("请在此输入客户的详细地址和联系电话");  // 17 ideographs
    const QString wrap = QStringLiteral("<property name=\"wordWrap\"><bool>true</bool></property>");
    const auto misfits = misfitsOf(form(widget("QLabel", "oneLine", 60, 80, text) +
                                        widget("QLabel", "wrapped", 60, 120, text, wrap) +
                                        widget("QLabel", "wrappedTooLow", 60, 20, text, wrap)));
    ASSERT_EQ(misfits.size(), 2u) << describeAll(misfits).toStdString();
    EXPECT_NE(find(misfits, "oneLine"), nullptr);
    ASSERT_NE(find(misfits, "wrappedTooLow"), nullptr);
    EXPECT_LE(find(misfits, "wrappedTooLow")->needed.width(), 60);
    EXPECT_GT(find(misfits, "wrappedTooLow")->needed.height(), 20);
}

TEST(DesignedTextFit, FontsOfTheDesignAreHonoured) {
    const QString big =
        QStringLiteral("<property name=\"font\"><font><pointsize>20</pointsize></font></property>");
    const QString pixels =
        QStringLiteral("<property name=\"font\"><font><pixelsize>30</pixelsize></font></property>");
    const QString label = widget("QLabel", "inherits", 60, 20, "客户名称");
    const auto misfits = misfitsOf(form(widget("QLabel", "plain", 60, 20, "客户名称") +
                                        widget("QLabel", "points", 60, 20, "客户名称", big) +
                                        widget("QLabel", "pixels", 60, 20, "客户名称", pixels) +
                                        widget("QFrame", "panel", 300, 100, QString(), big + label)));
    EXPECT_EQ(misfits.size(), 3u) << describeAll(misfits).toStdString();
    EXPECT_EQ(find(misfits, "plain"), nullptr);
    ASSERT_NE(find(misfits, "points"), nullptr);
    ASSERT_NE(find(misfits, "pixels"), nullptr);
    ASSERT_NE(find(misfits, "inherits"), nullptr);  // the frame's font reaches the label in it
    EXPECT_GE(find(misfits, "pixels")->needed.width(), 4 * 30 - 4);
    EXPECT_GE(find(misfits, "pixels")->needed.height(), 30);
}

TEST(DesignedTextFit, GroupBoxTitleTabsLineEditsAndComboBoxes) {
    const QString tabs = QStringLiteral(
        "<widget class=\"QWidget\" name=\"p1\"><attribute "
        "name=\"title\"><string>新增客户</string></attribute></widget>"
        "<widget class=\"QWidget\" name=\"p2\"><attribute "
        "name=\"title\"><string>图标显示</string></attribute></widget>"
        "<widget class=\"QWidget\" name=\"p3\"><attribute "
        "name=\"title\"><string>浏览查询</string></attribute></widget>");
    const QString item =
        QStringLiteral("<item><property name=\"text\"><string>一级子项目名称</string></property></item>");
    const auto misfits =
        misfitsOf(form(widget("QGroupBox", "narrowGroup", 30, 60, "所属地区显示", {}, "title") +
                       widget("QGroupBox", "group", 200, 60, "所属地区显示", {}, "title") +
                       widget("QTabWidget", "narrowTabs", 120, 100, QString(), tabs) +
                       widget("QTabWidget", "tabs", 600, 100, QString(), tabs) +
                       widget("QLineEdit", "narrowEdit", 40, 24, "一二三四五六") +
                       widget("QLineEdit", "emptyEdit", 10, 24, QString()) +
                       widget("QComboBox", "narrowCombo", 60, 24, QString(), item) +
                       widget("QComboBox", "combo", 200, 24, QString(), item)));
    EXPECT_EQ(misfits.size(), 4u) << describeAll(misfits).toStdString();
    EXPECT_NE(find(misfits, "narrowGroup"), nullptr);
    ASSERT_NE(find(misfits, "narrowTabs"), nullptr);
    EXPECT_EQ(find(misfits, "narrowTabs")->text, QStringLiteral("新增客户 | 图标显示 | 浏览查询"));
    EXPECT_NE(find(misfits, "narrowEdit"), nullptr);
    EXPECT_NE(find(misfits, "narrowCombo"), nullptr);
}

TEST(DesignedTextFit, CustomWidgetsAreCheckedAsTheClassTheyExtend) {
    const QString custom = QStringLiteral(
        "<customwidgets><customwidget><class>app::BigButton</class><extends>QPushButton</extends>"
        "<header>app/big_button.h</header></customwidget></customwidgets>");
    const auto misfits = misfitsOf(form(widget("app::BigButton", "custom", 20, 24, "保存客户资料"), custom));
    ASSERT_EQ(misfits.size(), 1u);
    EXPECT_EQ(misfits[0].className, QStringLiteral("QPushButton"));
}

TEST(DesignedTextFit, MalformedFileIsAnError) {
    QString error;
    const designed::Window w = designed::build("<ui><widget class=\"QWidget\">", &error);
    EXPECT_FALSE(w.root);
    EXPECT_FALSE(error.isEmpty());
}

TEST(DesignedWindows, AreFoundInTheSourceTreeOutsideBuildFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("customers/sub")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("build-release/customers")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("out/app")));
    ASSERT_TRUE(root.mkpath(QStringLiteral(".git")));
    for (const char* f : {"customers/a.ui", "customers/sub/b.ui", "build-release/customers/a.ui",
                          "out/CMakeCache.txt", "out/app/c.ui", ".git/d.ui", "customers/e.txt"}) {
        QFile file(root.filePath(QString::fromLatin1(f)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(designed::uiFiles(dir.path()),
              (QStringList{QStringLiteral("customers/a.ui"), QStringLiteral("customers/sub/b.ui")}));

    const QStringList real = designed::uiFiles(sourceDir());
    for (const char* known :
         {"app/main_window.ui", "app/login/login_window.ui", "calendar/calendar_window.ui",
          "customers/customer_form_page.ui", "regions/region_entry_window.ui"})
        EXPECT_TRUE(real.contains(QString::fromLatin1(known))) << known;
}

TEST(DesignedWindows, EveryDesignedTextFits) {
    const QStringList files = designed::uiFiles(sourceDir());
    ASSERT_FALSE(files.isEmpty());
    std::vector<designed::Misfit> all;
    for (const QString& name : files) {
        QFile file(QDir(sourceDir()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QString error;
        const designed::Window w = designed::build(file.readAll(), &error);
        ASSERT_TRUE(w.root) << name.toStdString() << ": " << error.toStdString();
        EXPECT_FALSE(w.placed.empty()) << name.toStdString();
        for (auto& m : designed::misfits(w, name)) all.push_back(std::move(m));
    }
    EXPECT_TRUE(all.empty()) << "Designed texts that do not fit in "
                             << QApplication::font().family().toStdString() << " "
                             << QApplication::font().pointSize() << "pt:\n"
                             << describeAll(all).toStdString();
}

// The rebuilt window as the user would see it; kept in DORVANE_GRAB_DIR when
// that is set, so it can be looked at.
TEST(DesignedWindows, CustomerFormShowsItsTexts) {
    QFile file(QDir(sourceDir()).filePath(QStringLiteral("customers/customer_form_page.ui")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    designed::Window w = designed::build(file.readAll());
    ASSERT_TRUE(w.root);
    w.root->show();
    const QImage shot = w.root->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(604, 492) * shot.devicePixelRatio());
    const QString grabDir = qEnvironmentVariable("DORVANE_GRAB_DIR");
    if (!grabDir.isEmpty()) shot.save(QDir(grabDir).filePath(QStringLiteral("customer_form_page.png")));

    // The save button's caption leaves dark pixels inside the button.
    QWidget* save = w.root->findChild<QWidget*>(QStringLiteral("按钮2"));
    ASSERT_NE(save, nullptr);
    const QRect r(save->mapTo(w.root.get(), QPoint(0, 0)), save->size());
    int dark = 0;
    for (int y = r.top() + 4; y < r.bottom() - 4; ++y)
        for (int x = r.left() + 4; x < r.right() - 4; ++x)
            if (shot.pixelColor(x, y).lightness() < 128) ++dark;
    EXPECT_GT(dark, 30);
}
