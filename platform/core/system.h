#pragma once
// Small facts and actions of the operating system.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace platform {

// Starts a program detached from this one. False when it could not start.
bool startProgram(const QString& program, const QStringList& arguments = {});
// Opens a document with the program the desktop associates with it.
bool openDocument(const QString& path);

struct DiskInfo {
    QString root;          // mount point
    QString name;          // device or label
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0;
};
// The mounted volumes that hold real files (no pseudo file systems).
std::vector<DiskInfo> disks();

// "Linux", "Windows", "macOS" ... and a readable product line.
QString osFamily();
QString osDescription();

}  // namespace platform
