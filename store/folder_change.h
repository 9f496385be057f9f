#pragma once
// A change to several files of a data folder, all or nothing across a kill,
// a power cut and a full disk: a restore replacing the data set, an
// initialisation replacing the tables with empty ones.
//
// The new files are made and checked in a staging folder inside the data
// folder first (".restore-" and random characters). Then:
//
//  1. A journal (".dorvane-journal" in the data folder) is written and put on
//     disk: which files are replaced, which of them had an old file, where
//     the old ones are kept (the folder "replaced" in the staging folder)
//     and the name of the safety copy they become.
//  2. Every old file is kept aside (a second name in "replaced", or moved
//     there), and that folder is put on disk; then every new file takes its
//     name in the data folder, and the data folder is put on disk.
//  3. A database half, when there is one, is one transaction of the database
//     that also records the change's id as a mark.
//  4. The journal says "done" (written anew and put on disk). From here on
//     the change is made, whatever happens.
//  5. The folder of old files becomes the safety copy ("safety/<name>"), the
//     staging folder goes, the journal goes.
//
// Whoever opens the data folder next (the program at start, every tool, the
// next restore) settles a journal it finds before it reads anything: a
// change that reached step 4 (or whose database mark is in the database) is
// finished, any other is undone, every old file back at its name. Staging
// folders without a journal are what a restore cut off before step 1 left:
// they are removed.
//
// Every step goes through the data folder's open handle; no link at a name is
// followed.

#include "platform/core/folder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace store {

inline constexpr char kJournalFile[] = ".dorvane-journal";
// How a staging folder's name begins; the rest is random.
inline constexpr char kStagingPrefix[] = ".restore-";
// The folder of a staging folder that keeps the files a change replaces.
inline constexpr char kReplacedFolder[] = "replaced";
// The safety copies' folder inside the data folder.
inline constexpr char kSafetyFolderName[] = "safety";
// The mark this program writes into every safety copy folder it makes: only
// a folder that carries it is ever pruned.
inline constexpr char kSafetyCopyMark[] = ".dorvane-safety-copy";
// The bytes of a safety copy's mark, for the copy of that name.
QByteArray safetyCopyMark(const QString& copyName);

struct FolderChange {
    enum class Kind { Restore, Initialisation };
    enum class State { Replacing, Done };
    struct File {
        QString name;         // in the data folder ("khb.edb" ...)
        bool hadOld = false;  // the data folder had a file there
        bool install = true;  // the staging folder has the new one; else it is only taken out
    };

    Kind kind = Kind::Restore;
    State state = State::Replacing;
    QString id;          // random; the database half's mark
    QString staging;     // the staging folder's name in the data folder
    QString safetyCopy;  // what the kept files are called in the safety folder
    QString database;    // the connection of the database half; empty without one
    std::vector<File> files;
};

// The journal's text, and reading it back: strict, bounded, every name
// checked to be a plain name of the data folder. Empty with *why when the
// bytes are no journal.
QByteArray journalText(const FolderChange& change);
std::optional<FolderChange> parseJournal(const QByteArray& bytes, QString* why = nullptr);

// Plans a change: the files named get the staging folder's files of their
// names (install) or are only taken out; hadOld from what the data folder
// holds now, a fresh id.
FolderChange planChange(const platform::Folder& data, FolderChange::Kind kind, const QString& staging,
                        const QString& safetyCopy, const QStringList& install, const QStringList& takeOut);

struct ChangeResult {
    bool ok = false;
    QString error;
    // A failure whose undoing failed too: the data folder is changed and a
    // journal is left for the next opener to settle.
    bool dataChanged = false;
    QString safetyCopy;  // the safety copy's path, once it is made
    // Made, but the staging folder or the journal could not be removed (the
    // next opener removes them).
    bool leftovers = false;
};

// Carries out a planned change (steps 1 to 5). databaseHalf (when given)
// runs the database's transaction, which must record the mark
// "journal/<id>" with its changes; it throws on failure. The caller holds
// the data folder's lock and has filled the staging folder.
ChangeResult carryOut(const platform::Folder& data, const FolderChange& change,
                      const std::function<void()>& databaseHalf = {});

// The key of a change's mark among the database's shared values.
QString databaseMarkKey(const QString& id);

struct Settlement {
    enum class Outcome {
        Nothing,   // no journal
        Finished,  // a cut-off change was finished
        Undone,    // a cut-off change was undone
        Blocked,   // a journal that cannot be settled now (error says why)
    };
    Outcome outcome = Outcome::Nothing;
    FolderChange::Kind kind = FolderChange::Kind::Restore;
    QString safetyCopy;      // Finished: the safety copy the old files became
    int stagingRemoved = 0;  // staging folders without a journal removed
    QString error;           // Blocked: why, in the operator's words
    // What was done, in one line for the operator; empty when nothing was.
    QString line() const;
    bool blocked() const { return outcome == Outcome::Blocked; }
};

// Settles the data folder, whose lock the caller holds: a journal is
// finished or undone, staging folders without one are removed.
Settlement settleDataFolder(const platform::Folder& data);
// For a tool that does not hold the data folder's lock: does nothing (and
// takes no lock) when there is nothing to settle. Otherwise takes the lock
// for as long as it settles; when another program holds it, a journal is
// left to it (Blocked: the change is under way) and staging folders are left
// alone. A missing folder has nothing to settle.
Settlement settleDataFolder(const QString& dataDir);

}  // namespace store
