#include "maintenance/data_files.h"

#include "maintenance/backup_format.h"
#include "platform/core/encoding.h"
#include "reports/grid_template.h"
#include "store/record_file.h"
#include "store/record_store.h"
#include "store/tables.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace maintenance {

namespace {

DataUnit recordUnit(const char* name) {
    DataUnit u;
    u.file = QLatin1String(name);
    u.recordFile = true;
    u.companion = QFileInfo(store::companionPath(u.file)).fileName();
    const store::Layout* layout = store::layoutForFile(u.file);
    u.companionNeeded = layout && std::any_of(layout->begin(), layout->end(), [](const store::FieldDef& f) {
                            return f.type == store::FieldType::Bytes;
                        });
    return u;
}

DataUnit plainUnit(const char* name) {
    DataUnit u;
    u.file = QLatin1String(name);
    return u;
}

}  // namespace

const std::vector<DataUnit>& dataUnits() {
    static const std::vector<DataUnit> units = {
        recordUnit(store::kCustomerFile),
        recordUnit(store::kRegionFile),
        recordUnit(store::kUserFile),
        plainUnit(store::kSettingsFile),
        plainUnit("dadyk.grd"),
        plainUnit("ddzldy.grd"),
        plainUnit("bqdy.grd"),
        recordUnit(store::kPersonFile),
        plainUnit("grxx.grd"),
        plainUnit("grxxyl.grd"),
        plainUnit("51.mid"),
        plainUnit("53.mid"),
        plainUnit("124.mid"),
        plainUnit("359.mid"),
        plainUnit("501.mid"),
        plainUnit("513.mid"),
        plainUnit("524.mid"),
        plainUnit("709.mid"),
        plainUnit("716.mid"),
        plainUnit("75.mid"),
    };
    return units;
}

const QStringList& BackupFileList() {
    static const QStringList files = [] {
        QStringList l;
        for (const DataUnit& u : dataUnits()) {
            l << u.file;
            if (u.companionNeeded) l << u.companion;
        }
        return l;
    }();
    return files;
}

bool isDataFileName(const QString& name) {
    for (const DataUnit& u : dataUnits())
        if (u.file == name || (u.recordFile && u.companion == name)) return true;
    return false;
}

QByteArray entryNameOf(const QString& fileName) {
    return platform::toGbk(QStringLiteral("bak\\") + fileName);
}

EntryName checkEntryName(const QByteArray& gbkName) {
    EntryName result;
    auto unsafe = [&result](const QString& why) {
        result.kind = EntryName::Unsafe;
        result.reason = why;
        return result;
    };
    if (gbkName.isEmpty()) return unsafe(QStringLiteral("an empty name"));
    const QString name = platform::fromGbk(gbkName);
    if (platform::toGbk(name) != gbkName) return unsafe(QStringLiteral("a name that is not GBK text"));
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return unsafe(QStringLiteral("a control character"));
    // Both separators count: "\" is the stored one, "/" is this system's.
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    if (parts.first().isEmpty()) return unsafe(QStringLiteral("an absolute name"));
    for (const QString& part : parts) {
        if (part.isEmpty()) return unsafe(QStringLiteral("an empty part"));
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return unsafe(QStringLiteral("a \".\" or \"..\" part"));
        if (part.contains(QLatin1Char(':'))) return unsafe(QStringLiteral("a drive or stream name"));
    }
    result.relativePath = parts.join(QLatin1Char('/'));
    if (parts.size() == 2 && parts[0].compare(QLatin1String("bak"), Qt::CaseInsensitive) == 0) {
        const QString file = parts[1].toLower();
        if (isDataFileName(file)) {
            result.kind = EntryName::DataFile;
            result.dataFile = file;
            return result;
        }
    }
    result.kind = EntryName::Other;
    return result;
}

