#include "calendar/calendar_window.h"

#include "calendar/day_board.h"
#include "calendar/up_down_control.h"
#include "ui_calendar_window.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <algorithm>

namespace calendar {
namespace {

const QColor kLightGrey(192, 192, 192);
const QColor kRose(255, 80, 128);
const QColor kGridPen(236, 236, 236);
const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kCyan(0, 255, 255);
const QColor kLightMagenta(255, 168, 255);
const QColor kBrown(192, 96, 0);

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;
constexpr int kCells = 42;
constexpr int kClockPeriodMs = 1000;
constexpr int kLunarTopGregorian = 3;
constexpr int kLunarTopWeekday = 26;
constexpr int kPlainTopGregorian = 25;
constexpr int kPlainTopWeekday = 50;

QFont SongFont(int pixels, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun"),
                      QStringLiteral("Noto Serif CJK SC")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void SetTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

void SetBackground(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A green disc with a red rim bearing 闰 in blue.
QPixmap LeapBadgePicture() {
    QPixmap picture(23, 23);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRed, 2));
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(1.5, 1.5, 20, 20));
    p.setPen(kBlue);
    p.setFont(SongFont(14, true));
    p.drawText(QRect(0, 0, 23, 23), Qt::AlignCenter, QStringLiteral("闰"));
    return picture;
}

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

CalendarWindow::CalendarWindow(QWidget* parent)
    : CalendarWindow([] { return QDateTime::currentDateTime(); }, parent) {}

CalendarWindow::CalendarWindow(Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::CalendarWindow>()), clock_(std::move(clock)) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(size());
    move(50, 50);
    styleControls();

    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    ui_->年份->setValidator(digits);
    ui_->月份->setValidator(digits);

    connect(ui_->年份, &QLineEdit::textChanged, this, &CalendarWindow::yearBoxChanged);
    connect(ui_->月份, &QLineEdit::textChanged, this, &CalendarWindow::monthBoxChanged);
    connect(ui_->上年, &QPushButton::clicked, this, &CalendarWindow::previousYear);
    connect(ui_->下年, &QPushButton::clicked, this, &CalendarWindow::nextYear);
    connect(ui_->年份调节器, &UpDownControl::down, this, &CalendarWindow::previousYear);
    connect(ui_->年份调节器, &UpDownControl::up, this, &CalendarWindow::nextYear);
    connect(ui_->上月, &QPushButton::clicked, this, &CalendarWindow::previousMonth);
    connect(ui_->下月, &QPushButton::clicked, this, &CalendarWindow::nextMonth);
    connect(ui_->月份调节器, &UpDownControl::up, this, &CalendarWindow::monthUp);
    connect(ui_->月份调节器, &UpDownControl::down, this, &CalendarWindow::monthDown);
    connect(ui_->今天, &QPushButton::clicked, this, &CalendarWindow::goToToday);
    connect(ui_->按钮1, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->日期板, &DayBoard::leftPressed, this, &CalendarWindow::boardPressed);

    clockTimer_ = new QTimer(this);
    clockTimer_->setObjectName(QStringLiteral("时钟1"));
    clockTimer_->setInterval(kClockPeriodMs);
    connect(clockTimer_, &QTimer::timeout, this, &CalendarWindow::updateClock);

    columns_ = 7;
    rows_ = 6;
    BuildCalendarTables(tables_);
    drawGridLines();
    goToToday();
    clockTimer_->start();
}

CalendarWindow::~CalendarWindow() = default;

void CalendarWindow::styleControls() {
    SetBackground(this, kLightGrey);
    SetBackground(ui_->画板1, kRose);

    ui_->公历->setFont(SongFont(21, true));
    SetTextColor(ui_->公历, kYellow);
    ui_->星期->setFont(SongFont(16));
    SetTextColor(ui_->星期, kWhite);
    ui_->农历->setFont(SongFont(14));
    SetTextColor(ui_->农历, kCyan);
    ui_->干支->setFont(SongFont(14));
    SetTextColor(ui_->干支, kLightMagenta);

    for (QLabel* header :
         {ui_->星期一, ui_->星期二, ui_->星期三, ui_->星期四, ui_->星期五, ui_->星期六, ui_->星期日})
        SetTextColor(header, kBrown);
    SetTextColor(ui_->时间, kBlue);

    for (QLineEdit* box : {ui_->年份, ui_->月份}) {
        box->setFont(SongFont(16, true));
        SetTextColor(box, kBlue);
        SetBackground(box, kLightGrey);
    }

    ui_->闰年->setPixmap(LeapBadgePicture());

    DayBoard* board = ui_->日期板;
    board->setFont(SongFont(12));
    board->setBackgroundColor(kRose);
    board->setPenColor(kGridPen);
    board->setBrushColor(kWhite);
    board->setTextColor(kYellow);
}

// ---------------------------------------------------------------- drawing

