#pragma once
// Blanks, as the program means them everywhere (names, passwords, regions,
// short codes): the half-width space U+0020 and the full-width space U+3000.
// Tabs and line breaks are not blanks.

#include <QString>

namespace platform {

inline bool isBlank(QChar c) { return c == u' ' || c == u'\u3000'; }

// The text without leading and trailing blanks.
QString trimBlanks(const QString& text);

}  // namespace platform
