// The calendar window, driven through its controls.
#include "calendar/calendar_window.h"

#include "calendar/day_board.h"
#include "calendar/up_down_control.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using calendar::CalendarWindow;

namespace {

const QColor kRose(255, 80, 128);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);

bool Yellowish(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() < 100; }
bool Whitish(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

class CalendarWindowTest : public ::testing::Test {
protected:
    void Open(QDate today, QTime time = QTime(9, 5, 7)) {
        now_ = QDateTime(today, time);
        window_ = new CalendarWindow([this] { return now_; });
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }

    void TearDown() override { delete window_.data(); }

    CalendarWindow& W() { return *window_; }

    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Replaces the box's text by typing over all of it.
    void Type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    void GoTo(int shownYear, int month) {
        Type(W().yearBox(), QString::number(shownYear));
        Type(W().monthBox(), QString::number(month));
        ASSERT_EQ(W().shownYear(), shownYear);
        ASSERT_EQ(W().month(), month);
    }

    QPoint CellCentre(int cell) const {
        const int cw = window_->cellWidth(), ch = window_->cellHeight();
        return window_->board()->contentsRect().topLeft() +
               QPoint((cell % 7) * cw + cw / 2, (cell / 7) * ch + ch / 2);
    }

    void ClickCell(int cell) { QTest::mouseClick(W().board(), Qt::LeftButton, {}, CellCentre(cell)); }

    // A pixel near the top-left corner inside the cell, clear of its number.
    QColor CellBackground(int cell) const {
        const int cw = window_->cellWidth(), ch = window_->cellHeight();
        return window_->board()->image().pixelColor((cell % 7) * cw + 3, (cell / 7) * ch + 3);
    }

    // Whether the cell's inside holds a pixel of the text colour.
    bool CellHasText(int cell, bool (*colour)(QColor)) const {
        const int cw = window_->cellWidth(), ch = window_->cellHeight();
        const QImage& image = window_->board()->image();
        for (int y = (cell / 7) * ch + 3; y < (cell / 7 + 1) * ch - 3; ++y)
            for (int x = (cell % 7) * cw + 3; x < (cell % 7 + 1) * cw - 3; ++x)
                if (x < image.width() && y < image.height() && colour(image.pixelColor(x, y))) return true;
        return false;
    }

    bool CellIsEmpty(int cell) const {
        return CellBackground(cell) == kRose && !CellHasText(cell, Yellowish) && !CellHasText(cell, Whitish);
    }

    QString Lines() const {
        return window_->gregorianLabel()->text() + "|" + window_->weekdayLabel()->text() + "|" +
               window_->lunarLabel()->text() + "|" + window_->ganzhiLabel()->text();
    }

    QDateTime now_;
    QPointer<CalendarWindow> window_;
};

}  // namespace

// ---------------------------------------------------------------- opening

