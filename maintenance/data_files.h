#pragma once
// The data set a backup carries, and how its files are named inside a backup.
//
// The backup holds the 21 files of the data set: the four permanent record
// files, the customer file's companion, the settings file, the five report
// templates and the ten MIDI files. A record file always travels together
// with its companion (".edt"), whenever it has one, so that what is restored
// can be opened: a record file never goes back without the companion it was
// written with.
//
// Inside a backup a file is named by its path under the folder that holds
// the staging folder, "\" separated and GBK: "bak\khb.edb".

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace maintenance {

// One record file with its companion, or one plain file.
struct DataUnit {
    QString file;  // "khb.edb", "khda.ini" ...
    bool recordFile = false;
    QString companion;  // "khb.edt" for a record file, empty for a plain file
    // True when the record file's layout keeps byte arrays, so that it cannot
    // be opened without its companion.
    bool companionNeeded = false;
};

// The units in the order a backup writes them.
const std::vector<DataUnit>& dataUnits();
// The 21 files of the data set, as listed for the operator ("khb.edb",
// "qyb.edb" ... "75.mid").
const QStringList& BackupFileList();
// True for a record file or companion of dataUnits() ("qyb.edt" too).
bool isDataFileName(const QString& name);

// "khb.edb" -> "bak\khb.edb" in GBK.
QByteArray entryNameOf(const QString& fileName);

// What an entry name of a backup holds.
struct EntryName {
    enum Kind {
        DataFile,  // one of the data set's files (dataFile says which)
        Other,     // a safe name of something else, which restore ignores
        Unsafe,    // a name that could reach outside the staging folder
    };
    Kind kind = Unsafe;
    QString relativePath;  // "/"-separated path under the staging folder (DataFile, Other)
    QString dataFile;      // the data file's name (DataFile)
    QString reason;        // why it is unsafe
};
// Checks a stored name: an absolute name, a drive, ".." or ".", an empty
// part, a control character or bytes that are not GBK text make it unsafe.
EntryName checkEntryName(const QByteArray& gbkName);

// Opens the record file at path (with its companion beside it) as a file
// from outside the program (store::Origin), and checks that its fields have
// the types of the table fileName ("khb.edb" ...). Throws FormatError naming
// the file when it is not such a record file. Changes nothing.
void checkRecordFile(const QString& path, const QString& fileName);

// The most bytes a file of the data set may have in a backup. The program
// reads a settings file or a template whole and plays a MIDI file whole;
// these are far above what any of them needs. Record files are bounded by
// the backup's total only.
inline constexpr quint64 kMaxSettingsBytes = quint64(1) << 20;
inline constexpr quint64 kMaxTemplateBytes = quint64(32) << 20;
inline constexpr quint64 kMaxMusicBytes = quint64(16) << 20;
quint64 maxDataFileBytes(const QString& fileName);

// Why the bytes are no settings file the program can read (empty when they
// are one): beyond kMaxSettingsBytes, not text (GBK, or UTF-8 after a byte
// order mark), a control character, or a line that is neither blank, a
// comment (";" or "#"), a "[section]" nor "key=value" with a key.
QString settingsFileProblem(const QByteArray& bytes);

// Checks a file of the data set that is not a record file, at path, the way
// the program will use it: the settings file must read as settings, a
// template must load within the template limits, music must be within its
// bound. Throws FormatError naming fileName.
void checkPlainDataFile(const QString& path, const QString& fileName);

// Checks the record file or companion at path, which comes from outside
// (read only; store::checkOutsideRecordFile): its schema first, compared
// with what this program makes for the file fileName, so that SQLite
// evaluates nothing else the file holds; then its keys, and SQLite's
// integrity check: every page, the map of free pages, every index against
// its table. Bounded in work by the file's size, whoever calls it and
// whenever. Throws FormatError naming fileName when anything is wrong.
void checkRecordFileIntegrity(const QString& path, const QString& fileName);

}  // namespace maintenance
