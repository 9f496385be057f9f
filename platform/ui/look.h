#pragma once
// The program's look: its name on untitled windows, its Chinese font, and Qt's
// own dialogs (file, print, colour ...) in Chinese.

#include <QFont>
#include <QStringList>

class QAbstractItemView;
class QApplication;
class QComboBox;
class QLineEdit;

namespace platform {

// The font families of the program font, most wanted first. All of them are
// Debian packages; the first one installed is used.
QStringList programFontFamilies();

// The font every window is designed for: 9 points, first of programFontFamilies().
QFont programFont();

// Sets the display name, the application font, the Chinese locale and Qt's
// Chinese translations. Safe to call more than once.
void applyProgramLook(QApplication& app);

// Extra height of each row of a list or tree given roomy rows, in pixels.
constexpr int kRowAir = 6;

// Gives each row of a list or tree a little air above and below its text
// (item views otherwise make rows exactly as high as the glyphs, and the
// lines of a long list touch). The view owns the delegate it gets.
void giveRowsAir(QAbstractItemView& view);

// Shows a value in a text box (or an editable combo box) from its first
// character: a value longer than the box shows its start, as it is read,
// rather than its end.
void showValue(QLineEdit& box, const QString& value);
void showValue(QComboBox& box, const QString& value);

}  // namespace platform
