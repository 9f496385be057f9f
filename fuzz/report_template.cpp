// The report template reader (JSON within the template limits).
#include "fuzz/input_file.h"
#include "reports/grid_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString error;
    if (!reports::readGridTemplate(fuzzing::bytesOf(data, size), &error) && error.isEmpty()) ::abort();
    return 0;
}
