#include "maintenance/banner_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace maintenance {

namespace {
constexpr int kTickMs = 60;
constexpr int kSteps = 48;  // ticks for one sheet to travel the whole way
constexpr int kSheets = 3;

void drawFolder(QPainter& p, const QRectF& r) {
    QPainterPath tab;
    tab.addRoundedRect(QRectF(r.left(), r.top() - r.height() * 0.12, r.width() * 0.45, r.height() * 0.2), 3,
                       3);
    p.setPen(QPen(QColor(150, 110, 20), 1.5));
    p.setBrush(QColor(240, 196, 80));
    p.drawPath(tab);
    p.drawRoundedRect(r, 4, 4);
    p.setBrush(QColor(250, 214, 110));
    p.drawRoundedRect(r.adjusted(0, r.height() * 0.22, 0, 0), 4, 4);
}

void drawBackupFile(QPainter& p, const QRectF& r) {
    // A box with a lid and a band: the one file everything goes into.
    p.setPen(QPen(QColor(40, 70, 120), 1.5));
    p.setBrush(QColor(90, 140, 210));
    p.drawRoundedRect(r.adjusted(0, r.height() * 0.18, 0, 0), 4, 4);
    p.setBrush(QColor(120, 170, 235));
    p.drawRoundedRect(QRectF(r.left() - 4, r.top(), r.width() + 8, r.height() * 0.24), 3, 3);
    p.setBrush(QColor(230, 236, 245));
    p.drawRect(QRectF(r.center().x() - r.width() * 0.12, r.top() + r.height() * 0.3, r.width() * 0.24,
                      r.height() * 0.5));
}

void drawSheet(QPainter& p, const QPointF& centre, qreal size) {
    const QRectF r(centre.x() - size * 0.38, centre.y() - size * 0.5, size * 0.76, size);
    p.setPen(QPen(QColor(110, 120, 135), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(160, 170, 185), 1));
    for (int i = 1; i <= 3; ++i) {
        const qreal y = r.top() + r.height() * i / 4.5;
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    }
}
}  // namespace

BannerPicture::BannerPicture(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &BannerPicture::tick);
    timer_.start();
}

void BannerPicture::tick() {
    phase_ = (phase_ + 1) % kSteps;
    update();
}

void BannerPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(28, 70, 140));
    sky.setColorAt(1, QColor(120, 175, 230));
    p.fillRect(area, sky);

    const qreal h = area.height();
    const qreal iconH = h * 0.46;
    const qreal y = h * 0.54;
    const QRectF left(area.width() * 0.1, y - iconH / 2, iconH * 1.2, iconH);
    const QRectF right(area.width() * 0.9 - iconH, y - iconH / 2, iconH, iconH);
    drawFolder(p, left);
    drawBackupFile(p, right);

    // The track between them, and the sheets on it.
    const qreal sheet = h * 0.22;
    const qreal from = left.right() + sheet * 0.38 + 6;
    const qreal to = right.left() - sheet * 0.38 - 10;
    p.setPen(QPen(QColor(255, 255, 255, 120), 2, Qt::DashLine));
    p.drawLine(QPointF(from, y), QPointF(to, y));
    for (int i = 0; i < kSheets; ++i) {
        qreal t = qreal((phase_ + i * kSteps / kSheets) % kSteps) / kSteps;
        if (direction_ == Direction::OutOfBackup) t = 1 - t;
        const qreal x = from + (to - from) * t;
        const qreal lift = std::sin(t * 3.14159) * h * 0.12;
        drawSheet(p, QPointF(x, y - lift), sheet);
    }
}

}  // namespace maintenance
