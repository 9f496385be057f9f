#include "program/long_work.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace app {

InputHold::InputHold(QWidget* window) : window_(window) {
    if (qApp) qApp->installEventFilter(this);
}

InputHold::~InputHold() {
    if (qApp) qApp->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::Close:
            break;
        default:
            return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    const QWidget* allowed = window_ ? window_->window() : nullptr;
    // The work's own window (its 取消 button) and what it opens stay usable.
    for (const QWidget* w = widget->window(); w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == allowed) return false;
    return true;
}

}  // namespace app
