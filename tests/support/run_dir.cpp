#include "tests/support/run_dir.h"

#include "platform/core/instance_lock.h"
#include "platform/core/registry.h"

#include <QDir>

namespace testsupport {

TempRunDir::TempRunDir() {
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    QDir(dir_.path()).mkpath(QStringLiteral("user"));
    QDir(dir_.path()).mkpath(QStringLiteral("run"));
    platform::Registry::overrideDefaultPath(registryFile());
    platform::InstanceLock::overrideDefaultFolder(lockFolder());
}

TempRunDir::~TempRunDir() {
    platform::Registry::overrideDefaultPath(QString());
    platform::InstanceLock::overrideDefaultFolder(QString());
}

}  // namespace testsupport