void CalendarWindow::drawGridLines() {
    DayBoard* board = ui_->日期板;
    const QSize client = board->clientSize();
    cellWidth_ = static_cast<int>(client.width() / static_cast<double>(columns_) + 1);
    cellHeight_ = static_cast<int>(client.height() / static_cast<double>(rows_) + 1);
    board->setPenColor(kGridPen);
    for (int k = 0; k <= columns_; ++k)
        board->drawLine(cellWidth_ * k, 0, cellWidth_ * k, rows_ * cellHeight_);
    for (int k = 0; k <= rows_; ++k)
        board->drawLine(0, cellHeight_ * k, columns_ * cellWidth_, cellHeight_ * k);
}

int CalendarWindow::cellOfDay(int d) const { return (WeekdayIndex(year_, month_, 1) - 1) + (d - 1); }

void CalendarWindow::clearCell(int cell) {
    const int column = cell % columns_, row = cell / columns_;
    ui_->日期板->clearRect(column * cellWidth_ + 1, row * cellHeight_ + 1, cellWidth_ - 2, cellHeight_ - 2);
}

void CalendarWindow::writeDayNumber(int d, const QColor& color) {
    DayBoard* board = ui_->日期板;
    const int cell = cellOfDay(d);
    const int column = cell % columns_, row = cell / columns_;
    const QString text = QString::number(d);
    const QSize size = board->textSize(text);
    board->setTextColor(color);
    board->writeText(column * cellWidth_ + (cellWidth_ - size.width()) / 2,
                     row * cellHeight_ + (cellHeight_ - size.height()) / 2, text);
}

void CalendarWindow::drawMonth() {
    for (int cell = 0; cell < kCells; ++cell) clearCell(cell);
    const int days = DaysInMonth(year_, month_);
    for (int i = 1; i <= days; ++i) writeDayNumber(i, i == day_ ? kWhite : kYellow);
    gridFresh_ = true;
    highlightDay(day_);
}

void CalendarWindow::highlightDay(int d) {
    DayBoard* board = ui_->日期板;
    const int cell = cellOfDay(d);
    const int column = cell % columns_, row = cell / columns_;
    board->setBrushColor(kBlue);
    board->drawRectangle(column * cellWidth_ + 1, row * cellHeight_ + 1, cellWidth_ * (column + 1) - 1,
                         cellHeight_ * (row + 1) - 1);
    writeDayNumber(d, kWhite);
    if (!gridFresh_) {
        clearCell(cellOfDay(day_));
        writeDayNumber(day_, kYellow);
    }
    day_ = d;
}

void CalendarWindow::showLines() {
    selectedDate_ = QDate(year_, month_, day_);
    QLabel* gregorian = ui_->公历;
    QLabel* weekday = ui_->星期;
    gregorian->setText(Text(GregorianLine(shownYear(), month_, day_)));

    const LunarDate lunar = ToLunar(tables_, year_, month_, day_);
    if (!lunar.outOfRange) {
        gregorian->move(gregorian->x(), kLunarTopGregorian);
        weekday->move(weekday->x(), kLunarTopWeekday);
        ui_->农历->setText(Text(LunarLine(tables_, lunar)));
        ui_->干支->setText(Text(GanzhiLine(lunar)));
    } else {
        gregorian->move(gregorian->x(), kPlainTopGregorian);
        weekday->move(weekday->x(), kPlainTopWeekday);
        ui_->农历->clear();
        ui_->干支->clear();
    }
    weekday->raise();

    const WeekdayText line = WeekdayLine(year_, month_, day_);
    weekday->setText(Text(line.text));
    SetTextColor(weekday, line.weekend ? kGreen : kWhite);
}

void CalendarWindow::setLeapBadge() { ui_->闰年->setVisible(IsGregorianLeapYear(year_)); }

void CalendarWindow::refreshAll() {
    writeBox(ui_->年份, shownYear(), true);
    writeBox(ui_->月份, month_, true);
    setLeapBadge();
    drawMonth();
    showLines();
}

// ---------------------------------------------------------------- clock and today

void CalendarWindow::updateClock() {
    const QTime now = clock_().time();
    ui_->时间->setText(QStringLiteral("%1：%2：%3")
                           .arg(now.hour())
                           .arg(now.minute(), 2, 10, QLatin1Char('0'))
                           .arg(now.second(), 2, 10, QLatin1Char('0')));
}

void CalendarWindow::goToToday() {
    ui_->闰年->hide();
    shifted_ = false;
    const QDate today = clock_().date();
    year_ = today.year();
    month_ = today.month();
    day_ = today.day();
    updateClock();
    refreshAll();
}

// ---------------------------------------------------------------- the boxes

int CalendarWindow::readBox(const QLineEdit* box) const {
    bool ok = false;
    const int value = box->text().toInt(&ok);
    return ok ? value : 0;
}

void CalendarWindow::writeBox(QLineEdit* box, int value, bool suppress) {
    if (suppress) suppressBoxChange_ = true;
    const QString text = QString::number(value);
    if (box->text() != text) {
        box->setText(text);  // textChanged runs the handler
        return;
    }
    // The same text raises no textChanged; the box still counts it as a write.
    if (box == ui_->年份)
        yearBoxChanged();
    else
        monthBoxChanged();
}

