// A backup unpacked to disk as a restore unpacks it, into a new folder of
// its own, and checked as a restore checks what it unpacked: every record
// file opened and checked, the settings file, templates and music.
#include "fuzz/input_file.h"
#include "maintenance/backup_format.h"
#include "maintenance/file_tools.h"
#include "maintenance/unpack.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = fuzzing::inputFile(fuzzing::bytesOf(data, size), ".wbak");
    QTemporaryDir staging;
    if (!staging.isValid()) ::abort();
    const maintenance::Folder folder = maintenance::openFolder(staging.path());
    if (!folder.isOpen()) ::abort();
    try {
        maintenance::Unpacked unpacked = maintenance::unpackBackup(file, folder);
        maintenance::checkUnpacked(unpacked);
    } catch (const maintenance::FormatError&) {
    }
    return 0;
}
