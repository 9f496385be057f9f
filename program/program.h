#pragma once
// The program-wide values, made once at start from the run directory (the
// folder that holds the executable) and handed to every window that needs
// them. Tests make one over a temporary run directory.
//
// Tables: every record operation goes through a store::Table handle that names
// its file, got from table(). A table that cannot be opened throws
// TableUnavailable, and stays unavailable for the rest of the run: the
// features that need it refuse with its message instead of acting. (Not so
// the query result and the print-column copy, which are made anew each time.)

#include "platform/core/registry.h"
#include "store/record_store.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <set>
#include <vector>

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

// A data file that cannot be opened (damaged, not a record file, unreadable).
class TableUnavailable : public store::StoreError {
public:
    // reason: what the operator is told instead of a damaged file (a
    // database the program may not use).
    TableUnavailable(QString fileName, QString path, QString reason = {});
    const QString& fileName() const { return fileName_; }
    const QString& path() const { return path_; }
    // What the user is told: the file, and that a backup can be restored.
    QString message() const;

private:
    QString fileName_;
    QString path_;
    QString reason_;
};

// A change refused because long work (an import, a backup, a restore ...) is
// under way and holds the tables: nothing was written.
class WorkRunning : public store::StoreError {
public:
    explicit WorkRunning(QString work);
    const QString& work() const { return work_; }
    // What the user is told: what runs, and to try again when it is done.
    QString message() const;

private:
    QString work_;
};

// What the operator logged in may do: an advanced operator manages operators,
// regions, imports and the data; an ordinary one reads.
enum class OperatorLevel { Ordinary, Advanced };

class Program : public QObject {
    Q_OBJECT
public:
    // runDir without a trailing separator.
    explicit Program(QString runDir, QString registryFile = platform::Registry::defaultPath());
    ~Program() override;

    QString programTitle;     // the main window's caption
    QString currentOperator;  // empty until a login succeeds

    CompanyHeader companyHeader;  // read once when the main window is made
    int loginFailures = 0;        // wrong passwords during the login

    OperatorLevel operatorLevel() const { return operatorLevel_; }
    bool isAdvancedOperator() const { return operatorLevel_ == OperatorLevel::Advanced; }
    // Announced with operatorChanged when it changes.
    void setOperatorLevel(OperatorLevel level);

    const QString& runDir() const { return runDir_; }
    const QString& dataDir() const { return dataDir_; }        // runDir + "/data/"
    const QString& programDir() const { return programDir_; }  // runDir + "/"
    QString dataFile(const QString& name) const { return dataDir_ + name; }
    QString settingsFile() const;  // data/khda.ini

    platform::Registry& registry() { return registry_; }

    // --- Tables of the data folder ------------------------------------------
    // The open table fileName ("khb.edb" ...), opened first when needed (a
    // missing permanent table is created empty with its layout). Throws
    // TableUnavailable when it cannot be opened, now or earlier in this run.
    store::Table table(const char* fileName);
    bool tableIsOpen(const char* fileName) const;
    bool tableUnavailable(const char* fileName) const;
    // Uses of a table (see TableUse): a table is closed when its last use
    // ends, and only then.
    void holdTable(const char* fileName);
    void releaseTable(const char* fileName);
    // Closes every table, whoever uses it (before the data files are replaced).
    // Throws WorkRunning, closing nothing, while long work runs.
    void closeAllTables();

    // --- Long work ---------------------------------------------------------
    // What runs now ("导入客户" ...); empty when nothing does. Long work holds
    // the tables it writes: while it runs, closeAllTables() and the changes
    // of the record models refuse (WorkRunning). Started and ended by
    // LongWork.
    const QString& runningWork() const { return runningWork_; }
    // Throws WorkRunning while long work runs.
    void refuseDuringWork() const;

    // Whether a failed table is to be told now: during start-up each file is
    // told once; after it, every action that needs the table tells why it
    // refuses.
    bool claimReport(const TableUnavailable& failure);
    void finishStartUp() { startingUp_ = false; }

    static QString defaultTitle();  // "Dorvane管理V2.31版"

    // Ending the program (exit code 0): windows ask for it here.
    void endProgram();
    int endRequests() const { return endRequests_; }

    // --- Other desks -------------------------------------------------------
    // Whether the data folder's settings name a shared database for its
    // customers, regions, operators and persons.
    bool sharesTables() const;
    // With a shared database, what other desks change is taken in from the
    // event loop a few times a second (never while long work runs) and
    // announced by recordsChangedElsewhere; the record models turn it into
    // their notices.
    void takeOutsideChanges();

signals:
    void endRequested();
    // Other desks changed records of the table fileName ("khb.edb" ...).
    void recordsChangedElsewhere(const QString& fileName, const std::vector<store::OutsideChange>& changes);
    // The operator's level changed (a login, an operator change).
    void operatorChanged(app::OperatorLevel level);

private:
    QString runDir_;
    QString dataDir_;
    QString programDir_;
    store::RecordStore store_;
    platform::Registry registry_;
    std::map<QString, int> holds_;        // uses by file name
    std::set<QString> unavailable_;       // file names that failed to open
    std::map<QString, QString> reasons_;  // ... and why, when it was not a damaged file
    std::set<QString> reported_;          // ... and were told during start-up
    bool startingUp_ = true;
    int endRequests_ = 0;
    QString runningWork_;
    OperatorLevel operatorLevel_ = OperatorLevel::Ordinary;
    QTimer* outsidePoll_ = nullptr;
    friend class LongWork;
};

// Long work for as long as it lives. Throws WorkRunning when other work runs.
class LongWork {
public:
    LongWork(Program& program, QString what);
    ~LongWork() { program_.runningWork_.clear(); }
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

private:
    Program& program_;
};

// One use of a table by a window: the table is held while the use lives, and
// closed when its last use ends. Opening is left to Program::table(), which
// the window calls where a failure can be told.
class TableUse {
public:
    TableUse(Program& program, const char* fileName) : program_(&program), fileName_(fileName) {
        program_->holdTable(fileName_);
    }
    ~TableUse() { release(); }
    TableUse(const TableUse&) = delete;
    TableUse& operator=(const TableUse&) = delete;

    store::Table table() const { return program_->table(fileName_); }
    // Ends the use early.
    void release() {
        if (program_) program_->releaseTable(fileName_);
        program_ = nullptr;
    }

private:
    Program* program_;
    const char* fileName_;
};

// The main window's status bar, as other windows may write it (parts 1, 3, 6).
class StatusWriter {
public:
    virtual ~StatusWriter() = default;
    virtual void writeStatus(int part, const QString& text) = 0;
};

}  // namespace app
