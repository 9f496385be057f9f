#include "customers/bouncing_label.h"

#include <QLabel>
#include <QRandomGenerator>

namespace customers {

BouncingLabel::BouncingLabel(QLabel* label, BounceBounds bounds, int turnPeriod, const QString& leftTimerName,
                             const QString& rightTimerName, QObject* parent)
    : QObject(parent), label_(label), bounds_(bounds), turnPeriod_(turnPeriod) {
    left_.setObjectName(leftTimerName);
    right_.setObjectName(rightTimerName);
    connect(&left_, &QTimer::timeout, this, &BouncingLabel::tickLeft);
    connect(&right_, &QTimer::timeout, this, &BouncingLabel::tickRight);
}

void BouncingLabel::start(int leftPeriod) {
    right_.stop();
    left_.start(leftPeriod);
}

void BouncingLabel::stop() {
    left_.stop();
    right_.stop();
}

void BouncingLabel::tick(BounceDirection direction) {
    // A colour value from 0 to 255 is a shade of red: red = value, green and
    // blue 0.
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, QColor(int(QRandomGenerator::global()->bounded(256)), 0, 0));
    label_->setPalette(palette);

    const BounceState next = bounceStep({label_->x(), direction}, bounds_);
    label_->move(next.x, label_->y());
    if (next.direction == direction) return;
    QTimer& self = direction == BounceDirection::Left ? left_ : right_;
    QTimer& other = direction == BounceDirection::Left ? right_ : left_;
    self.stop();
    other.start(turnPeriod_);
}

}  // namespace customers
