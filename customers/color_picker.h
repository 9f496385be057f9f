#pragma once
// A colour picker: a drop-down of colour swatches. Picking one reports it at
// once.

#include <QColor>
#include <QComboBox>

namespace customers {

class ColorPicker : public QComboBox {
    Q_OBJECT
public:
    explicit ColorPicker(QWidget* parent = nullptr);

    QColor color() const;
    // Shows the colour (added to the list when missing) without reporting it.
    void setColor(const QColor& color);

signals:
    void colorPicked(const QColor& color);

private:
    int addColor(const QColor& color, const QString& name);
};

}  // namespace customers
