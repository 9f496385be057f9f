// The reader of binary .xls files (through FreeXL) of the customer import,
// and the look at the workbook's date cells it takes first.
#include "customers/import/sheet.h"
#include "customers/import/xls_dates.h"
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
    // The look at the date cells runs in the child too, where its faults
    // would go unseen: here it runs on its own.
    customers::import::firstImpossibleDate(data, size);
    // The reader waits for its child longer than the run gives an input, so
    // that a child that does not end (a loop in the library) is the run's
    // finding, with its input, rather than a file the reader refuses; the
    // child dies with the run. Its memory stays limited, beyond the address
    // space the sanitizers keep.
    customers::import::XlsLimits limits;
    limits.cpuSeconds = 3600;
    limits.seconds = 3600;
    try {
        customers::import::readBinaryXls(fuzzing::inputFile(fuzzing::bytesOf(data, size), ".xls"), limits);
    } catch (const customers::import::SheetError&) {
    }
    return 0;
}
