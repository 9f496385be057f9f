#pragma once
// A narrow pair of arrow buttons, up over down, that steps a value in a box beside it.

#include <QWidget>

class QToolButton;

namespace calendar {

class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent = nullptr);

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    void up();
    void down();

private:
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace calendar
