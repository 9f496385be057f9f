#pragma once
// Typing into a widget as the operator does.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTest>

namespace testsupport {

// Types text into the widget one character at a time, as key presses carrying
// the character (QTest's own typing only knows ASCII).
inline void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        const int key = c.unicode() < 128 ? QTest::asciiToKey(char(c.unicode())) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

}  // namespace testsupport
