#pragma once
// Designed windows (Qt Designer .ui files) rebuilt from their XML at run time,
// and the check that every designed text fits the control that shows it.

#include <QByteArray>
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QWidget;

namespace designed {

// A window as its .ui file designs it: real Qt widgets at their designed
// geometry with their designed texts, fonts and other properties. A custom
// widget is built as the Qt class it extends. Layouts are not rebuilt.
struct Window {
    std::unique_ptr<QWidget> root;
    QString className;             // the form's class, e.g. "CustomerFormPage"
    std::vector<QWidget*> placed;  // widgets whose .ui gives them a geometry
};

// Builds the window; on malformed XML returns a window without root and sets *error.
Window build(const QByteArray& uiXml, QString* error = nullptr);

// A designed text that does not fit its control.
struct Misfit {
    QString window;  // the .ui file
    QString objectName;
    QString className;
    QString text;
    QSize needed;  // text plus the style's margins for that kind of control
    QSize designed;
    QString describe() const;
};

// Checks every placed widget that shows a text: push and tool buttons, labels,
// check boxes, radio buttons, group box titles, line edit and combo box texts,
// tab titles and tool bar buttons.
std::vector<Misfit> misfits(const Window& window, const QString& windowName);

// Every .ui file under the source tree, relative paths, sorted; build folders
// (any folder with a CMakeCache.txt, or named build*) and hidden folders skipped.
QStringList uiFiles(const QString& sourceDir);

// The width a one-line text (mnemonics already removed) needs to show all of
// its glyphs when placed with the given horizontal alignment. Qt places text
// by its advance; only ink can be cut off, so the blank half of a full-width
// "：" may overhang the edge of a left-aligned label.
int inkWidth(const QString& line, const QFont& font, Qt::Alignment alignment);

// The text as drawn: "&&" shows "&", any other "&" only underlines the next character.
QString withoutMnemonics(const QString& text);

}  // namespace designed
