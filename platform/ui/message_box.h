#pragma once
// Every message box of the program goes through messageBox().
//
// flags are the classic style flags: 0 OK only, 16 stop icon, 32 question
// icon, 48 exclamation icon, 64 information icon, 65 information icon with
// OK and Cancel, 49 exclamation icon with OK and Cancel, 52 exclamation icon
// with Yes and No. The result counts the buttons from 0 (0 = OK or Yes).

#include <QMessageBox>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace platform {

namespace box {
inline constexpr int Ok = 0;
inline constexpr int Stop = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int ExclamationOkCancel = 49;
inline constexpr int ExclamationYesNo = 52;
inline constexpr int Information = 64;
inline constexpr int InformationOkCancel = 65;
}  // namespace box

// Shows a modal box and returns the index of the button pressed (0 first).
// An empty title shows the application's display name.
int messageBox(const QString& text, int flags = 0, const QString& title = {}, QWidget* parent = nullptr);

// The button a box was answered with, by name.
enum class Answer { Ok, Cancel, Yes, No };
// The named answer of a box with these flags whose button `index` was pressed.
Answer answerOf(int flags, int index);
// Shows a modal box, as messageBox(), and returns the button pressed by name.
Answer ask(const QString& text, int flags, const QString& title = {}, QWidget* parent = nullptr);

// The real box messageBox() shows when no script runs.
class MessageBoxDialog {
public:
    MessageBoxDialog(const QString& text, int flags, const QString& title, QWidget* parent);
    QMessageBox& box() { return box_; }
    // Shows the box modally and returns the answer.
    int exec();
    // The index of the button pressed; the last button (Cancel / No, or the
    // lone OK) when the box was closed any other way.
    int answer() const;

private:
    QMessageBox box_;
    std::vector<QAbstractButton*> buttons_;
};

// The box as it was asked for.
struct MessageBoxRecord {
    QString text;
    int flags = 0;
    QString title;
};

// Test seam: while an instance lives, boxes are recorded instead of shown and
// answered from the script (first button when the script is empty).
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void answer(int button) { answers_.push_back(button); }
    // Runs when the box is asked for (e.g. to look at the state at that moment).
    void onBox(std::function<void(const MessageBoxRecord&)> f) { hook_ = std::move(f); }
    const std::vector<MessageBoxRecord>& boxes() const { return boxes_; }
    std::vector<MessageBoxRecord> take() {
        auto b = std::move(boxes_);
        boxes_.clear();
        return b;
    }
    void clear() {
        boxes_.clear();
        answers_.clear();
    }

private:
    friend int messageBox(const QString&, int, const QString&, QWidget*);
    int play(const MessageBoxRecord& r);
    std::vector<MessageBoxRecord> boxes_;
    std::deque<int> answers_;
    std::function<void(const MessageBoxRecord&)> hook_;
    ScriptedMessageBoxes* previous_ = nullptr;
};

}  // namespace platform