void CalendarWindow::applyShownYear(int shownYear) {
    const ComputedYear computed = ComputationYear(shownYear);
    year_ = computed.year;
    shifted_ = computed.shifted;
}

void CalendarWindow::yearBoxChanged() {
    if (suppressBoxChange_) {
        suppressBoxChange_ = false;
        return;
    }
    int shown = readBox(ui_->年份);
    if (shown < kFirstYear) {
        shown = kFirstYear;
        writeBox(ui_->年份, kFirstYear, true);
    }
    applyShownYear(shown);
    setLeapBadge();
    day_ = std::min(day_, DaysInMonth(year_, month_));
    drawMonth();
    showLines();
}

void CalendarWindow::monthBoxChanged() {
    if (suppressBoxChange_) {
        suppressBoxChange_ = false;
        return;
    }
    const int shown = std::max(readBox(ui_->年份), kFirstYear);
    int m = readBox(ui_->月份);
    if (m < 1 || m > 12) {
        m = 1;
        writeBox(ui_->月份, 1, true);
    }
    month_ = m;
    applyShownYear(shown);
    setLeapBadge();
    day_ = std::min(day_, DaysInMonth(year_, month_));
    drawMonth();
    showLines();
}

// ---------------------------------------------------------------- stepping

int CalendarWindow::stepYearBack(int shownYear) {
    return shownYear == kFirstYear ? kLastYear : shownYear - 1;
}

int CalendarWindow::stepYearForward(int shownYear) {
    return shownYear == kLastYear ? kFirstYear : shownYear + 1;
}

void CalendarWindow::previousYear() {
    writeBox(ui_->年份, stepYearBack(readBox(ui_->年份)), false);
    writeBox(ui_->月份, month_, false);
}

void CalendarWindow::nextYear() {
    writeBox(ui_->年份, stepYearForward(readBox(ui_->年份)), false);
    writeBox(ui_->月份, month_, false);
}

void CalendarWindow::monthUp() {
    const int m = readBox(ui_->月份);
    if (m == 12) return;  // no wrap
    writeBox(ui_->月份, m + 1, false);
}

void CalendarWindow::monthDown() {
    const int m = readBox(ui_->月份);
    if (m == 1) return;  // no wrap
    writeBox(ui_->月份, m - 1, false);
}

void CalendarWindow::previousMonth() {
    if (month_ == 1) {
        month_ = 12;
        writeBox(ui_->年份, stepYearBack(shownYear()), true);
    } else {
        --month_;
    }
    writeBox(ui_->月份, month_, false);
}

void CalendarWindow::nextMonth() {
    if (month_ == 12) {
        month_ = 1;
        writeBox(ui_->年份, stepYearForward(shownYear()), true);
    } else {
        ++month_;
    }
    writeBox(ui_->月份, month_, false);
}

// ---------------------------------------------------------------- selection by mouse

void CalendarWindow::boardPressed(QPoint at) {
    const int shown = readBox(ui_->年份);
    const int m = readBox(ui_->月份);
    if (shown < kFirstYear || m < 1 || m > 12) return;
    applyShownYear(shown);
    month_ = m;
    const int first = WeekdayIndex(year_, month_, 1);
    const int d = at.x() / cellWidth_ + columns_ * (at.y() / cellHeight_) + 1 - (first - 1);
    if (d < 1 || d > DaysInMonth(year_, month_)) return;  // an empty cell
    selectedDate_ = QDate(year_, month_, d);
    gridFresh_ = false;
    if (d != day_) {
        highlightDay(d);
        showLines();
    }
}

// ---------------------------------------------------------------- controls

DayBoard* CalendarWindow::board() const { return ui_->日期板; }
QLineEdit* CalendarWindow::yearBox() const { return ui_->年份; }
QLineEdit* CalendarWindow::monthBox() const { return ui_->月份; }
UpDownControl* CalendarWindow::yearStepper() const { return ui_->年份调节器; }
UpDownControl* CalendarWindow::monthStepper() const { return ui_->月份调节器; }
QLabel* CalendarWindow::gregorianLabel() const { return ui_->公历; }
QLabel* CalendarWindow::weekdayLabel() const { return ui_->星期; }
QLabel* CalendarWindow::lunarLabel() const { return ui_->农历; }
QLabel* CalendarWindow::ganzhiLabel() const { return ui_->干支; }
QLabel* CalendarWindow::clockLabel() const { return ui_->时间; }
QLabel* CalendarWindow::leapBadge() const { return ui_->闰年; }
QPushButton* CalendarWindow::previousYearButton() const { return ui_->上年; }
QPushButton* CalendarWindow::previousMonthButton() const { return ui_->上月; }
QPushButton* CalendarWindow::todayButton() const { return ui_->今天; }
QPushButton* CalendarWindow::nextMonthButton() const { return ui_->下月; }
QPushButton* CalendarWindow::nextYearButton() const { return ui_->下年; }
QPushButton* CalendarWindow::closeButton() const { return ui_->按钮1; }

}  // namespace calendar
