// Record files from outside: the check a restore makes of a record file and
// of a companion taken in, and the open of a file named to a tool, each on
// the input written to a file, then every record of what opened read.
#include "store/record_file.h"

#include "fuzz/input_file.h"
#include "store/record_store.h"
#include "store/tables.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    const QString path = fuzzing::inputFile(bytes, ".edb");
    // What an earlier input's open left beside the file (a journal) is not
    // this input's.
    const auto clearBeside = [&] {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
    };
    clearBeside();
    try {
        store::checkOutsideRecordFile(path);
    } catch (const store::StoreError&) {
    }
    try {
        store::checkOutsideCompanion(path, store::customerLayout());
    } catch (const store::StoreError&) {
    }
    try {
        store::RecordStore files;
        const store::Table table = files.open(path);
        table.walk([](int, const store::Values&) { return true; });
    } catch (const store::StoreError&) {
    }
    clearBeside();
    return 0;
}
