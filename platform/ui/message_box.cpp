#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {
ScriptedMessageBoxes* g_script = nullptr;

QMessageBox::Icon iconFor(int flags) {
    switch (flags & 0xF0) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}
}  // namespace

ScriptedMessageBoxes::ScriptedMessageBoxes() : previous_(g_script) { g_script = this; }
ScriptedMessageBoxes::~ScriptedMessageBoxes() { g_script = previous_; }

int ScriptedMessageBoxes::play(const MessageBoxRecord& r) {
    boxes_.push_back(r);
    if (hook_) hook_(r);
    if (answers_.empty()) return 0;
    int a = answers_.front();
    answers_.pop_front();
    return a;
}

int messageBox(const QString& text, int flags, const QString& title, QWidget* parent) {
    if (g_script) return g_script->play({text, flags, title});

    QMessageBox box(parent);
    box.setIcon(iconFor(flags));
    box.setText(text);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    std::vector<QAbstractButton*> buttons;
    switch (flags & 0x0F) {
    case 1:  // OK, Cancel
        buttons.push_back(box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole));
        buttons.push_back(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
        break;
    case 4:  // Yes, No
        buttons.push_back(box.addButton(QStringLiteral("是"), QMessageBox::YesRole));
        buttons.push_back(box.addButton(QStringLiteral("否"), QMessageBox::NoRole));
        break;
    default:
        buttons.push_back(box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole));
        break;
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return int(i);
    // Closed without a button: the last button (Cancel / No), or OK for a lone one.
    return int(buttons.size()) - 1;
}

}  // namespace platform
