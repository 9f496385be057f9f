#pragma once
// 万年历: one Gregorian month as a 7 x 6 day grid, stepped by year and month,
// with the Gregorian, lunar, stem-branch and weekday lines of the selected day,
// a leap-year badge and a running clock.
//
// A top-level, modeless window that destroys itself when closed: create it
// with new and show it.

#include "calendar/lunar_engine.h"

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace Ui {
class CalendarWindow;
}

namespace calendar {

class DayBoard;
class UpDownControl;

class CalendarWindow : public QWidget {
    Q_OBJECT
public:
    // Where "today" and the clock come from; the system clock by default.
    using Clock = std::function<QDateTime()>;

    explicit CalendarWindow(QWidget* parent = nullptr);
    explicit CalendarWindow(Clock clock, QWidget* parent = nullptr);
    ~CalendarWindow() override;

    // Window state.
    int computationYear() const { return year_; }
    bool shifted() const { return shifted_; }
    int shownYear() const { return ShownYear(year_, shifted_); }
    int month() const { return month_; }
    int day() const { return day_; }
    QDate selectedDate() const { return selectedDate_; }
    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    // The cell (0..41) that holds day d of the shown month.
    int cellOfDay(int d) const;

    // The designed controls.
    DayBoard* board() const;
    QLineEdit* yearBox() const;
    QLineEdit* monthBox() const;
    UpDownControl* yearStepper() const;
    UpDownControl* monthStepper() const;
    QLabel* gregorianLabel() const;
    QLabel* weekdayLabel() const;
    QLabel* lunarLabel() const;
    QLabel* ganzhiLabel() const;
    QLabel* clockLabel() const;
    QLabel* leapBadge() const;
    QPushButton* previousYearButton() const;
    QPushButton* previousMonthButton() const;
    QPushButton* todayButton() const;
    QPushButton* nextMonthButton() const;
    QPushButton* nextYearButton() const;
    QPushButton* closeButton() const;
    QTimer* clockTimer() const { return clockTimer_; }

public slots:
    // 时钟1: writes the current time into 时间.
    void updateClock();
    // 今天
    void goToToday();
    // 上年 / 下年 and the year up-down control
    void previousYear();
    void nextYear();
    // 上月 / 下月
    void previousMonth();
    void nextMonth();
    // 月份调节器
    void monthUp();
    void monthDown();
    // change notifications of 年份 and 月份
    void yearBoxChanged();
    void monthBoxChanged();
    // left button on 日期板, in board pixels
    void boardPressed(QPoint at);

private:
    void drawGridLines();
    void refreshAll();
    void drawMonth();
    void highlightDay(int d);
    void showLines();
    void clearCell(int cell);
    void writeDayNumber(int d, const QColor& color);
    void setLeapBadge();
    int readBox(const QLineEdit* box) const;
    // Writes text into a box; its change handler runs for every write, also
    // when the text stays the same. With suppress the handler ignores it.
    void writeBox(QLineEdit* box, int value, bool suppress);
    void applyShownYear(int shownYear);
    static int stepYearBack(int shownYear);
    static int stepYearForward(int shownYear);
    void styleControls();

    std::unique_ptr<Ui::CalendarWindow> ui_;
    Clock clock_;
    QTimer* clockTimer_ = nullptr;
    CalendarTables tables_;

    int columns_ = 7;
    int rows_ = 6;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int year_ = 0;
    bool shifted_ = false;
    int month_ = 1;
    int day_ = 1;
    QDate selectedDate_;
    bool suppressBoxChange_ = false;
    bool gridFresh_ = false;
};

}  // namespace calendar