TEST_F(CalendarWindowTest, OpensOnTodayWithTheTimeShown) {
    Open(QDate(2024, 2, 10));
    EXPECT_EQ(W().yearBox()->text(), "2024");
    EXPECT_EQ(W().monthBox()->text(), "2");
    EXPECT_EQ(W().selectedDate(), QDate(2024, 2, 10));
    EXPECT_EQ(W().day(), 10);
    EXPECT_FALSE(W().shifted());
    EXPECT_EQ(W().clockLabel()->text(), "9：05：07");
    EXPECT_EQ(W().gregorianLabel()->text(), "公元2024年02月10日");
    EXPECT_EQ(W().weekdayLabel()->text(), "星期六");
    EXPECT_EQ(W().lunarLabel()->text(), " 辰龙年 正月 初一 (春节)");
    EXPECT_EQ(W().ganzhiLabel()->text(), "甲辰年 丙寅月 甲辰日");
    EXPECT_EQ(W().gregorianLabel()->y(), 3);
    EXPECT_EQ(W().weekdayLabel()->y(), 26);

    // today's number in white on a blue cell; the other days yellow on rose
    const int today = W().cellOfDay(10);
    EXPECT_EQ(today, 12);  // 1 February 2024 was a Thursday
    EXPECT_EQ(CellBackground(today), kBlue);
    EXPECT_TRUE(CellHasText(today, Whitish));
    EXPECT_EQ(CellBackground(W().cellOfDay(9)), kRose);
    EXPECT_TRUE(CellHasText(W().cellOfDay(9), Yellowish));
    EXPECT_TRUE(CellHasText(W().cellOfDay(29), Yellowish));
    EXPECT_TRUE(CellIsEmpty(W().cellOfDay(29) + 1));
    EXPECT_TRUE(CellIsEmpty(0));

    // the leap badge, the clock and the window itself
    EXPECT_FALSE(W().leapBadge()->isHidden());
    EXPECT_TRUE(W().clockTimer()->isActive());
    EXPECT_EQ(W().clockTimer()->interval(), 1000);
    EXPECT_EQ(W().clockTimer()->objectName(), "时钟1");
    EXPECT_EQ(W().windowTitle(), "万年历");
    EXPECT_TRUE(W().isWindow());
    EXPECT_EQ(W().windowModality(), Qt::NonModal);
    EXPECT_EQ(W().size(), QSize(319, 373));
    EXPECT_EQ(W().cellWidth(), 41);
    EXPECT_EQ(W().cellHeight(), 20);
}

TEST_F(CalendarWindowTest, HasTheDesignedControls) {
    Open(QDate(2024, 2, 10));
    struct Expected {
        const char* name;
        QRect geometry;
        const char* text;  // nullptr: no text
    };
    const Expected controls[] = {
        {"画板1", {34, 9, 248, 104}, nullptr},    {"日期板", {16, 138, 287, 120}, nullptr},
        {"星期一", {15, 119, 42, 20}, "星期一"},  {"星期二", {56, 119, 42, 20}, "星期二"},
        {"星期三", {97, 119, 42, 20}, "星期三"},  {"星期四", {138, 119, 42, 20}, "星期四"},
        {"星期五", {179, 119, 42, 20}, "星期五"}, {"星期六", {220, 119, 42, 20}, "星期六"},
        {"星期日", {261, 119, 42, 20}, "星期日"}, {"上年", {14, 258, 58, 23}, "← 年"},
        {"上月", {72, 258, 58, 23}, "← 月"},      {"今天", {130, 258, 58, 23}, "今天"},
        {"下月", {188, 258, 58, 23}, "月 →"},     {"下年", {246, 258, 58, 23}, "年 →"},
        {"时间", {111, 287, 96, 16}, nullptr},    {"闰年", {10, 309, 23, 23}, nullptr},
        {"年份", {37, 309, 43, 24}, nullptr},     {"年份调节器", {80, 309, 15, 24}, nullptr},
        {"月份", {104, 309, 27, 24}, nullptr},    {"月份调节器", {131, 309, 15, 24}, nullptr},
        {"画板2", {154, 303, 16, 28}, nullptr},   {"按钮1", {234, 310, 56, 24}, "&X 销毁"},
        {"公历", {10, 3, 216, 18}, nullptr},      {"农历", {1, 52, 234, 16}, nullptr},
        {"干支", {31, 72, 175, 16}, nullptr},
    };
    for (const Expected& e : controls) {
        auto* w = W().findChild<QWidget*>(QString::fromUtf8(e.name));
        ASSERT_NE(w, nullptr) << e.name;
        EXPECT_EQ(w->geometry(), e.geometry) << e.name;
        if (!e.text) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), QString::fromUtf8(e.text)) << e.name;
        }
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(e.text)) << e.name;
        }
    }
    EXPECT_EQ(W().findChild<QWidget*>("星期")->geometry(), QRect(6, 26, 224, 22));
    EXPECT_EQ(W().yearBox()->maxLength(), 4);
    EXPECT_EQ(W().monthBox()->maxLength(), 2);
}

