#pragma once
// Checks that a label shows text from a file as written, never as markup.

#include <QLabel>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

// A label shows its text as written, never as markup: it takes the room of
// the same text shown plain, which differs from the room it takes as markup.
inline void expectShownPlain(const QLabel* label, const QString& text) {
    const auto shown = [&](Qt::TextFormat format) {
        QLabel l;
        l.setFont(label->font());
        l.setWordWrap(label->wordWrap());
        l.setTextFormat(format);
        l.setText(text);
        return l.sizeHint();
    };
    ASSERT_NE(shown(Qt::PlainText), shown(Qt::RichText)) << "the text does not tell";
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(label->sizeHint(), shown(Qt::PlainText));
}

}  // namespace testsupport
