#include "customers/region_combo_box.h"

#include <QLineEdit>

namespace customers {

RegionComboBox::RegionComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
}

void RegionComboBox::showPopup() {
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

}  // namespace customers
