#pragma once
// The customer form's region box: an editable drop-down that tells when its
// list is about to open, so the list can be rebuilt first. Typing is not
// restricted and nothing is completed by the box itself.

#include <QComboBox>

namespace customers {

class RegionComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit RegionComboBox(QWidget* parent = nullptr);
    void showPopup() override;

signals:
    void aboutToShowPopup();
};

}  // namespace customers
