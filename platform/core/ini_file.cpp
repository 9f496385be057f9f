#include "platform/core/ini_file.h"

#include "platform/core/durable_file.h"
#include "platform/core/encoding.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// The file's bytes; a missing file, or a link in the file's place (never
// followed), reads as empty.
QByteArray readBytes(const QString& path) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return f.readAll();
#else
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
#endif
}

QStringList readLines(const QString& path) {
    // The program writes GBK. A file an editor saved as UTF-8 with a byte
    // order mark (as Notepad does) is read as such, so that its sections are
    // found and its text survives; the next write makes it GBK.
    const QByteArray bytes = readBytes(path);
    static const QByteArray kUtf8Mark("\xEF\xBB\xBF");
    QString text =
        bytes.startsWith(kUtf8Mark) ? QString::fromUtf8(bytes.mid(kUtf8Mark.size())) : fromGbk(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The whole file is replaced in one step (see DurableFile): the name is
// replaced, never written through, so a link in its place is replaced and
// what it points to stays as it was.
bool writeLines(const QString& path, const QStringList& lines) {
    QString text;
    for (const QString& l : lines) text += l + QStringLiteral("\r\n");
    return writeFileDurably(path, toGbk(text));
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

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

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
        if (sectionName(line, &current))
            inSection = same(current, section);
        else if (inSection && keyOf(line, &k, nullptr) && same(k, key))
            return true;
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
        if (dropping)
            changed = true;
        else
            kept << line;
    }
    return changed ? writeLines(path_, kept) : true;
}

}  // namespace platform
