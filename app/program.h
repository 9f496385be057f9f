#pragma once
// The program-wide values, made once at start from the run directory (the
// folder that holds the executable) and handed to every window that needs
// them. Tests make one over a temporary run directory.

#include "platform/registry.h"
#include "store/record_store.h"

#include <QString>

#include <functional>

namespace app {

struct CompanyHeader {
    QString name;     // gsmc
    QString address;  // gsdz
    QString phone1;   // gsdh1
    QString contact;  // lxr
    bool complete() const {
        return !name.isEmpty() && !address.isEmpty() && !phone1.isEmpty() && !contact.isEmpty();
    }
};

class Program {
public:
    // runDir without a trailing separator.
    explicit Program(QString runDir, QString registryFile = platform::Registry::defaultPath());
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    QString programTitle;            // the main window's caption
    QString currentOperator;         // empty until a login succeeds
    int operatorLevel = 0;           // 1 advanced, 0 ordinary
    CompanyHeader companyHeader;     // read once when the main window is made
    int loginFailures = 0;           // wrong passwords during the login

    const QString& runDir() const { return runDir_; }
    const QString& dataDir() const { return dataDir_; }        // runDir + "/data/"
    const QString& programDir() const { return programDir_; }  // runDir + "/"
    QString dataFile(const QString& name) const { return dataDir_ + name; }
    QString settingsFile() const;                              // data/khda.ini

    store::RecordStore& store() { return store_; }
    platform::Registry& registry() { return registry_; }

    // Opens a permanent table of the data folder (creating it empty with its
    // layout when missing) and makes it current. Returns false, after telling
    // the user, when the file is damaged or not a record file.
    bool openTable(const char* fileName);
    // Makes the table current, opening it when needed; false as above.
    bool selectTable(const char* fileName);

    static QString defaultTitle();   // "Dorvane管理V2.31版"

    // Ending the program (exit code 0): windows ask for it here. main() sets
    // the handler that quits the application; without one (tests) the
    // request is only counted.
    void endProgram();
    void setEndHandler(std::function<void()> handler) { endHandler_ = std::move(handler); }
    int endRequests() const { return endRequests_; }

private:
    QString runDir_;
    QString dataDir_;
    QString programDir_;
    store::RecordStore store_;
    platform::Registry registry_;
    std::function<void()> endHandler_;
    int endRequests_ = 0;
};

// The main window's status bar, as other windows may write it (parts 1, 3, 6).
class StatusWriter {
public:
    virtual ~StatusWriter() = default;
    virtual void writeStatus(int part, const QString& text) = 0;
};

}  // namespace app
