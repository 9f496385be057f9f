#pragma once
// Settings files in the classic INI form, GBK on disk.
//
// Reading a missing file, section or key gives an empty text. Every write
// replaces the whole file atomically (a temporary file renamed over it), so
// a crash leaves either the old or the new file, never half of one. Section
// and key names compare without regard to case, as such files always have.
//
// A link in the file's place is never followed: it reads as no file, and a
// write replaces the link itself with a file. Files written are for their
// owner alone.

#include <QString>

namespace platform {

class IniFile {
public:
    explicit IniFile(QString path) : path_(std::move(path)) {}

    QString read(const QString& section, const QString& key) const;
    bool hasKey(const QString& section, const QString& key) const;
    // Returns false when the file could not be written.
    // Line breaks in the value are written as blanks: a value never spills
    // into a line of its own, so it cannot create keys or sections.
    bool write(const QString& section, const QString& key, const QString& value);
    bool removeSection(const QString& section);

    const QString& path() const { return path_; }

private:
    QString path_;
};

}  // namespace platform
