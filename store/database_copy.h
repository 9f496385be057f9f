#pragma once
// Moving the shared tables (customers, regions, operators, persons in charge)
// between a data folder's record files and a database, whole: for
// `dorvane-db copy`, and for backups, restores and initialisations of a data
// folder whose tables are a database's.
//
// Keys and delete marks go along. Into a database the copy is one
// transaction; into a folder each file is put in place only once every file
// is written. Throws StoreError, the target as it was.

#include "store/record_store.h"

#include <QString>

#include <map>
#include <vector>

namespace store {

// A side given on a command line: a connection string ("host=... dbname=...",
// "service=dorvane", "postgresql://..."; pg::looksLikeConnection) or else a
// folder.
bool isConnectionString(const QString& side);

struct TableCount {
    QString fileName;  // "khb.edb" ...
    int records = 0;
};

// Copies the shared tables from one side to the other. A target that holds
// any record already is refused. A folder side's missing file is an empty
// table.
std::vector<TableCount> copySharedTables(const QString& from, const QString& to);

// The shared tables of the database as record files in folder (replacing
// files of the same names there), read from one consistent snapshot.
std::vector<TableCount> writeDatabaseSnapshot(const QString& conninfo, const QString& folder);

// What a replacement of the tables changes of the shared values (below) in
// the same transaction: the values whose key starts with removePrefix go
// (none when it is empty), then values are written.
struct SharedValuesChange {
    QString removePrefix;
    std::map<QString, QString> values;
};

// Replaces the shared tables of the database named in fileNames ("khb.edb"
// ...; every shared table when empty) by the record files in folder (a
// missing file: an empty table), and changes the shared values as told, in
// one transaction; the other desks are told to read them again.
std::vector<TableCount> replaceDatabaseTables(const QString& conninfo, const QString& folder,
                                              const QStringList& fileNames = {},
                                              const SharedValuesChange& values = {});

// The records of each shared table of the database; throws for a database
// without the program's tables or with a newer version of them, and
// (DatabaseRefused) for one with a table whose columns are not the ones the
// program made.
std::vector<TableCount> checkDatabase(const QString& conninfo);

// Values every desk shares besides the tables (the company information),
// kept in the database by key ("jbxx/gsmc" ...): those whose key starts with
// prefix, and writing several in one transaction. Throw StoreError.
std::map<QString, QString> readDatabaseValues(const QString& conninfo, const QString& prefix);
void writeDatabaseValues(const QString& conninfo, const std::map<QString, QString>& values);
void removeDatabaseValues(const QString& conninfo, const QString& prefix);
// Changes the shared values as told, in one transaction.
void changeDatabaseValues(const QString& conninfo, const SharedValuesChange& change);

}  // namespace store
