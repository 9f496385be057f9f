#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {
ScriptedMessageBoxes* g_script = nullptr;

QMessageBox::Icon iconFor(int flags) {
    switch (flags & 0xF0) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        case 48:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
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

Answer answerOf(int flags, int index) {
    switch (flags & 0x0F) {
        case 1:
            return index == 0 ? Answer::Ok : Answer::Cancel;
        case 4:
            return index == 0 ? Answer::Yes : Answer::No;
        default:
            return Answer::Ok;
    }
}

Answer ask(const QString& text, int flags, const QString& title, QWidget* parent) {
    return answerOf(flags, messageBox(text, flags, title, parent));
}

int messageBox(const QString& text, int flags, const QString& title, QWidget* parent) {
    if (g_script) return g_script->play({text, flags, title});

    MessageBoxDialog dialog(text, flags, title, parent);
    return dialog.exec();
}

MessageBoxDialog::MessageBoxDialog(const QString& text, int flags, const QString& title, QWidget* parent)
    : box_(parent) {
    box_.setIcon(iconFor(flags));
    box_.setText(text);
    box_.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    switch (flags & 0x0F) {
        case 1:  // OK, Cancel
            buttons_.push_back(box_.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole));
            buttons_.push_back(box_.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
            break;
        case 4:  // Yes, No
            buttons_.push_back(box_.addButton(QStringLiteral("是"), QMessageBox::YesRole));
            buttons_.push_back(box_.addButton(QStringLiteral("否"), QMessageBox::NoRole));
            break;
        default:
            buttons_.push_back(box_.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole));
            break;
    }
    box_.setDefaultButton(static_cast<QPushButton*>(buttons_.front()));
    // Escape and the close box give the last button: Cancel, No, or a lone OK.
    box_.setEscapeButton(buttons_.back());
}

int MessageBoxDialog::exec() {
    box_.exec();
    return answer();
}

int MessageBoxDialog::answer() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (box_.clickedButton() == buttons_[i]) return int(i);
    return int(buttons_.size()) - 1;
}

}  // namespace platform
