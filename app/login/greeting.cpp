#include "app/login/greeting.h"

namespace login {

namespace {

QString partOfDay(int hour) {
    if (hour <= 5) return QStringLiteral("凌晨好！今天是：");
    if (hour <= 11) return QStringLiteral("上午好！今天是：");
    if (hour <= 13) return QStringLiteral("中午好！今天是：");
    if (hour <= 17) return QStringLiteral("下午好！今天是：");
    return QStringLiteral("晚上好！今天是：");
}

QString weekdayCharacter(int dayOfWeek) {
    // Qt counts Monday as 1 and Sunday as 7.
    static const QString chars = QStringLiteral("一二三四五六日");
    return chars.mid(dayOfWeek - 1, 1);
}

}  // namespace

QString greetingText(const QDateTime& now) {
    const QDate d = now.date();
    return partOfDay(now.time().hour()) + QString::number(d.year()) + QStringLiteral("年") +
           QString::number(d.month()) + QStringLiteral("月") + QString::number(d.day()) +
           QStringLiteral("日星期") + weekdayCharacter(d.dayOfWeek());
}

}  // namespace login
