#pragma once
// The photo frame window ("相片框属性窗口"): sets the border, the placement and
// the background colour of the customer form page's picture box. 确定 applies
// the checked choices at once (a group with nothing checked stays as it is);
// a colour applies as soon as it is picked. The window opens with nothing
// checked and does not show the box's present style.

#include <QDialog>

#include <memory>

namespace Ui {
class PhotoFrameWindow;
}

namespace customers {

class PhotoBox;

class PhotoFrameWindow : public QDialog {
    Q_OBJECT
public:
    explicit PhotoFrameWindow(PhotoBox& target, QWidget* parent = nullptr);
    ~PhotoFrameWindow() override;

    // 确定: applies the checked border and display mode to the box.
    void applyChoices();

private:
    PhotoBox& target_;
    std::unique_ptr<Ui::PhotoFrameWindow> ui_;
};

}  // namespace customers
