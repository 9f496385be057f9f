// The CSV reader of the customer import, and the column guess made from
// its first row.
#include "customers/import/customer_import.h"
#include "customers/import/sheet.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const customers::import::Sheet sheet = customers::import::readCsv(fuzzing::bytesOf(data, size));
        customers::import::guessMapping(sheet);
    } catch (const customers::import::SheetError&) {
    }
    return 0;
}