TEST_F(CalendarWindowTest, TheClockTicksWithHourWithoutLeadingZero) {
    Open(QDate(2024, 2, 10), QTime(0, 0, 0));
    EXPECT_EQ(W().clockLabel()->text(), "0：00：00");
    now_ = QDateTime(QDate(2024, 2, 10), QTime(23, 59, 9));
    W().updateClock();
    EXPECT_EQ(W().clockLabel()->text(), "23：59：09");
    now_ = QDateTime(QDate(2024, 2, 10), QTime(10, 10, 10));
    W().updateClock();
    EXPECT_EQ(W().clockLabel()->text(), "10：10：10");
}

TEST_F(CalendarWindowTest, TodayGoesBackToTheClocksDate) {
    Open(QDate(2024, 2, 10));
    GoTo(1990, 7);
    ClickCell(W().cellOfDay(20));
    ASSERT_EQ(W().selectedDate(), QDate(1990, 7, 20));
    now_ = QDateTime(QDate(2025, 11, 30), QTime(8, 1, 2));
    Click(W().todayButton());
    EXPECT_EQ(W().selectedDate(), QDate(2025, 11, 30));
    EXPECT_EQ(W().yearBox()->text(), "2025");
    EXPECT_EQ(W().monthBox()->text(), "11");
    EXPECT_EQ(W().clockLabel()->text(), "8：01：02");
    EXPECT_EQ(W().weekdayLabel()->text(), "星期日  感恩节");
    EXPECT_TRUE(W().leapBadge()->isHidden());
    EXPECT_EQ(CellBackground(W().cellOfDay(30)), kBlue);
    EXPECT_EQ(CellBackground(W().cellOfDay(20)), kRose);
}

TEST_F(CalendarWindowTest, WritesOfTheSameTextAreSwallowedOnlyOnce) {
    Open(QDate(2024, 2, 10));
    // 今天 writes the texts the boxes already hold; the very next keystroke must count
    Click(W().todayButton());
    Type(W().yearBox(), "7");
    EXPECT_EQ(W().shownYear(), 7);
    EXPECT_EQ(W().gregorianLabel()->text(), "公元0007年02月10日");

    Click(W().todayButton());
    Type(W().monthBox(), "5");
    EXPECT_EQ(W().month(), 5);
    EXPECT_EQ(W().selectedDate(), QDate(2024, 5, 10));

    Click(W().todayButton());
    Type(W().yearBox(), "1999");
    EXPECT_EQ(W().selectedDate(), QDate(1999, 2, 10));
}

// ---------------------------------------------------------------- months and years

struct MonthEndCase {
    int year;
    int februaryDays;
};
class NextMonthFrom31January : public CalendarWindowTest,
                               public ::testing::WithParamInterface<MonthEndCase> {};

TEST_P(NextMonthFrom31January, SelectsTheLastDayOfFebruary) {
    Open(QDate(GetParam().year, 1, 31));
    Click(W().nextMonthButton());
    EXPECT_EQ(W().monthBox()->text(), "2");
    EXPECT_EQ(W().day(), GetParam().februaryDays);
    EXPECT_EQ(W().selectedDate(), QDate(GetParam().year, 2, GetParam().februaryDays));
    EXPECT_EQ(CellBackground(W().cellOfDay(GetParam().februaryDays)), kBlue);
}

INSTANTIATE_TEST_SUITE_P(CommonAndLeapYears, NextMonthFrom31January,
                         ::testing::Values(MonthEndCase{2023, 28}, MonthEndCase{2024, 29},
                                           MonthEndCase{2000, 29}, MonthEndCase{1900, 28}));

