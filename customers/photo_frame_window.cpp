#include "customers/photo_frame_window.h"

#include "customers/photo_box.h"
#include "ui_photo_frame_window.h"

namespace customers {

PhotoFrameWindow::PhotoFrameWindow(PhotoBox& target, QWidget* parent)
    : QDialog(parent), target_(target), ui_(std::make_unique<Ui::PhotoFrameWindow>()) {
    ui_->setupUi(this);
    move(50, 50);
    connect(ui_->okButton, &QPushButton::clicked, this, &PhotoFrameWindow::applyChoices);
    connect(ui_->exitButton, &QPushButton::clicked, this, &QDialog::close);
    connect(ui_->colorPicker, &ColorPicker::colorPicked, this, [this](const QColor& color) {
        PhotoStyle style = target_.photoStyle();
        style.background = color;
        target_.applyPhotoStyle(style);
    });
}

PhotoFrameWindow::~PhotoFrameWindow() = default;

void PhotoFrameWindow::applyChoices() {
    PhotoStyle style = target_.photoStyle();
    const std::pair<QRadioButton*, int> borders[] = {
        {ui_->noBorderRadio, PhotoStyle::NoBorder}, {ui_->raisedRadio, PhotoStyle::Raised},
        {ui_->sunkenRadio, PhotoStyle::Sunken},     {ui_->singleLineRadio, PhotoStyle::SingleLine},
        {ui_->frameRadio, PhotoStyle::Frame},
    };
    const std::pair<QRadioButton*, int> modes[] = {
        {ui_->scaledRadio, PhotoStyle::Scaled},
        {ui_->topLeftRadio, PhotoStyle::TopLeft},
        {ui_->centredRadio, PhotoStyle::Centred},
    };
    for (const auto& [radio, border] : borders)
        if (radio->isChecked()) style.border = border;
    for (const auto& [radio, mode] : modes)
        if (radio->isChecked()) style.mode = mode;
    target_.applyPhotoStyle(style);
}

}  // namespace customers
