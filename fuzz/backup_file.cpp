// The backup file reader: header, names, blocks, checksums, and the checks
// a restore makes of the settings file and templates inside.
#include "fuzz/input_file.h"
#include "maintenance/backup_format.h"
#include "maintenance/data_files.h"
#include "reports/grid_template.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes = fuzzing::bytesOf(data, size);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    try {
        maintenance::BackupReader reader(in);
        for (quint32 i = reader.readHeader(); i > 0; --i) {
            const maintenance::BackupReader::Entry entry = reader.nextEntry();
            const maintenance::EntryName name = maintenance::checkEntryName(entry.name);
            // What restore checks of a plain file, on what the entry holds
            // (within the file's bound, as restore refuses beyond it).
            const bool keep = name.kind == maintenance::EntryName::DataFile &&
                              entry.length <= maintenance::maxDataFileBytes(name.dataFile) &&
                              (name.dataFile.endsWith(QLatin1String(".grd")) ||
                               name.dataFile.endsWith(QLatin1String(".ini")));
            QByteArray content;
            reader.readContent([&](const char* piece, qsizetype n) {
                if (keep) content.append(piece, n);
            });
            if (!keep) continue;
            if (name.dataFile.endsWith(QLatin1String(".ini")))
                maintenance::settingsFileProblem(content);
            else
                reports::readGridTemplate(content);
        }
        reader.finish();
    } catch (const maintenance::FormatError&) {
    }
    return 0;
}
