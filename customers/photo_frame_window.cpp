#include "customers/photo_frame_window.h"

#include "customers/photo_box.h"
#include "ui_photo_frame_window.h"

namespace customers {

PhotoFrameWindow::PhotoFrameWindow(PhotoBox& target, QWidget* parent)
    : QDialog(parent), target_(target), ui_(std::make_unique<Ui::PhotoFrameWindow>()) {
    ui_->setupUi(this);
    move(50, 50);
    connect(ui_->按钮1, &QPushButton::clicked, this, &PhotoFrameWindow::applyChoices);
    connect(ui_->按钮2, &QPushButton::clicked, this, &QDialog::close);
    connect(ui_->颜色选择器1, &ColorPicker::colorPicked, this, [this](const QColor& color) {
        PhotoStyle style = target_.photoStyle();
        style.background = color;
        target_.applyPhotoStyle(style);
    });
}

PhotoFrameWindow::~PhotoFrameWindow() = default;

void PhotoFrameWindow::applyChoices() {
    PhotoStyle style = target_.photoStyle();
    const std::pair<QRadioButton*, int> borders[] = {
        {ui_->单选框1, PhotoStyle::NoBorder}, {ui_->单选框2, PhotoStyle::Raised},
        {ui_->单选框3, PhotoStyle::Sunken},   {ui_->单选框4, PhotoStyle::SingleLine},
        {ui_->单选框5, PhotoStyle::Frame},
    };
    const std::pair<QRadioButton*, int> modes[] = {
        {ui_->单选框6, PhotoStyle::Scaled},
        {ui_->单选框7, PhotoStyle::TopLeft},
        {ui_->单选框8, PhotoStyle::Centred},
    };
    for (const auto& [radio, border] : borders)
        if (radio->isChecked()) style.border = border;
    for (const auto& [radio, mode] : modes)
        if (radio->isChecked()) style.mode = mode;
    target_.applyPhotoStyle(style);
}

}  // namespace customers
