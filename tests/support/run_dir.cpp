#include "tests/support/run_dir.h"

#include "platform/core/ini_file.h"
#include "platform/core/instance_lock.h"
#include "platform/core/registry.h"
#include "tests/support/pg_cluster.h"

#include <QDir>

namespace testsupport {

TempRunDir::TempRunDir() {
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    QDir(dir_.path()).mkpath(QStringLiteral("user"));
    QDir(dir_.path()).mkpath(QStringLiteral("run"));
    platform::Registry::overrideDefaultPath(registryFile());
    platform::InstanceLock::overrideDefaultFolder(lockFolder());
    if (!qEnvironmentVariable("DORVANE_TEST_ENGINE_PG").isEmpty()) {
        database_ = std::make_unique<TestDatabase>();
        platform::IniFile(data(QStringLiteral("khda.ini")))
            .write(QStringLiteral("database"), QStringLiteral("connection"), database_->conninfo());
    }
}

TempRunDir::~TempRunDir() {
    platform::Registry::overrideDefaultPath(QString());
    platform::InstanceLock::overrideDefaultFolder(QString());
}

}  // namespace testsupport
