#include "platform/core/registry.h"

#include "platform/core/ini_file.h"
#include "platform/core/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
QString g_override;

// Values are written between double quotes, so the blanks at their ends
// survive the INI file's trimming; a value written without them reads as it is.
QString quoted(const QString& value) { return QLatin1Char('"') + value + QLatin1Char('"'); }

QString unquoted(const QString& value) {
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

QString rootName(RegistryRoot r) {
    return r == RegistryRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                          : QStringLiteral("HKEY_CURRENT_CONFIG");
}
}  // namespace

Registry::Registry(QString filePath) : file_(std::move(filePath)) {}

QString Registry::defaultPath() {
    if (!g_override.isEmpty()) return g_override;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Dorvane/registry.ini");
}

void Registry::overrideDefaultPath(const QString& path) { g_override = path; }

std::optional<QString> Registry::read(RegistryRoot root, const QString& path) const {
    IniFile ini(file_);
    if (!ini.hasKey(rootName(root), path)) return std::nullopt;
    return unquoted(ini.read(rootName(root), path));
}

bool Registry::exists(RegistryRoot root, const QString& path) const {
    return IniFile(file_).hasKey(rootName(root), path);
}

bool Registry::write(RegistryRoot root, const QString& path, const QString& value) {
    // The folder is made for the owner alone; the file is written for the
    // owner alone, and a link in its place is replaced, never followed.
    if (!makePrivateFolder(QFileInfo(file_).absolutePath())) return false;
    return IniFile(file_).write(rootName(root), path, quoted(value));
}

}  // namespace platform
