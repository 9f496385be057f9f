#pragma once
// One way to run long work (an import, an export, a backup ...) from a
// window: while a LongWorkRun lives, the program knows the work runs (tables
// cannot be closed under it, the record models refuse other changes with a
// clear word) and input to every window but the one running it is held off,
// so nothing can start beside it while its progress lets events through.

#include "program/program.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace app {

// Holds off mouse, keyboard and close input to every window but `window`
// for as long as it lives (timers, painting and the work's own window go on).
class InputHold : public QObject {
public:
    explicit InputHold(QWidget* window);
    ~InputHold() override;
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};

class LongWorkRun {
public:
    // Throws WorkRunning (and holds nothing) when other long work runs.
    LongWorkRun(Program& program, QWidget* window, QString what)
        : work_(program, std::move(what)), hold_(window) {}

private:
    LongWork work_;
    InputHold hold_;
};

}  // namespace app
