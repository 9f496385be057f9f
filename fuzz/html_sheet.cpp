// The reader of this program's own spreadsheet file (an HTML table in GBK).
#include "customers/import/sheet.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        customers::import::readHtmlSheet(fuzzing::bytesOf(data, size));
    } catch (const customers::import::SheetError&) {
    }
    return 0;
}
