// Settings files: the INI reader the program uses, and the check a restore
// makes of a settings file.
#include "fuzz/input_file.h"
#include "maintenance/data_files.h"
#include "platform/core/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    maintenance::settingsFileProblem(bytes);
    const platform::IniFile ini(fuzzing::inputFile(bytes, ".ini"));
    ini.read(QStringLiteral("jbxx"), QStringLiteral("gsmc"));
    ini.hasKey(QStringLiteral("a"), QStringLiteral("b"));
    return 0;
}
