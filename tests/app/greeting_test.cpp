#include "app/login/greeting.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    QDateTime when;
    const char* expected;
};

TEST(Greeting, ByHourWithDateAndWeekday) {
    const QDate tue(2005, 3, 8);
    const Case cases[] = {
        {QDateTime(tue, QTime(9, 0)), "上午好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(0, 0)), "凌晨好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(5, 59, 59)), "凌晨好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(6, 0)), "上午好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(11, 59)), "上午好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(12, 0)), "中午好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(13, 59)), "中午好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(14, 0)), "下午好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(17, 59)), "下午好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(18, 0)), "晚上好！今天是：2005年3月8日星期二"},
        {QDateTime(tue, QTime(23, 59)), "晚上好！今天是：2005年3月8日星期二"},
        // weekdays from Sunday to Saturday, and two-digit months and days
        {QDateTime(QDate(2005, 3, 6), QTime(9, 0)), "上午好！今天是：2005年3月6日星期日"},
        {QDateTime(QDate(2005, 3, 7), QTime(9, 0)), "上午好！今天是：2005年3月7日星期一"},
        {QDateTime(QDate(2005, 3, 9), QTime(9, 0)), "上午好！今天是：2005年3月9日星期三"},
        {QDateTime(QDate(2005, 3, 10), QTime(9, 0)), "上午好！今天是：2005年3月10日星期四"},
        {QDateTime(QDate(2005, 3, 11), QTime(9, 0)), "上午好！今天是：2005年3月11日星期五"},
        {QDateTime(QDate(2005, 3, 12), QTime(9, 0)), "上午好！今天是：2005年3月12日星期六"},
        {QDateTime(QDate(2024, 12, 31), QTime(20, 0)), "晚上好！今天是：2024年12月31日星期二"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(login::greetingText(c.when), QString::fromUtf8(c.expected))
            << c.when.toString(Qt::ISODate).toStdString();
}

}  // namespace
