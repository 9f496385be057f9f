#pragma once
// Every handler of a window that touches the data files is connected through
// guarded(): a store failure inside it ends that one action with one message
// box, and nothing reaches Qt's event delivery. A handler changes its window
// only after its file work has succeeded, so a failed action leaves the window
// as it was.
//
//     connect(ui_->按钮2, &QPushButton::clicked, this, app::guarded(program_, this, [this] { save(); }));

#include "program/program.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <type_traits>

namespace app {

// The message for a file that fails while the program works with it.
QString storeFailureText();
// The message for a shared database that cannot be reached: nothing was
// written, and the next try reconnects.
QString databaseUnreachableText();

// Runs action; a StoreError thrown from it is told to the user (parent owns the
// box) and the result is false.
bool runGuarded(Program& program, QWidget* parent, const std::function<void()>& action);

// A slot for QObject::connect that runs action through runGuarded. The
// signal's arguments are handed on to an action that takes them; an action
// that takes none is called without them.
template <typename Action>
auto guarded(Program& program, QWidget* parent, Action action) {
    return [&program, parent = QPointer<QWidget>(parent), action = std::move(action)](const auto&... args) {
        runGuarded(program, parent, [&] {
            if constexpr (std::is_invocable_v<const Action&, decltype(args)...>)
                action(args...);
            else
                action();
        });
    };
}

}  // namespace app
