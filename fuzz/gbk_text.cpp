// GBK text: decoding any bytes, and encoding what was decoded; the import's
// guess between UTF-8 and GBK.
#include "customers/import/sheet.h"
#include "fuzz/input_file.h"
#include "platform/core/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    const QString text = platform::fromGbk(bytes);
    const QByteArray again = platform::toGbk(text);
    // What was decoded encodes to bytes that decode to the same text.
    if (platform::fromGbk(again) != text) ::abort();
    // (The bytes themselves need not come back: 0x80, the euro sign of
    // Windows' GBK, is written as GB18030's A2 E3.)
    customers::import::decodeText(bytes);
    return 0;
}
