#include "calendar/day_board.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace calendar {

DayBoard::DayBoard(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

QSize DayBoard::clientSize() const { return contentsRect().size(); }

const QImage& DayBoard::image() const { return const_cast<DayBoard*>(this)->canvas(); }

QImage& DayBoard::canvas() {
    const QSize size = clientSize().expandedTo(QSize(1, 1));
    if (image_.size() != size) {
        QImage fresh(size, QImage::Format_RGB32);
        fresh.fill(background_);
        if (!image_.isNull()) {
            QPainter p(&fresh);
            p.drawImage(0, 0, image_);
        }
        image_ = fresh;
    }
    return image_;
}

void DayBoard::setBackgroundColor(const QColor& c) {
    background_ = c;
    image_ = QImage();
    changed();
}

void DayBoard::changed() { update(contentsRect()); }

void DayBoard::clearRect(int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) return;
    QPainter p(&canvas());
    p.fillRect(QRect(left, top, width, height), background_);
    changed();
}

void DayBoard::drawLine(int x1, int y1, int x2, int y2) {
    QPainter p(&canvas());
    p.setPen(QPen(pen_, 0));
    p.drawLine(x1, y1, x2, y2);
    changed();
}

void DayBoard::drawRectangle(int x1, int y1, int x2, int y2) {
    if (x2 - x1 < 1 || y2 - y1 < 1) return;
    QPainter p(&canvas());
    p.setPen(QPen(pen_, 0));
    p.setBrush(brush_);
    // A one-pixel outline of QRect(x, y, w, h) covers w + 1 pixels.
    p.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    changed();
}

void DayBoard::writeText(int x, int y, const QString& text) {
    QPainter p(&canvas());
    p.setFont(font());
    p.setPen(text_);
    p.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(font());
    p.drawText(x, y + metrics.ascent(), text);
    changed();
}

QSize DayBoard::textSize(const QString& text) const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void DayBoard::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.drawImage(contentsRect().topLeft(), canvas());
}

void DayBoard::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint() - contentsRect().topLeft();
    if (event->button() == Qt::LeftButton && QRect(QPoint(0, 0), clientSize()).contains(at)) {
        emit leftPressed(at);
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void DayBoard::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    canvas();
}

}  // namespace calendar
