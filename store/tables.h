#pragma once
// The program's tables: file names in the data folder and their layouts.

#include "store/record_store.h"

namespace store {

inline constexpr const char* kCustomerFile = "khb.edb";
inline constexpr const char* kRegionFile = "qyb.edb";
inline constexpr const char* kUserFile = "yhb.edb";
inline constexpr const char* kPersonFile = "bcxx.edb";
inline constexpr const char* kQueryResultFile = "cxb.edb";
inline constexpr const char* kPrintColumnFile = "dyk.edb";
inline constexpr const char* kSettingsFile = "khda.ini";
// The imports made into the data folder, one record each (see
// customers/import/customer_import.h); shared with the other desks like the
// customers.
inline constexpr const char* kImportFile = "drjl.edb";

// Customer fields, numbered as stored.
namespace customer {
enum Field {
    Name = 1,
    Address,
    Contact,
    ContactPhone,
    ContactMobile,
    Phone1,
    Phone2,
    Fax,
    Web,
    Email,
    Account,
    Region,
    PostCode,
    ShortCode,
    Remarks,
    Photo,
};
inline constexpr int kFieldCount = 16;
}  // namespace customer

namespace region {
enum Field { Name = 1, ShortCode, Level, Parent };
}

namespace user {
enum Field { Name = 1, Password, Advanced };
}

namespace person {
enum Field {
    Name = 1,
    HomeAddress,
    Mobile,
    Phs,
    HomePhone,
    Employer,
    Position,
    Birthday,
    Hobbies,
    Remarks,
};
}

// The imports, as kImportFile keeps them.
namespace imported {
enum Field { FileHash = 1, Run, Time, FileName, Result };
}

const Layout& customerLayout();
const Layout& regionLayout();
const Layout& userLayout();
const Layout& personLayout();
const Layout& importLayout();

// The layout of a permanent table by file name ("khb.edb" ...); the query
// result shares the customer layout. Null for any other name.
const Layout* layoutForFile(const QString& fileName);

}  // namespace store
