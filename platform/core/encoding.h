#pragma once
// GBK text: what every text file of the program is written in.
// Encoding uses GB18030, which gives GBK's bytes for every GBK character and
// still keeps a character GBK lacks (as a four-byte sequence).

#include <QByteArray>
#include <QString>

namespace platform {

QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);
// True when every character of text has a GBK (two-byte or ASCII) encoding.
bool fitsGbk(const QString& text);

}  // namespace platform
