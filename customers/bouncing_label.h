#pragma once
// A label that slides to and fro inside its parent, driven by two timers, one
// per direction; exactly one of them runs while its page is shown. Each tick
// gives the text a random shade from black to pure red and moves the label 2
// pixels; at a bound it turns and the other timer takes over.

#include "customers/bouncing_motion.h"

#include <QObject>
#include <QTimer>

class QLabel;

namespace customers {

class BouncingLabel : public QObject {
    Q_OBJECT
public:
    // leftTimerName / rightTimerName are the timers' object names (时钟3 ...);
    // turnPeriod is the period a timer starts with after a turn.
    BouncingLabel(QLabel* label, BounceBounds bounds, int turnPeriod, const QString& leftTimerName,
                  const QString& rightTimerName, QObject* parent = nullptr);

    // Entering the page: the label goes on from where it stands, moving left.
    void start(int leftPeriod);
    // Another page is entered: both timers stop.
    void stop();

    // The timers' handlers (tests call them directly).
    void tickLeft() { tick(BounceDirection::Left); }
    void tickRight() { tick(BounceDirection::Right); }

    QLabel* label() const { return label_; }
    QTimer& leftTimer() { return left_; }
    QTimer& rightTimer() { return right_; }
    const QTimer& leftTimer() const { return left_; }
    const QTimer& rightTimer() const { return right_; }
    BounceBounds bounds() const { return bounds_; }
    int turnPeriod() const { return turnPeriod_; }
    bool running() const { return left_.isActive() || right_.isActive(); }

private:
    void tick(BounceDirection direction);

    QLabel* label_;
    BounceBounds bounds_;
    int turnPeriod_;
    QTimer left_;
    QTimer right_;
};

}  // namespace customers
