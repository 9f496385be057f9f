#pragma once
// Data initialisation: the working data emptied so that the office can start
// afresh. Every customer, region, operator and person in charge is removed
// and the company information is deleted from the settings file; report
// templates, music and backups stay. A safety copy of the data set is made
// first: when it cannot be made nothing is emptied.

#include "maintenance/safety_copy.h"
#include "maintenance/unpack.h"

#include <QString>
#include <QStringList>

namespace app {
class Program;
}

namespace maintenance {

struct InitialisationResult {
    bool started = false;   // false: no safety copy, nothing emptied
    QString error;          // why the safety copy failed
    QString safetyCopy;     // empty when there was nothing to save
    KeptCopies keptCopies;  // the safety copies left once it was made
    SafetyLimits safetyLimits;
    QStringList failedSteps;  // the steps that failed, as the operator is told them
};

// The steps in order, as the operator is told them when one fails.
QStringList initialisationSteps();

// Makes the safety copy, then empties the customer, region, operator and
// person tables (each opened when it is not open, and left open) and
// deletes the section "jbxx" of the settings file. A step that fails does
// not stop the ones after it.
InitialisationResult initialiseData(app::Program& program, const Progress& progress = {});

}  // namespace maintenance