TEST_F(CalendarWindowTest, TheLeapBadgeFollowsTheGregorianRule) {
    Open(QDate(2023, 6, 15));
    EXPECT_TRUE(W().leapBadge()->isHidden());
    const std::pair<int, bool> years[] = {{2000, true}, {2004, true}, {1900, false}, {2100, false},
                                          {4, true},    {100, false}, {2023, false}, {9996, true}};
    for (auto [year, leap] : years) {
        Type(W().yearBox(), QString::number(year));
        EXPECT_EQ(!W().leapBadge()->isHidden(), leap) << year;
    }
}

struct WrapCase {
    const char* name;
    int fromYear, fromMonth;
    int button;  // 0 上年, 1 下年, 2 上月, 3 下月, 4 year down, 5 year up
    int toYear, toMonth;
    bool shifted;
};

class YearAndMonthWrap : public CalendarWindowTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(YearAndMonthWrap, Steps) {
    const WrapCase& c = GetParam();
    Open(QDate(2024, 5, 17));
    GoTo(c.fromYear, c.fromMonth);
    switch (c.button) {
        case 0:
            Click(W().previousYearButton());
            break;
        case 1:
            Click(W().nextYearButton());
            break;
        case 2:
            Click(W().previousMonthButton());
            break;
        case 3:
            Click(W().nextMonthButton());
            break;
        case 4:
            Click(W().yearStepper()->downButton());
            break;
        case 5:
            Click(W().yearStepper()->upButton());
            break;
    }
    EXPECT_EQ(W().yearBox()->text(), QString::number(c.toYear));
    EXPECT_EQ(W().monthBox()->text(), QString::number(c.toMonth));
    EXPECT_EQ(W().shownYear(), c.toYear);
    EXPECT_EQ(W().month(), c.toMonth);
    EXPECT_EQ(W().shifted(), c.shifted);
    EXPECT_EQ(W().computationYear(), c.shifted ? c.toYear + 4000 : c.toYear);
    EXPECT_EQ(W().day(), 17);
    const QString year = QString::number(c.toYear).rightJustified(4, u'0');
    const QString month = QString::number(c.toMonth).rightJustified(2, u'0');
    EXPECT_EQ(W().gregorianLabel()->text(), "公元" + year + "年" + month + "月17日");
}

