#include "platform/ui/look.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Qt's untranslated texts are English words; a translated one has none
// (a mnemonic letter such as "(&N)" or a sign such as "..." is no word).
bool hasEnglishWord(const QString& text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QString shown = text;
    shown.remove(QLatin1Char('&'));
    return shown.contains(word);
}

bool hasChinese(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

// Every text the user reads in the dialog.
QStringList visibleTexts(const QWidget& w) {
    QStringList texts{w.windowTitle()};
    for (const QLabel* l : w.findChildren<QLabel*>()) texts << l->text();
    for (const QAbstractButton* b : w.findChildren<QAbstractButton*>()) texts << b->text();
    for (const QGroupBox* g : w.findChildren<QGroupBox*>()) texts << g->title();
    for (const QAction* a : w.findChildren<QAction*>()) texts << a->text();
    texts.removeAll(QString());
    return texts;
}

QStringList englishTexts(const QWidget& w) {
    QStringList out;
    for (const QString& t : visibleTexts(w))
        if (hasEnglishWord(t)) out << t;
    return out;
}

}  // namespace

TEST(ProgramLook, NamesTheProgram) {
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Dorvane"));
}

TEST(ProgramLook, UsesTheFirstInstalledChineseFaceAtNinePoints) {
    const QStringList families = platform::programFontFamilies();
    ASSERT_FALSE(families.isEmpty());
    // The windows are designed for the first face: scripts/setup.sh installs it.
    EXPECT_TRUE(QFontDatabase::hasFamily(families.front())) << families.front().toStdString();
    QString expected;
    for (const QString& f : families)
        if (QFontDatabase::hasFamily(f)) {
            expected = f;
            break;
        }
    const QFont font = QApplication::font();
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(QFontInfo(font).family(), expected);
    QLabel label;
    EXPECT_EQ(QFontInfo(label.font()).family(), expected);
    EXPECT_EQ(label.font().pointSize(), 9);
    EXPECT_TRUE(QFontDatabase::writingSystems(expected).contains(QFontDatabase::SimplifiedChinese));
}

TEST(ProgramLook, LocaleIsChinese) {
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().territory(), QLocale::China);
}

TEST(ProgramLook, AppliedTwiceInstallsOneTranslation) {
    platform::applyProgramLook(*qApp);
    int ours = 0;
    for (const QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly))
        if (t->objectName().startsWith(QStringLiteral("dorvane-translation-"))) ++ours;
    EXPECT_EQ(ours, 1);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
}

TEST(ProgramLook, QtFileDialogSpeaksChinese) {
    QFileDialog dialog(nullptr, QStringLiteral("选择相片"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList texts = visibleTexts(dialog);
    EXPECT_TRUE(englishTexts(dialog).isEmpty()) << englishTexts(dialog).join(QLatin1Char(',')).toStdString();
    for (const char* english : {"Look in:", "File name:", "Files of type:", "Cancel", "&Open"})
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;
    EXPECT_TRUE(texts.contains(QStringLiteral("取消")));
    int chineseLabels = 0;
    for (const QLabel* l : dialog.findChildren<QLabel*>()) chineseLabels += hasChinese(l->text());
    EXPECT_GE(chineseLabels, 3);  // look in, file name, file type
}

TEST(ProgramLook, QtPrintPreviewSpeaksChinese) {
    QPrinter printer;
    QPrintPreviewDialog preview(&printer);
    EXPECT_TRUE(hasChinese(preview.windowTitle())) << preview.windowTitle().toStdString();
    EXPECT_TRUE(englishTexts(preview).isEmpty())
        << englishTexts(preview).join(QLatin1Char(',')).toStdString();
    QStringList actions;
    for (const QAction* a : preview.findChildren<QAction*>()) actions << a->text();
    EXPECT_TRUE(actions.contains(QStringLiteral("打印")));
    EXPECT_TRUE(actions.contains(QStringLiteral("下一页")));
}

TEST(ProgramLook, QtPrintDialogSpeaksChinese) {
    QPrinter printer;
    QPrintDialog dialog(&printer);
    EXPECT_TRUE(hasChinese(dialog.windowTitle()));
    EXPECT_TRUE(englishTexts(dialog).isEmpty()) << englishTexts(dialog).join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(visibleTexts(dialog).contains(QStringLiteral("取消")));
}
