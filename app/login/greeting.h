#pragma once
// The login window's greeting: part of the day, then the date and weekday,
// e.g. "上午好！今天是：2005年3月8日星期二".

#include <QDateTime>
#include <QString>

namespace login {

QString greetingText(const QDateTime& now);

}  // namespace login
