// The .xlsx reader of the customer import: the zip archive and the XML of
// its parts.
#include "customers/import/sheet.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        customers::import::readXlsx(fuzzing::inputFile(fuzzing::bytesOf(data, size), ".xlsx"));
    } catch (const customers::import::SheetError&) {
    }
    return 0;
}
