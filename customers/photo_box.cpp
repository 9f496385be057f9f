#include "customers/photo_box.h"

#include <QPainter>

namespace customers {

PhotoBox::PhotoBox(QWidget* parent) : QFrame(parent) { applyPhotoStyle(style_); }

void PhotoBox::setPhoto(const QByteArray& bytes) {
    bytes_ = bytes;
    image_ = QImage();
    if (!bytes_.isEmpty()) image_.loadFromData(bytes_);
    update();
}

void PhotoBox::applyPhotoStyle(const PhotoStyle& style) {
    style_ = style;
    switch (style_.border) {
        case PhotoStyle::NoBorder:
            setFrameStyle(QFrame::NoFrame);
            break;
        case PhotoStyle::Sunken:
            setFrameStyle(QFrame::Panel | QFrame::Sunken);
            setLineWidth(2);
            break;
        case PhotoStyle::Raised:
            setFrameStyle(QFrame::Panel | QFrame::Raised);
            setLineWidth(2);
            break;
        case PhotoStyle::SingleLine:
            setFrameStyle(QFrame::Box | QFrame::Plain);
            setLineWidth(1);
            break;
        case PhotoStyle::Frame:
        default:
            // A picture frame: a raised band around a sunken edge.
            setFrameStyle(QFrame::Box | QFrame::Raised);
            setLineWidth(1);
            setMidLineWidth(2);
            break;
    }
    update();
}

QRect PhotoBox::pictureRect() const {
    const QRect area = contentsRect();
    if (image_.isNull()) return QRect();
    switch (style_.mode) {
        case PhotoStyle::TopLeft:
            return QRect(area.topLeft(), image_.size());
        case PhotoStyle::Scaled:
            return area;
        case PhotoStyle::Centred:
        default: {
            QRect r(QPoint(), image_.size());
            r.moveCenter(area.center());
            return r;
        }
    }
}

void PhotoBox::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        const QRect area = contentsRect();
        p.fillRect(area, style_.background);
        if (!image_.isNull()) {
            p.setClipRect(area);
            p.drawImage(pictureRect(), image_);
        }
    }
    QFrame::paintEvent(event);  // the border
}

}  // namespace customers
