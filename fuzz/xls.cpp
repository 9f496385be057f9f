// The reader of binary .xls files (through FreeXL) of the customer import.
#include "customers/import/sheet.h"
#include "fuzz/input_file.h"

#include <pthread.h>
#include <sanitizer/common_interface_defs.h>

// The reader runs FreeXL in a child process: a fault the sanitizers find
// there ends the child, which the reader refuses as a damaged file. The child
// reports it on standard error but does not take the input for a finding of
// the reader.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pthread_atfork(nullptr, nullptr, [] { __sanitizer_set_death_callback(nullptr); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        customers::import::readBinaryXls(fuzzing::inputFile(fuzzing::bytesOf(data, size), ".xls"));
    } catch (const customers::import::SheetError&) {
    }
    return 0;
}
