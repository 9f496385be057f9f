// Draws the program's small pictures (tool bar, splash, tray ...) as PNG
// files at build time, so the source tree carries no binary images.
// Usage: make_pictures OUTPUT_FOLDER ICON_SIZE...
// The program icon (program_SIZE.png, one file per ICON_SIZE) is the picture
// of the windows, the launcher entry and the tray: a filing cabinet with a
// customer's card on top. The tray picture is its 16-pixel form.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

bool save(const QString& folder, const char* name, int w, int h, const Draw& draw,
          bool sixteenColours = false) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, !sixteenColours);
        draw(p);
    }
    if (sixteenColours) {
        QList<QRgb> table;
        for (Qt::GlobalColor c :
             {Qt::black, Qt::white, Qt::darkGray, Qt::gray, Qt::lightGray, Qt::red, Qt::green, Qt::blue,
              Qt::cyan, Qt::magenta, Qt::yellow, Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkYellow})
            table << QColor(c).rgb();
        table << qRgba(0, 0, 0, 0);
        img = img.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
    }
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void page(QPainter& p, QRectF r) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(120, 120, 160), 1));
    for (qreal y = r.top() + 4; y < r.bottom() - 2; y += 3)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void plus(QPainter& p, QPointF c, qreal s, QColor colour) {
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - s), QPointF(c.x(), c.y() + s));
}

void person(QPainter& p, QPointF at, qreal scale, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(at.x(), at.y()), 3.5 * scale, 3.5 * scale);
    p.drawRoundedRect(QRectF(at.x() - 6 * scale, at.y() + 4.5 * scale, 12 * scale, 9 * scale), 3 * scale,
                      3 * scale);
}

void arrow(QPainter& p, bool left) {
    QPolygonF tri;
    if (left)
        tri << QPointF(4, 12) << QPointF(13, 4) << QPointF(13, 20);
    else
        tri << QPointF(20, 12) << QPointF(11, 4) << QPointF(11, 20);
    p.setPen(QPen(QColor(20, 60, 20), 1));
    p.setBrush(QColor(60, 170, 60));
    p.drawPolygon(tri);
    p.drawRect(left ? QRectF(13, 9, 7, 6) : QRectF(4, 9, 7, 6));
}

// The program icon at 16 pixels, pixel by pixel in the sixteen colours of a
// tray icon: the card, the cabinet, two drawers with their handles.
void programIconSmall(QPainter& p) {
    p.setPen(Qt::darkGray);
    p.setBrush(Qt::white);
    p.drawRect(QRect(4, 0, 7, 5));
    p.setPen(Qt::blue);
    p.drawLine(6, 2, 9, 2);
    p.setPen(Qt::darkBlue);
    p.setBrush(Qt::blue);
    p.drawRect(QRect(1, 4, 13, 11));
    p.setBrush(Qt::lightGray);
    p.drawRect(QRect(3, 6, 9, 3));
    p.drawRect(QRect(3, 10, 9, 3));
    p.setPen(Qt::black);
    p.drawLine(6, 7, 9, 7);
    p.drawLine(6, 11, 9, 11);
}

// The program icon from 32 pixels up: the same picture, drawn smooth, with
// a person and lines on the card.
void programIconLarge(QPainter& p, int size) {
    const qreal s = size / 64.0;  // drawn on a 64 x 64 grid
    p.scale(s, s);
    const qreal line = std::max(1.0, size / 48.0) / s;  // about one pixel per 48 of size

    // The card, standing out of the cabinet's top.
    p.setPen(QPen(QColor(70, 70, 80), line));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(15, 2, 34, 26), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 170));
    p.drawEllipse(QPointF(23.5, 9.5), 3.5, 3.5);
    p.drawRoundedRect(QRectF(18, 14, 11, 7), 3, 3);
    p.setPen(QPen(QColor(120, 120, 160), line * 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 8), QPointF(45, 8));
    p.drawLine(QPointF(32, 13), QPointF(45, 13));
    p.drawLine(QPointF(32, 18), QPointF(41, 18));

    // The cabinet.
    QLinearGradient body(QPointF(0, 18), QPointF(0, 62));
    body.setColorAt(0, QColor(110, 150, 215));
    body.setColorAt(1, QColor(45, 80, 150));
    p.setPen(QPen(QColor(25, 45, 95), line));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(5, 18, 54, 44), 4, 4);

    // Two drawers, each with its handle and label slot.
    for (qreal top : {24.0, 43.0}) {
        QLinearGradient face(QPointF(0, top), QPointF(0, top + 14));
        face.setColorAt(0, QColor(215, 230, 250));
        face.setColorAt(1, QColor(170, 195, 235));
        p.setPen(QPen(QColor(25, 45, 95), line));
        p.setBrush(face);
        p.drawRoundedRect(QRectF(11, top, 42, 14), 2, 2);
        p.setBrush(QColor(40, 45, 60));
        p.drawRoundedRect(QRectF(25, top + 8, 14, 3), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(27, top + 2.5, 10, 4));
    }
}

