#pragma once
// The program's QApplication. A record file that fails while the program
// runs (disk full, a file damaged behind its back) must not take the program
// down from inside an event handler: the failure is reported in a message
// box and the action that met it ends there.

#include <QApplication>

#include <functional>

namespace app {

// Runs deliver(); a StoreError thrown from it is reported to the user and
// turned into "not handled" (false).
bool deliverReportingStoreErrors(const std::function<bool()>& deliver);

QString storeFailureText();  // the message shown for such a failure

class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace app
