#include "platform/core/ini_file.h"

#include "platform/core/encoding.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace platform {

namespace {

QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = fromGbk(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool writeLines(const QString& path, const QStringList& lines) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QString text;
    for (const QString& l : lines) text += l + QStringLiteral("\r\n");
    if (f.write(toGbk(text)) < 0) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// "[name]" -> name; empty optional when the line is no section header.
bool sectionName(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return false;
    *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

bool keyOf(const QString& line, QString* key, QString* value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return false;
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    *key = line.left(eq).trimmed();
    if (value) *value = line.mid(eq + 1).trimmed();
    return true;
}

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString oneLine(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

}  // namespace

QString IniFile::read(const QString& section, const QString& key) const {
    QString current, k, v;
    bool inSection = false;
    for (const QString& line : readLines(path_)) {
        if (sectionName(line, &current)) {
            inSection = same(current, section);
        } else if (inSection && keyOf(line, &k, &v) && same(k, key)) {
            return v;
        }
    }
    return QString();
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    QString current, k;
    bool inSection = false;
    for (const QString& line : readLines(path_)) {
        if (sectionName(line, &current)) inSection = same(current, section);
        else if (inSection && keyOf(line, &k, nullptr) && same(k, key)) return true;
    }
    return false;
}

bool IniFile::write(const QString& section, const QString& key, const QString& value) {
    const QString sec = oneLine(section).trimmed();
    const QString name = oneLine(key).trimmed();
    const QString entry = name + QLatin1Char('=') + oneLine(value);
    QStringList lines = readLines(path_);
    QString current, k;
    int sectionAt = -1, lastInSection = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (sectionName(lines[i], &current)) {
            if (sectionAt >= 0) break;  // left the section
            if (same(current, sec)) sectionAt = lastInSection = i;
        } else if (sectionAt >= 0) {
            if (keyOf(lines[i], &k, nullptr) && same(k, name)) {
                lines[i] = entry;
                return writeLines(path_, lines);
            }
            if (!lines[i].trimmed().isEmpty()) lastInSection = i;
        }
    }
    if (sectionAt < 0) {
        lines << QLatin1Char('[') + sec + QLatin1Char(']') << entry;
    } else {
        lines.insert(lastInSection + 1, entry);
    }
    return writeLines(path_, lines);
}

bool IniFile::removeSection(const QString& section) {
    QStringList lines = readLines(path_);
    if (lines.isEmpty()) return true;
    QStringList kept;
    QString current;
    bool dropping = false, changed = false;
    for (const QString& line : lines) {
        if (sectionName(line, &current)) dropping = same(current, section);
        if (dropping) changed = true;
        else kept << line;
    }
    return changed ? writeLines(path_, kept) : true;
}

}  // namespace platform
