// From bytes to the plan an import would make: the reader the file's first
// bytes pick (CSV, .xlsx, .xls, the program's own HTML sheet), the columns
// guessed from its first row, and the plan over a small customer and region
// table, with the rejected rows as their CSV file; nothing is written.
#include "customers/import/customer_import.h"
#include "customers/import/sheet.h"
#include "fuzz/input_file.h"
#include "store/record_store.h"
#include "store/tables.h"

#include <QDir>
#include <QTemporaryDir>

#include <pthread.h>
#include <sanitizer/common_interface_defs.h>

namespace {

namespace c = store::customer;

// The tables, made once for the run in a folder of its own.
struct Tables {
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/dorvane-fuzz-plan-XXXXXX")};
    store::RecordStore store;
    store::Table customers = store.open(folder.filePath(store::kCustomerFile), store::customerLayout());
    store::Table regions = store.open(folder.filePath(store::kRegionFile), store::regionLayout());

    Tables() {
        regions.append({QStringLiteral("华北"), QStringLiteral("hb"), QStringLiteral("一级子项"), QString()});
        store::Values v(c::kFieldCount, QString());
        v[c::Name - 1] = QStringLiteral("北京甲公司");
        v[c::Region - 1] = QStringLiteral("华北");
        v[c::Phone1 - 1] = QStringLiteral("010-12345678");
        v[c::Photo - 1] = QByteArray();
        customers.append(v);
    }
};

}  // namespace

// An .xls is read in a child process: see xls.cpp.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pthread_atfork(nullptr, nullptr, [] { __sanitizer_set_death_callback(nullptr); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Tables tables;
    namespace imp = customers::import;
    try {
        const imp::Sheet sheet = imp::readSheet(fuzzing::inputFile(fuzzing::bytesOf(data, size), ".sheet"));
        const imp::ImportPlan plan =
            imp::planImport(sheet, imp::guessMapping(sheet), tables.customers, tables.regions);
        plan.duplicates(false);
        imp::ImportSummary left;
        for (const imp::RowPlan& r : plan.rows)
            if (const QString why = plan.refusal(r, false); !why.isEmpty())
                left.rejected.push_back({r.row, r.cells, why});
        imp::rejectedRowsCsv(plan, left);
    } catch (const imp::SheetError&) {
    }
    return 0;
}
