#include "program/program.h"

#include "store/database_table.h"
#include "store/tables.h"

#include <QFileInfo>

namespace app {

TableUnavailable::TableUnavailable(QString fileName, QString path, QString reason)
    : store::StoreError(QStringLiteral("%1: cannot be opened").arg(path).toStdString()),
      fileName_(std::move(fileName)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

QString TableUnavailable::message() const {
    if (!reason_.isEmpty()) return reason_ + QStringLiteral("\n用到它的功能暂不能使用。");
    return QStringLiteral(
               "数据文件已损坏或不是记录文件，无法打开：\n%1\n"
               "用到它的功能暂不能使用。可以用“数据恢复”从备份文件恢复数据。")
        .arg(path_);
}

WorkRunning::WorkRunning(QString work)
    : store::StoreError(QStringLiteral("%1 is running").arg(work).toStdString()), work_(std::move(work)) {}

QString WorkRunning::message() const {
    return QStringLiteral("正在%1，这次操作没有进行。请等%1完成后再试。").arg(work_);
}

LongWork::LongWork(Program& program, QString what) : program_(program) {
    program_.refuseDuringWork();
    program_.runningWork_ = std::move(what);
}

void Program::setOperatorLevel(OperatorLevel level) {
    if (level == operatorLevel_) return;
    operatorLevel_ = level;
    emit operatorChanged(level);
}

void Program::refuseDuringWork() const {
    if (!runningWork_.isEmpty()) throw WorkRunning(runningWork_);
}

Program::Program(QString runDir, QString registryFile)
    : programTitle(defaultTitle()),
      runDir_(std::move(runDir)),
      dataDir_(runDir_ + QStringLiteral("/data/")),
      programDir_(runDir_ + QLatin1Char('/')),
      registry_(std::move(registryFile)) {}

Program::~Program() = default;

QString Program::defaultTitle() { return QStringLiteral("Dorvane管理V2.31版"); }

void Program::endProgram() {
    ++endRequests_;
    emit endRequested();
}

QString Program::settingsFile() const { return dataFile(QLatin1String(store::kSettingsFile)); }

store::Table Program::table(const char* fileName) {
    const QString name = QLatin1String(fileName);
    const QString path = dataFile(name);
    if (unavailable_.count(name)) throw TableUnavailable(name, path, reasons_[name]);
    if (store_.isOpen(path)) return store_.table(path);
    try {
        const store::Layout* layout = store::layoutForFile(name);
        if (!layout) return store_.open(path);
        store::Table t = store_.open(path, *layout);
        // A record file of another table (or of another program's making)
        // under this name would take each value into the wrong field.
        if (t.layout() != *layout) {
            store_.close(path);
            throw store::StoreError("the field list is not the one of this table");
        }
        if (store_.usesDatabase() && !outsidePoll_) {
            outsidePoll_ = new QTimer(this);
            outsidePoll_->setInterval(200);
            connect(outsidePoll_, &QTimer::timeout, this, &Program::takeOutsideChanges);
            outsidePoll_->start();
        }
        return t;
    } catch (const store::DatabaseUnreachable&) {
        // Not the table's fault: it opens once the server is back.
        throw;
    } catch (const store::DatabaseRefused& refused) {
        unavailable_.insert(name);
        reasons_[name] = refused.userText();
        throw TableUnavailable(name, path, refused.userText());
    } catch (const store::StoreError&) {
        // The query result and the print-column copy are made anew by each
        // query and each saved setting: a damaged one is no reason to refuse
        // its successor.
        if (name != QLatin1String(store::kQueryResultFile) && name != QLatin1String(store::kPrintColumnFile))
            unavailable_.insert(name);
        throw TableUnavailable(name, path);
    }
}

bool Program::sharesTables() const {
    try {
        return !store::databaseConnectionOf(dataDir_).isEmpty();
    } catch (const store::StoreError&) {
        return true;  // named, if wrongly: the tables will say so when opened
    }
}

void Program::takeOutsideChanges() {
    // Long work walks the tables by record number: they hold still for it.
    if (!runningWork_.isEmpty()) return;
    std::vector<std::pair<QString, std::vector<store::OutsideChange>>> changed;
    try {
        changed = store_.takeOutsideChanges();
    } catch (const store::StoreError&) {
        return;  // the server is away: tried again at the next tick
    }
    for (const auto& [path, changes] : changed)
        emit recordsChangedElsewhere(QFileInfo(path).fileName(), changes);
}

bool Program::tableIsOpen(const char* fileName) const {
    return store_.isOpen(dataFile(QLatin1String(fileName)));
}

bool Program::tableUnavailable(const char* fileName) const {
    return unavailable_.count(QLatin1String(fileName)) > 0;
}

void Program::holdTable(const char* fileName) { ++holds_[QLatin1String(fileName)]; }

void Program::releaseTable(const char* fileName) {
    const QString name = QLatin1String(fileName);
    const auto it = holds_.find(name);
    if (it == holds_.end()) return;
    if (--it->second > 0) return;
    holds_.erase(it);
    store_.close(dataFile(name));
}

void Program::closeAllTables() {
    refuseDuringWork();
    store_.closeAll();
}

bool Program::claimReport(const TableUnavailable& failure) {
    if (!startingUp_) return true;
    return reported_.insert(failure.fileName()).second;
}

}  // namespace app