void checkRecordFile(const QString& path, const QString& fileName) {
    store::Layout layout;
    try {
        store::RecordStore records;
        layout = records.open(path).layout();
    } catch (const store::StoreError& e) {
        throw FormatError(
            QStringLiteral("%1 is not a usable record file (%2)").arg(fileName, QString::fromUtf8(e.what())));
    }
    const store::Layout* expected = store::layoutForFile(fileName);
    if (!expected) return;
    bool same = layout.size() == expected->size();
    for (std::size_t i = 0; same && i < layout.size(); ++i) same = layout[i].type == (*expected)[i].type;
    if (!same) throw FormatError(QStringLiteral("%1 holds the fields of another table").arg(fileName));
}

quint64 maxDataFileBytes(const QString& fileName) {
    if (fileName == QLatin1String(store::kSettingsFile)) return kMaxSettingsBytes;
    if (fileName.endsWith(QLatin1String(".grd"))) return kMaxTemplateBytes;
    if (fileName.endsWith(QLatin1String(".mid"))) return kMaxMusicBytes;
    return kMaxTotalBytes;
}

QString settingsFileProblem(const QByteArray& bytes) {
    if (quint64(bytes.size()) > kMaxSettingsBytes)
        return QStringLiteral("%1 bytes, more than the %2 a settings file may have")
            .arg(bytes.size())
            .arg(kMaxSettingsBytes);
    static const QByteArray kUtf8Mark("\xEF\xBB\xBF");
    QString text;
    if (bytes.startsWith(kUtf8Mark)) {
        const QByteArray body = bytes.mid(kUtf8Mark.size());
        text = QString::fromUtf8(body);
        if (text.toUtf8() != body) return QStringLiteral("text that is not UTF-8");
    } else {
        text = platform::fromGbk(bytes);
        if (platform::toGbk(text) != bytes) return QStringLiteral("text that is not GBK");
    }
    int lineNumber = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        for (const QChar c : line)
            if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
                return QStringLiteral("a control character in line %1").arg(lineNumber);
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) && t.size() >= 2) continue;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq > 0 && !t.left(eq).trimmed().isEmpty()) continue;
        return QStringLiteral("line %1 is neither a section, a key nor a comment").arg(lineNumber);
    }
    return QString();
}

void checkPlainDataFile(const QString& path, const QString& fileName) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FormatError(QStringLiteral("%1 cannot be read: %2").arg(fileName, f.errorString()));
    const quint64 bound = maxDataFileBytes(fileName);
    if (quint64(f.size()) > bound)
        throw FormatError(QStringLiteral("%1 has %2 bytes, more than the %3 it may have")
                              .arg(fileName)
                              .arg(f.size())
                              .arg(bound));
    if (fileName == QLatin1String(store::kSettingsFile)) {
        const QString problem = settingsFileProblem(f.readAll());
        if (!problem.isEmpty())
            throw FormatError(QStringLiteral("%1 is no settings file (%2)").arg(fileName, problem));
    } else if (fileName.endsWith(QLatin1String(".grd"))) {
        QString problem;
        if (!reports::readGridTemplate(f.readAll(), &problem))
            throw FormatError(
                QStringLiteral("%1 is no report template the program can load (%2)").arg(fileName, problem));
    }
}

void checkRecordFileIntegrity(const QString& path, const QString& fileName) {
    const auto unit = std::find_if(dataUnits().begin(), dataUnits().end(), [&](const DataUnit& u) {
        return u.recordFile && (u.file == fileName || u.companion == fileName);
    });
    const store::Layout* layout = unit == dataUnits().end() ? nullptr : store::layoutForFile(unit->file);
    if (!layout) throw FormatError(QStringLiteral("%1 is no record file of the data set").arg(fileName));
    try {
        if (fileName == unit->file)
            store::checkOutsideRecordFile(path);
        else
            store::checkOutsideCompanion(path, *layout);
    } catch (const store::StoreError& e) {
        throw FormatError(
            QStringLiteral("%1 is not a usable record file (%2)").arg(fileName, QString::fromUtf8(e.what())));
    }
}

}  // namespace maintenance
