#pragma once
// A picture box that holds a photo as the bytes of a picture file, unchanged.
// BMP, JPEG, PNG and GIF show; bytes that are no picture show an empty box
// but are kept all the same. Border, placement and background follow its
// PhotoStyle.

#include "customers/photo_style.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>

namespace customers {

class PhotoBox : public QFrame {
    Q_OBJECT
public:
    explicit PhotoBox(QWidget* parent = nullptr);

    void setPhoto(const QByteArray& bytes);
    void clearPhoto() { setPhoto(QByteArray()); }
    const QByteArray& photo() const { return bytes_; }
    // True when the bytes decoded to a picture that is shown.
    bool showsPicture() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }

    void applyPhotoStyle(const PhotoStyle& style);
    const PhotoStyle& photoStyle() const { return style_; }
    // Where the picture is drawn inside the box for the present style.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray bytes_;
    QImage image_;
    PhotoStyle style_;
};

}  // namespace customers
