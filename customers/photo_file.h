#pragma once
// Choosing a photo: the open-file dialog of the customer forms ("请选择相片",
// every picture the form can show offered) and the whole chosen file, unchanged.

#include <QByteArray>

#include <optional>

class QWidget;

namespace customers {

// The bytes of the chosen file; nothing when the operator cancels or the
// file cannot be read.
std::optional<QByteArray> choosePhoto(QWidget* parent = nullptr);

}  // namespace customers
