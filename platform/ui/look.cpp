#include "platform/ui/look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTranslator>

namespace platform {

// AR PL UMing is a Song face with the metrics the windows were designed for:
// a 12 pixel line at 9 points and half-width Latin letters. Of the Debian
// faces it leaves the designed texts the most room (Noto Sans CJK's 17 pixel
// line overflows the 16 pixel labels and 23 pixel buttons). The others are
// only there when it is missing.
QStringList programFontFamilies() {
    return {QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei Sharp"),
            QStringLiteral("Noto Sans CJK SC")};
}

QFont programFont() {
    QFont font;
    font.setFamilies(programFontFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

namespace {
// Loads Qt's own catalogue `name` in Chinese, once per application.
void installQtTranslation(QApplication& app, const QString& name) {
    const QString objectName = QStringLiteral("dorvane-translation-") + name;
    if (app.findChild<QTranslator*>(objectName, Qt::FindDirectChildrenOnly)) return;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(objectName);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString& folder : folders) {
        if (translator->load(chinese, name, QStringLiteral("_"), folder)) {
            QApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;
}
}  // namespace

void applyProgramLook(QApplication& app) {
    QApplication::setApplicationDisplayName(QStringLiteral("Dorvane"));
    QApplication::setFont(programFont());
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installQtTranslation(app, QStringLiteral("qtbase"));
}

namespace {

class RoomyRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, kRowAir);
    }
};

}  // namespace

void giveRowsAir(QAbstractItemView& view) { view.setItemDelegate(new RoomyRows(&view)); }

void showValue(QLineEdit& box, const QString& value) {
    box.setText(value);
    box.setCursorPosition(0);
}

void showValue(QComboBox& box, const QString& value) {
    box.setEditText(value);
    if (QLineEdit* edit = box.lineEdit()) edit->setCursorPosition(0);
}

}  // namespace platform
