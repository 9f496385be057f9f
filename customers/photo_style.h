#pragma once
// How a picture box frames and places its photo.

#include <QColor>

namespace customers {

struct PhotoStyle {
    enum Border { NoBorder = 0, Sunken = 1, Raised = 2, Frame = 4, SingleLine = 5 };
    enum Mode { TopLeft = 0, Scaled = 1, Centred = 2 };

    int border = Frame;
    int mode = Centred;
    QColor background = QColor(0xC0, 0xC0, 0xC0);  // silver

    // The customer form page's box: frame, silver, centred at its own size.
    static PhotoStyle formPage() { return {}; }
    // The add-record window's box: frame, silver, scaled to the box.
    static PhotoStyle addRecordWindow() { return {Frame, Scaled, QColor(0xC0, 0xC0, 0xC0)}; }

    bool operator==(const PhotoStyle&) const = default;
};

// A colour as the classic 0xBBGGRR value, and back.
inline unsigned bgrValue(const QColor& c) {
    return unsigned(c.red()) | unsigned(c.green()) << 8 | unsigned(c.blue()) << 16;
}
inline QColor fromBgrValue(unsigned bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

}  // namespace customers
