#include "customers/color_picker.h"

#include <QPainter>
#include <QPixmap>

namespace customers {

namespace {
struct Named {
    unsigned rgb;
    const char16_t* name;
};
// The sixteen classic colours.
const Named kColors[] = {
    {0x000000, u"黑色"}, {0x800000, u"深红"}, {0x008000, u"深绿"}, {0x808000, u"橄榄色"},
    {0x000080, u"深蓝"}, {0x800080, u"紫色"}, {0x008080, u"青色"}, {0xC0C0C0, u"银色"},
    {0x808080, u"灰色"}, {0xFF0000, u"红色"}, {0x00FF00, u"绿色"}, {0xFFFF00, u"黄色"},
    {0x0000FF, u"蓝色"}, {0xFF00FF, u"品红"}, {0x00FFFF, u"浅青"}, {0xFFFFFF, u"白色"},
};
}  // namespace

ColorPicker::ColorPicker(QWidget* parent) : QComboBox(parent) {
    for (const Named& c : kColors) addColor(QColor::fromRgb(c.rgb), QString::fromUtf16(c.name));
    setColor(QColor(0xC0, 0xC0, 0xC0));
    connect(this, &QComboBox::activated, this, [this](int) { emit colorPicked(color()); });
}

int ColorPicker::addColor(const QColor& color, const QString& name) {
    QPixmap swatch(16, 12);
    swatch.fill(color);
    {
        QPainter p(&swatch);
        p.setPen(Qt::black);
        p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    addItem(QIcon(swatch), name, color);
    return count() - 1;
}

QColor ColorPicker::color() const { return currentData().value<QColor>(); }

void ColorPicker::setColor(const QColor& color) {
    int index = findData(color);
    if (index < 0) index = addColor(color, color.name());
    setCurrentIndex(index);
}

}  // namespace customers
