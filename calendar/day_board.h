#pragma once
// A bordered canvas that keeps what is drawn on it until it is drawn over.
//
// Drawing goes into an off-screen image the size of the client area (inside
// the border); repaints of the widget only copy that image to the screen.
// Coordinates are client pixels.

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

namespace calendar {

class DayBoard : public QFrame {
    Q_OBJECT
public:
    explicit DayBoard(QWidget* parent = nullptr);

    QSize clientSize() const;
    const QImage& image() const;

    // Starts a fresh canvas filled with the colour.
    void setBackgroundColor(const QColor& c);
    void setPenColor(const QColor& c) { pen_ = c; }
    void setBrushColor(const QColor& c) { brush_ = c; }
    void setTextColor(const QColor& c) { text_ = c; }

    // Fills the rectangle with the background colour.
    void clearRect(int left, int top, int width, int height);
    void drawLine(int x1, int y1, int x2, int y2);
    // Outlined with the pen and filled with the brush; x2 and y2 lie just outside.
    void drawRectangle(int x1, int y1, int x2, int y2);
    // Writes text with its top-left corner at (x, y), on a transparent background.
    void writeText(int x, int y, const QString& text);
    QSize textSize(const QString& text) const;

signals:
    // Left button pressed inside the client area, in client pixels.
    void leftPressed(QPoint position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage& canvas();
    void changed();

    mutable QImage image_;
    QColor background_{Qt::white};
    QColor pen_{Qt::black};
    QColor brush_{Qt::white};
    QColor text_{Qt::black};
};

}  // namespace calendar
