#pragma once
// A small stand-in for the few registry values the program keeps per user:
// text values keyed by a root and a path, stored in one file of the user's
// configuration folder (readable by the user alone, in a folder made for the
// user alone; a link in the file's place is never followed).

#include <QString>

#include <optional>

namespace platform {

enum class RegistryRoot { CurrentUser, CurrentConfig };

class Registry {
public:
    explicit Registry(QString filePath = defaultPath());

    std::optional<QString> read(RegistryRoot root, const QString& path) const;
    bool exists(RegistryRoot root, const QString& path) const;
    bool write(RegistryRoot root, const QString& path, const QString& value);

    const QString& filePath() const { return file_; }

    // $XDG_CONFIG_HOME/Dorvane/registry.ini, unless overridden (tests do).
    static QString defaultPath();
    static void overrideDefaultPath(const QString& path);  // empty restores the real one

private:
    QString file_;
};

}  // namespace platform
