#pragma once
// What a restore and an initialisation share: replacing files of the data
// set (and, on a desk whose shared tables are a database's, those tables)
// all or nothing, with the replaced files kept as a safety copy. The
// journaled steps are store::carryOut's (store/folder_change.h); this adds
// the data folder's side of it: the settling of what an earlier change left,
// the staging folder, the safety folder and the pruning after.

#include "maintenance/safety_copy.h"
#include "store/database_copy.h"
#include "store/folder_change.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace maintenance {

class DataSetChange {
public:
    // Opens the data folder (made when missing and make is set), settles
    // whatever an earlier change cut off left there, and makes a new staging
    // folder in it with the folder for replaced files. ok() says whether all
    // that worked; error() why not.
    DataSetChange(const QString& dataDir, store::FolderChange::Kind kind, bool make);
    // A change never carried out removes its staging folder (and the data
    // folder when it made it).
    ~DataSetChange();
    DataSetChange(const DataSetChange&) = delete;
    DataSetChange& operator=(const DataSetChange&) = delete;

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // What settling the data folder did (an empty line when nothing).
    const store::Settlement& settled() const { return settled_; }

    const Folder& data() const { return data_; }
    const Folder& staging() const { return staging_; }
    // The staging folder's folder of replaced files (the safety copy to be).
    const Folder& replaced() const { return replaced_; }
    const QString& dataPath() const { return dataPath_; }
    // The limits of the safety copies, from the settings as they were.
    const SafetyLimits& safetyLimits() const { return limits_; }

    // Carries the change out: the staging folder's files named in install
    // take the place of the data folder's, those named in takeOut only go,
    // and databaseHalf (when given) runs the database's transaction with
    // the change's mark as the second argument. On success the safety copy
    // is made and the copies beyond the limits pruned.
    struct Result {
        bool ok = false;
        QString error;
        bool dataChanged = false;  // failed, and the undoing too
        QString safetyCopy;        // its path; empty when nothing was kept
        KeptCopies keptCopies;
        bool leftovers = false;  // made, but its staging folder or journal is left
    };
    using DatabaseHalf = std::function<void(const QString& database, const store::SharedValuesChange& mark)>;
    Result carryOut(const QStringList& install, const QStringList& takeOut, const QString& database = {},
                    const DatabaseHalf& databaseHalf = {});

private:
    QString dataPath_;
    store::FolderChange::Kind kind_;
    bool madeData_ = false;
    bool carriedOut_ = false;
    QString error_;
    store::Settlement settled_;
    SafetyLimits limits_;
    Folder data_;
    Folder staging_;
    Folder replaced_;
    QString stagingName_;
};

}  // namespace maintenance
