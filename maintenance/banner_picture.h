#pragma once
// The moving picture across the top of the backup and restore windows: data
// sheets travelling between a folder and a backup file, towards the file for
// a backup and out of it for a restore. Purely decorative.

#include <QTimer>
#include <QWidget>

namespace maintenance {

class BannerPicture : public QWidget {
    Q_OBJECT
public:
    enum class Direction { IntoBackup, OutOfBackup };

    explicit BannerPicture(QWidget* parent = nullptr);

    void setDirection(Direction d) { direction_ = d; }
    // One step of the movement (the timer's tick).
    void tick();
    int phase() const { return phase_; }
    QTimer& timer() { return timer_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Direction direction_ = Direction::IntoBackup;
    int phase_ = 0;
    QTimer timer_;
};

}  // namespace maintenance