void programIcon(QPainter& p, int size) {
    if (size < 32) {
        p.scale(size / 16.0, size / 16.0);
        programIconSmall(p);
    } else {
        programIconLarge(p, size);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_pictures OUTPUT_FOLDER ICON_SIZE...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = true;

    ok &= save(out, "add_record.png", 24, 24, [](QPainter& p) {
        page(p, QRectF(3.5, 2.5, 14, 19));
        plus(p, QPointF(17, 17), 4.5, QColor(0, 140, 0));
    });
    ok &= save(out, "add_user.png", 24, 24, [](QPainter& p) {
        person(p, QPointF(10, 6), 1.2, QColor(40, 90, 170));
        plus(p, QPointF(18, 18), 4.5, QColor(0, 140, 0));
    });
    ok &= save(out, "add_region.png", 24, 24, [](QPainter& p) {
        p.setPen(QPen(QColor(90, 60, 20), 1.5));
        p.drawLine(QPointF(6, 5), QPointF(6, 19));
        p.drawLine(QPointF(6, 10), QPointF(12, 10));
        p.drawLine(QPointF(6, 18), QPointF(12, 18));
        p.setPen(QPen(QColor(120, 80, 0), 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(2.5, 2.5, 7, 5));
        p.drawRect(QRectF(11.5, 7.5, 7, 5));
        p.drawRect(QRectF(11.5, 15.5, 7, 5));
        plus(p, QPointF(19, 5), 3.5, QColor(0, 140, 0));
    });
    ok &= save(out, "settings.png", 24, 24, [](QPainter& p) {
        p.setPen(QPen(QColor(70, 70, 90), 1));
        p.setBrush(QColor(150, 150, 170));
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.translate(12, 12);
            t.rotate(i * 45);
            gear.addPolygon(t.map(QPolygonF(QRectF(-2, -10.5, 4, 5))));
        }
        gear.addEllipse(QPointF(12, 12), 7, 7);
        p.drawPath(gear.simplified());
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 12), 3, 3);
    });
    ok &= save(out, "print.png", 24, 24, [](QPainter& p) {
        page(p, QRectF(6.5, 2.5, 11, 9));
        p.setPen(QPen(QColor(50, 50, 50), 1));
        p.setBrush(QColor(170, 170, 170));
        p.drawRoundedRect(QRectF(2.5, 10.5, 19, 8), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 16.5, 11, 5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 170, 0));
        p.drawEllipse(QPointF(18.5, 13), 1.2, 1.2);
    });
    ok &= save(out, "previous.png", 24, 24, [](QPainter& p) { arrow(p, true); });
    ok &= save(out, "next.png", 24, 24, [](QPainter& p) { arrow(p, false); });
    ok &= save(out, "music.png", 24, 24, [](QPainter& p) {
        p.setPen(QPen(QColor(30, 30, 120), 2));
        p.drawLine(QPointF(9, 18), QPointF(9, 4));
        p.drawLine(QPointF(19, 16), QPointF(19, 2));
        p.setPen(QPen(QColor(30, 30, 120), 3));
        p.drawLine(QPointF(9, 4.5), QPointF(19, 2.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 30, 120));
        p.drawEllipse(QPointF(6, 18.5), 3.5, 2.8);
        p.drawEllipse(QPointF(16, 16.5), 3.5, 2.8);
    });
    ok &= save(out, "help.png", 24, 24, [](QPainter& p) {
        p.setPen(QPen(QColor(20, 60, 150), 1));
        p.setBrush(QColor(70, 130, 220));
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(8, 5, 8, 8), 180 * 16, -220 * 16);
        p.drawLine(QPointF(13.5, 12.5), QPointF(12, 14.5));
        p.drawPoint(QPointF(12, 18));
    });
    ok &= save(out, "splash.png", 48, 80, [](QPainter& p) {
        // A filing cabinet with two drawers.
        p.setPen(QPen(QColor(60, 60, 80), 1));
        p.setBrush(QColor(110, 140, 190));
        p.drawRoundedRect(QRectF(4.5, 6.5, 39, 70), 3, 3);
        p.setBrush(QColor(190, 210, 240));
        p.drawRect(QRectF(8.5, 12.5, 31, 26));
        p.drawRect(QRectF(8.5, 44.5, 31, 26));
        p.setBrush(QColor(60, 60, 80));
        p.drawRect(QRectF(19.5, 22.5, 9, 3));
        p.drawRect(QRectF(19.5, 54.5, 9, 3));
        page(p, QRectF(14.5, 0.5, 19, 15));
    });
    ok &= save(out, "user_admin.png", 40, 48, [](QPainter& p) {
        person(p, QPointF(14, 10), 1.6, QColor(40, 90, 170));
        person(p, QPointF(26, 18), 1.6, QColor(200, 120, 30));
        p.setPen(QPen(QColor(120, 90, 0), 1));
        p.setBrush(QColor(240, 200, 60));
        p.drawEllipse(QPointF(11, 38), 5, 5);
        p.drawRect(QRectF(15.5, 36.5, 18, 3));
        p.drawRect(QRectF(28.5, 39.5, 3, 4));
    });
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "not an icon size: %s\n", argv[i]);
            return 2;
        }
        const QByteArray name = "program_" + QByteArray::number(size) + ".png";
        ok &= save(
            out, name.constData(), size, size, [size](QPainter& p) { programIcon(p, size); }, size < 32);
    }
    ok &= save(
        out, "tray.png", 16, 16, [](QPainter& p) { programIcon(p, 16); }, true);
    return ok ? 0 : 1;
}
