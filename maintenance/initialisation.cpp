#include "maintenance/initialisation.h"

#include "maintenance/file_tools.h"
#include "maintenance/safety_copy.h"
#include "program/company_info.h"
#include "program/program.h"
#include "store/database_copy.h"
#include "store/database_table.h"
#include "store/tables.h"

#include <QTemporaryDir>

namespace maintenance {

namespace {

struct Step {
    const char* table;  // a table to empty, or null for the settings section
    QString text;
};

const std::vector<Step>& steps() {
    static const std::vector<Step> s = {
        {store::kCustomerFile, QStringLiteral("清空客户信息(khb.edb)")},
        {store::kRegionFile, QStringLiteral("清空区域信息(qyb.edb)")},
        {store::kUserFile, QStringLiteral("清空用户信息(yhb.edb)")},
        {store::kPersonFile, QStringLiteral("清空补充信息(bcxx.edb)")},
        {nullptr, QStringLiteral("删除公司基本信息(khda.ini)")},
    };
    return s;
}

}  // namespace

QStringList initialisationSteps() {
    QStringList l;
    for (const Step& s : steps()) l << s.text;
    return l;
}

InitialisationResult initialiseData(app::Program& program, const Progress& progress) {
    InitialisationResult result;
    const SafetyCopy copy = makeSafetyCopy(program.dataDir(), safetyFolderFor(program.dataDir()),
                                           beforeInitialisation(), [&progress](int p) {
                                               if (progress) progress(p * 90 / 100);
                                           });
    if (!copy.ok) {
        result.error = copy.error;
        return result;
    }
    result.started = true;
    result.safetyCopy = copy.path;
    result.keptCopies = copy.kept;
    result.safetyLimits = copy.limits;
    // A shared database's tables are emptied together, in one transaction
    // (the other desks read them again).
    QStringList shared;
    bool sharedDone = false;
    if (program.sharesTables()) {
        for (const Step& step : steps())
            if (step.table && store::isSharedTable(QLatin1String(step.table)))
                shared << QLatin1String(step.table);
        try {
            const QTemporaryDir empty;
            store::replaceDatabaseTables(store::databaseConnectionOf(program.dataDir()), empty.path(),
                                         shared);
            sharedDone = true;
        } catch (const store::StoreError&) {
        }
    }
    for (const Step& step : steps()) {
        bool ok = false;
        if (step.table && shared.contains(QLatin1String(step.table))) {
            ok = sharedDone;
        } else if (step.table) {
            try {
                program.table(step.table).clear();
                ok = true;
            } catch (const store::StoreError&) {
            }
        } else {
            ok = app::removeCompanyInfo(program.settingsFile());
        }
        if (!ok) result.failedSteps << step.text;
    }
    if (progress) progress(100);
    return result;
}

}  // namespace maintenance
