#pragma once
// Readable GoogleTest output for record values.

#include <QDebug>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QVariant& value, std::ostream* os) {
    QString text;
    QDebug(&text) << value;
    *os << text.toStdString();
}
