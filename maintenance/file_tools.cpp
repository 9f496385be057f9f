/*
 * Carries out path-based file steps with std::filesystem and Qt. Paths go through
 * QFile::encodeName, and status is taken without following links. removeTree first gives the owner
 * write access to each folder so that remove_all can empty it. The sync helpers flush Qt's buffer
 * before handing the descriptor to the system.
 */
#include "maintenance/file_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace maintenance {

namespace fs = std::filesystem;

namespace {

// QFile::encodeName gives the bytes the file system uses for the name, so non-ASCII names reach
// std::filesystem unchanged.
fs::path toPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString describe(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message().c_str()); }

// A folder that cannot be written cannot be emptied: give the owner write
// access to every folder of the tree first (links are not followed).
void makeFoldersWritable(const fs::path& root) {
    std::error_code ec;
    // Because symlink_status is used, a root that is a link, even to a folder, is left as it is.
    if (!fs::is_directory(fs::symlink_status(root, ec))) return;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    // Folders whose permissions deny access are skipped rather than ending the walk; any other
    // iteration error ends it, and later folders keep their permissions.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e2;
        // fs::permissions follows links, so linked folders are skipped to keep the change inside
        // the tree.
        if (it->is_directory(e2) && !it->is_symlink(e2))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e2);
    }
}

}  // namespace

QString safetyFolderFor(const QString& dataDir) {
    return QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath()) + QLatin1Char('/') +
           QLatin1String(kSafetyFolderName);
}

QStringList stagingFoldersIn(const QString& dataDir) {
    QStringList found;
    const QDir dir(dataDir);
    // Hidden and system entries are listed too, so no staging folder is missed whatever attributes
    // it has. Full paths are returned.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System))
        if (name.startsWith(QLatin1String(kStagingPrefix))) found << dir.filePath(name);
    return found;
}

// mkpath also succeeds when the folder already exists; isDir then confirms that a folder (or a
// link to one) is there.
bool MakeFolderPath(const QString& path) { return QDir().mkpath(path) && QFileInfo(path).isDir(); }

bool removeTree(const QString& path, QString* error) {
    const fs::path p = toPath(path);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(p, ec);
    // Nothing at the path counts as done, so removing twice is harmless.
    if (ec || !fs::exists(status)) return true;
    makeFoldersWritable(p);
    fs::remove_all(p, ec);
    // Success is judged by the path being gone, checked again without following links.
    if (!ec && !fs::exists(fs::symlink_status(p, ec))) return true;
    if (error) *error = QStringLiteral("%1: cannot be removed: %2").arg(path, describe(ec));
    return false;
}

bool syncFile(QFile& file) {
    if (!file.flush()) return false;
    return platform::syncFileDescriptor(file.handle());
}

void startWriteback(QFile& file) {
    if (!file.flush()) return;
    ::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool renameReplacing(const QString& from, const QString& to, QString* error) {
    std::error_code ec;
    // std::filesystem::rename replaces an existing file at the target, as POSIX rename does.
    fs::rename(toPath(from), toPath(to), ec);
    if (!ec) return true;
    if (error) *error = QStringLiteral("%1: cannot be moved to %2: %3").arg(from, to, describe(ec));
    return false;
}

bool isPlainFile(const QString& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(toPath(path), ec));
}

bool somethingAt(const QString& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(toPath(path), ec));
}

}  // namespace maintenance
