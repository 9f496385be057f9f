/*
 * Sets up and carries out an all-or-nothing replacement of data-set files. The constructor opens
 * the data folder, settles any change an earlier run cut off, reads the safety limits and makes a
 * fresh staging folder with its folder for replaced files. The caller fills staging() and then
 * calls carryOut() once, which hands a planned change to store::carryOut and prunes the safety
 * copies afterwards. Until carryOut() has changed data, the destructor removes the staging folder
 * again.
 */
#include "maintenance/data_set_change.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace maintenance {

DataSetChange::DataSetChange(const QString& dataDir, store::FolderChange::Kind kind, bool make)
    : dataPath_(QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath())), kind_(kind) {
    // A folder is made only when make is set and nothing, not even a dangling link, is at the
    // path; madeData_ lets the destructor take it away again.
    if (make && !somethingAt(dataPath_)) {
        if (!MakeFolderPath(dataPath_)) {
            error_ = QStringLiteral("%1: the folder cannot be made").arg(dataPath_);
            return;
        }
        madeData_ = true;
    }
    data_ = openFolder(dataPath_, &error_);
    if (!data_.isOpen()) return;
    // A change cut off earlier is settled before anything is read.
    settled_ = store::settleDataFolder(data_);
    if (settled_.blocked()) {
        error_ = settled_.error;
        return;
    }
    limits_ = safetyLimitsIn(data_);
    staging_ = makeFreshFolder(data_, QLatin1String(kStagingPrefix), &error_);
    if (!staging_.isOpen()) return;
    // Only the last name part is kept, because the staging folder is later named relative to the
    // data folder handle (planChange, removeTreeAt).
    stagingName_ = QFileInfo(staging_.path()).fileName();
    replaced_ = openOwnFolder(staging_, QLatin1String(store::kReplacedFolder), true, &error_);
}

DataSetChange::~DataSetChange() {
    // Once the change has touched the data, what it left in the staging folder stays for the next
    // opening to settle.
    if (carriedOut_) return;
    if (!stagingName_.isEmpty()) {
        removeTreeAt(data_, stagingName_);
        syncFolder(data_);
    }
    if (madeData_) QDir().rmdir(dataPath_);  // only when empty
}

DataSetChange::Result DataSetChange::carryOut(const QStringList& install, const QStringList& takeOut,
                                              const QString& database, const DatabaseHalf& databaseHalf) {
    Result result;
    // The safety folder, when it is there, must be this account's own; it
    // is made only when a copy goes into it.
    const Folder safety = openSafetyFolder(data_, false, &result.error);
    // A missing safety folder is no error, so the error openSafetyFolder set is cleared. Only one
    // that is there but cannot be opened as this account's own stops the change, before anything
    // happens.
    if (!safety.isOpen() && somethingAt(data_, QLatin1String(store::kSafetyFolderName))) return result;
    result.error.clear();
    const QString occasion =
        kind_ == store::FolderChange::Kind::Restore ? beforeRestore() : beforeInitialisation();
    store::FolderChange change =
        store::planChange(data_, kind_, stagingName_, newSafetyCopyName(safety, occasion), install, takeOut);
    change.database = databaseHalf ? database : QString();
    std::function<void()> half;
    if (databaseHalf) {
        store::SharedValuesChange mark;
        // The mark stores the current UTC time in ISO form under the change's id. The database
        // half writes it with its tables.
        mark.values[store::databaseMarkKey(change.id)] =
            QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        half = [&databaseHalf, &database, mark] { databaseHalf(database, mark); };
    }
    const store::ChangeResult r = store::carryOut(data_, change, half);
    result.error = r.error;
    result.dataChanged = r.dataChanged;
    if (!r.ok) {
        // Undone, staging folder and all; or, when it could not be undone,
        // left with its journal for the next opener.
        if (r.dataChanged) carriedOut_ = true;
        return result;
    }
    carriedOut_ = true;
    result.ok = true;
    result.leftovers = r.leftovers;
    if (!r.safetyCopy.isEmpty())
        result.safetyCopy = safetyFolderFor(dataPath_) + QLatin1Char('/') + r.safetyCopy;
    if (!r.safetyCopy.isEmpty()) {
        // When no safety folder was there before, store::carryOut made it along with the copy, so
        // it is opened now for pruning.
        const Folder made = safety.isOpen() ? Folder() : openSafetyFolder(data_, false);
        result.keptCopies = pruneSafetyCopies(safety.isOpen() ? safety : made, r.safetyCopy, limits_);
    }
    return result;
}

}  // namespace maintenance