INSTANTIATE_TEST_SUITE_P(
    Wraps, YearAndMonthWrap,
    ::testing::Values(WrapCase{"PreviousYearAt1", 1, 6, 0, 9999, 6, false},
                      WrapCase{"NextYearAt9999", 9999, 6, 1, 1, 6, true},
                      WrapCase{"YearDownAt1", 1, 6, 4, 9999, 6, false},
                      WrapCase{"YearUpAt9999", 9999, 6, 5, 1, 6, true},
                      WrapCase{"PreviousYear", 2024, 6, 0, 2023, 6, false},
                      WrapCase{"NextYearInto100", 99, 6, 1, 100, 6, false},
                      WrapCase{"YearDownInto99", 100, 6, 4, 99, 6, true},
                      WrapCase{"PreviousMonthInJanuaryOfYear1", 1, 1, 2, 9999, 12, false},
                      WrapCase{"NextMonthInDecemberOf9999", 9999, 12, 3, 1, 1, true},
                      WrapCase{"NextMonthInDecemberOfYear99", 99, 12, 3, 100, 1, false},
                      WrapCase{"PreviousMonthInJanuaryOf2024", 2024, 1, 2, 2023, 12, false},
                      WrapCase{"NextMonth", 2024, 6, 3, 2024, 7, false},
                      WrapCase{"PreviousMonth", 2024, 6, 2, 2024, 5, false}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST_F(CalendarWindowTest, NextYearFrom29FebruaryKeepsTheMonthAndClampsTheDay) {
    Open(QDate(2024, 2, 29));
    Click(W().nextYearButton());
    EXPECT_EQ(W().selectedDate(), QDate(2025, 2, 28));
    Click(W().previousYearButton());
    EXPECT_EQ(W().selectedDate(), QDate(2024, 2, 28));
}

TEST_F(CalendarWindowTest, TheMonthUpDownControlDoesNotWrap) {
    Open(QDate(2024, 12, 5));
    const QImage before = W().board()->image();
    const QString lines = Lines();
    Click(W().monthStepper()->upButton());
    EXPECT_EQ(W().monthBox()->text(), "12");
    EXPECT_EQ(W().month(), 12);
    EXPECT_EQ(W().shownYear(), 2024);
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(W().board()->image(), before);

    Click(W().monthStepper()->downButton());
    EXPECT_EQ(W().monthBox()->text(), "11");
    EXPECT_EQ(W().selectedDate(), QDate(2024, 11, 5));

    GoTo(2024, 1);
    const QImage january = W().board()->image();
    Click(W().monthStepper()->downButton());
    EXPECT_EQ(W().monthBox()->text(), "1");
    EXPECT_EQ(W().month(), 1);
    EXPECT_EQ(W().shownYear(), 2024);
    EXPECT_EQ(W().board()->image(), january);
    Click(W().monthStepper()->upButton());
    EXPECT_EQ(W().selectedDate(), QDate(2024, 2, 5));
}

// ---------------------------------------------------------------- typing into the boxes

TEST_F(CalendarWindowTest, TypingZeroOrClearingTheYearPutsOneBack) {
    Open(QDate(2024, 3, 7));
    Type(W().yearBox(), "0");
    EXPECT_EQ(W().yearBox()->text(), "1");
    EXPECT_EQ(W().shownYear(), 1);
    EXPECT_TRUE(W().shifted());
    EXPECT_EQ(W().gregorianLabel()->text(), "公元0001年03月07日");

    Type(W().yearBox(), "2024");
    ASSERT_EQ(W().shownYear(), 2024);
    W().yearBox()->setFocus();
    W().yearBox()->selectAll();
    QTest::keyClick(W().yearBox(), Qt::Key_Backspace);
    EXPECT_EQ(W().yearBox()->text(), "1");
    EXPECT_EQ(W().shownYear(), 1);

    // letters are not taken
    Type(W().yearBox(), "2a0b2c4");
    EXPECT_EQ(W().yearBox()->text(), "2024");
    EXPECT_EQ(W().shownYear(), 2024);
}

TEST_F(CalendarWindowTest, TypingAMonthOutside1To12PutsOneBack) {
    Open(QDate(2024, 3, 7));
    Type(W().monthBox(), "13");
    EXPECT_EQ(W().monthBox()->text(), "1");
    EXPECT_EQ(W().month(), 1);
    EXPECT_EQ(W().selectedDate(), QDate(2024, 1, 7));

    Type(W().monthBox(), "5");
    ASSERT_EQ(W().month(), 5);
    Type(W().monthBox(), "0");
    EXPECT_EQ(W().monthBox()->text(), "1");
    EXPECT_EQ(W().month(), 1);

    Type(W().monthBox(), "12");
    EXPECT_EQ(W().month(), 12);
    EXPECT_EQ(W().selectedDate(), QDate(2024, 12, 7));
}

TEST_F(CalendarWindowTest, TypingAYearKeepsTheMonthAndClampsTheDay) {
    Open(QDate(2024, 2, 29));
    Type(W().yearBox(), "2023");
    EXPECT_EQ(W().selectedDate(), QDate(2023, 2, 28));
    EXPECT_EQ(W().monthBox()->text(), "2");
    EXPECT_EQ(CellBackground(W().cellOfDay(28)), kBlue);
}

TEST_F(CalendarWindowTest, Year50MovesTheLinesAndEmptiesTheLunarOnes) {
    Open(QDate(2024, 3, 7));
    Type(W().yearBox(), "50");
    EXPECT_TRUE(W().shifted());
    EXPECT_EQ(W().computationYear(), 4050);
    EXPECT_EQ(W().gregorianLabel()->text(), "公元0050年03月07日");
    // 0050-03-07 was a Monday in the proleptic Gregorian calendar
    EXPECT_EQ(W().weekdayLabel()->text(), "星期一");
    EXPECT_EQ(W().gregorianLabel()->y(), 25);
    EXPECT_EQ(W().weekdayLabel()->y(), 50);
    EXPECT_TRUE(W().lunarLabel()->text().isEmpty());
    EXPECT_TRUE(W().ganzhiLabel()->text().isEmpty());
    // the weekday line lies in front of the emptied lunar line
    const QObjectList& children = W().weekdayLabel()->parentWidget()->children();
    EXPECT_EQ(children.last(), W().weekdayLabel());

    // back in the lunar range the lines move up again
    Type(W().yearBox(), "1950");
    EXPECT_EQ(W().gregorianLabel()->y(), 3);
    EXPECT_EQ(W().weekdayLabel()->y(), 26);
    EXPECT_FALSE(W().lunarLabel()->text().isEmpty());
    EXPECT_FALSE(W().ganzhiLabel()->text().isEmpty());
}

TEST_F(CalendarWindowTest, DaysOutsideTheLunarRangeHaveNoLunarLines) {
    Open(QDate(2060, 12, 31));
    EXPECT_EQ(W().gregorianLabel()->y(), 3);
    EXPECT_FALSE(W().lunarLabel()->text().isEmpty());
    Click(W().nextMonthButton());
    EXPECT_EQ(W().selectedDate(), QDate(2061, 1, 31));
    EXPECT_TRUE(W().lunarLabel()->text().isEmpty());
    EXPECT_EQ(W().gregorianLabel()->y(), 25);
    EXPECT_EQ(W().weekdayLabel()->y(), 50);
}

// ---------------------------------------------------------------- the day grid

TEST_F(CalendarWindowTest, AMonthStartingOnSundayPutsDay1InTheLastColumn) {
    Open(QDate(2024, 12, 15));  // 1 December 2024 was a Sunday
    EXPECT_EQ(W().cellOfDay(1), 6);
    for (int cell = 0; cell < 6; ++cell) EXPECT_TRUE(CellIsEmpty(cell)) << cell;
    EXPECT_TRUE(CellHasText(6, Yellowish));
    // a 31-day month starting on a Sunday ends in cell 36: six rows suffice
    EXPECT_EQ(W().cellOfDay(31), 36);
    EXPECT_TRUE(CellHasText(36, Yellowish));
    for (int cell = 37; cell < 42; ++cell) EXPECT_TRUE(CellIsEmpty(cell)) << cell;
    ClickCell(6);
    EXPECT_EQ(W().selectedDate(), QDate(2024, 12, 1));
    EXPECT_EQ(W().weekdayLabel()->text(), "星期日");
    ClickCell(36);
    EXPECT_EQ(W().selectedDate(), QDate(2024, 12, 31));
    EXPECT_EQ(W().weekdayLabel()->text(), "星期二");
}

TEST_F(CalendarWindowTest, ClickingAnEmptyCellChangesNothing) {
    Open(QDate(2024, 9, 15));
    const QImage before = W().board()->image();
    const QString lines = Lines();
    for (int cell : {0, 5, 36, 41}) {
        ClickCell(cell);
        EXPECT_EQ(W().selectedDate(), QDate(2024, 9, 15)) << cell;
        EXPECT_EQ(W().day(), 15);
        EXPECT_EQ(Lines(), lines);
        EXPECT_EQ(W().board()->image(), before) << cell;
    }
}

TEST_F(CalendarWindowTest, ClickingTheSelectedDayChangesNothing) {
    Open(QDate(2024, 9, 15));
    const QImage before = W().board()->image();
    ClickCell(W().cellOfDay(15));
    EXPECT_EQ(W().selectedDate(), QDate(2024, 9, 15));
    EXPECT_EQ(W().board()->image(), before);
}

TEST_F(CalendarWindowTest, ClickingAnotherDayMovesTheBlueCell) {
    Open(QDate(2024, 9, 15));
    ClickCell(W().cellOfDay(3));
    EXPECT_EQ(W().selectedDate(), QDate(2024, 9, 3));
    EXPECT_EQ(W().day(), 3);
    EXPECT_EQ(CellBackground(W().cellOfDay(3)), kBlue);
    EXPECT_TRUE(CellHasText(W().cellOfDay(3), Whitish));
    EXPECT_EQ(CellBackground(W().cellOfDay(15)), kRose);
    EXPECT_TRUE(CellHasText(W().cellOfDay(15), Yellowish));
    EXPECT_FALSE(CellHasText(W().cellOfDay(15), Whitish));
    EXPECT_EQ(W().gregorianLabel()->text(), "公元2024年09月03日");
    EXPECT_EQ(W().weekdayLabel()->text(), "星期二");

    // a second click moves it again and clears the first
    ClickCell(W().cellOfDay(30));
    EXPECT_EQ(CellBackground(W().cellOfDay(30)), kBlue);
    EXPECT_EQ(CellBackground(W().cellOfDay(3)), kRose);
    EXPECT_EQ(CellBackground(W().cellOfDay(15)), kRose);
    int blue = 0;
    for (int cell = 0; cell < 42; ++cell) blue += CellBackground(cell) == kBlue;
    EXPECT_EQ(blue, 1);
}

TEST_F(CalendarWindowTest, TheBoardKeepsItsDrawingAcrossRepaints) {
    Open(QDate(2024, 9, 15));
    ClickCell(W().cellOfDay(3));
    const QImage before = W().board()->image();
    W().board()->repaint();
    W().hide();
    W().show();
    QApplication::processEvents();
    EXPECT_EQ(W().board()->image(), before);
    // what is on the screen is the kept drawing
    const QImage shown = W().board()->grab(W().board()->contentsRect()).toImage();
    const int cw = W().cellWidth(), ch = W().cellHeight();
    const int cell = W().cellOfDay(3);
    EXPECT_EQ(shown.pixelColor((cell % 7) * cw + 3, (cell / 7) * ch + 3), kBlue);
}

// ---------------------------------------------------------------- weekday colour

struct WeekendCase {
    int year, month, day;
    bool weekend;
};
class WeekdayColour : public CalendarWindowTest, public ::testing::WithParamInterface<WeekendCase> {};

TEST_P(WeekdayColour, GreenOnSaturdayAndSunday) {
    Open(QDate(GetParam().year, GetParam().month, GetParam().day));
    const QColor colour = W().weekdayLabel()->palette().color(QPalette::WindowText);
    EXPECT_EQ(colour, GetParam().weekend ? kGreen : kWhite);
}

INSTANTIATE_TEST_SUITE_P(Days, WeekdayColour,
                         ::testing::Values(WeekendCase{2024, 2, 10, true}, WeekendCase{2024, 2, 11, true},
                                           WeekendCase{2024, 2, 12, false}, WeekendCase{2024, 2, 16, false}));

TEST_F(CalendarWindowTest, TheWeekdayColourFollowsTheSelection) {
    Open(QDate(2024, 2, 9));  // a Friday
    EXPECT_EQ(W().weekdayLabel()->palette().color(QPalette::WindowText), kWhite);
    ClickCell(W().cellOfDay(10));
    EXPECT_EQ(W().weekdayLabel()->palette().color(QPalette::WindowText), kGreen);
    ClickCell(W().cellOfDay(12));
    EXPECT_EQ(W().weekdayLabel()->palette().color(QPalette::WindowText), kWhite);
}

// ---------------------------------------------------------------- closing

TEST_F(CalendarWindowTest, TheCloseButtonDestroysTheWindow) {
    Open(QDate(2024, 2, 10));
    Click(W().closeButton());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window_.isNull());
}
