#pragma once
// Data initialisation: the working data emptied so that the office can start
// afresh. Every customer, region, operator and person in charge is removed
// and the company information is deleted from the settings file; report
// templates, music and backups stay.
//
// All or nothing: empty record files (whose keys go on after the old ones',
// so that no key is ever given twice) and the settings file without the
// company information are made in a staging folder, and take the place of
// the old files in one journaled change, the old files kept as the safety
// copy (see store/folder_change.h). On a desk whose shared tables are a
// database's, the database's tables and company information are emptied in
// one transaction of it, and the safety copy holds them as they were.

#include "maintenance/safety_copy.h"
#include "maintenance/unpack.h"

#include <QString>

namespace app {
class Program;
}

namespace maintenance {

struct InitialisationResult {
    bool ok = false;
    QString error;             // why not
    QString settled;           // what settling an earlier cut-off change did, in one line
    bool dataChanged = false;  // failed, and the undoing too: the next opening settles it
    QString safetyCopy;        // empty when there was nothing to keep
    KeptCopies keptCopies;     // the safety copies left once it was made
    SafetyLimits safetyLimits;
};

// Empties the customer, region, operator and person tables and deletes the
// section "jbxx" of the settings file, all or nothing. The caller closes the
// program's tables first (they open again when next used); while one of
// the four is open nothing is done.
InitialisationResult initialiseData(app::Program& program, const Progress& progress = {});

}  // namespace maintenance
