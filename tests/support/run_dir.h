#pragma once
// A temporary run directory for a test: an empty folder with data/ inside,
// and the per-user registry file and instance lock moved into it, so a test
// never touches the user's real files.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class TestDatabase;

// With DORVANE_TEST_ENGINE_PG in the environment (the test server's folder),
// the data folder's settings name a new database of that server for its
// shared tables: the same tests then run on the other engine.
class TempRunDir {
public:
    TempRunDir();
    ~TempRunDir();
    TempRunDir(const TempRunDir&) = delete;
    TempRunDir& operator=(const TempRunDir&) = delete;

    QString runDir() const { return dir_.path(); }
    QString dataDir() const { return dir_.path() + QStringLiteral("/data/"); }
    QString registryFile() const { return dir_.path() + QStringLiteral("/user/registry.ini"); }
    QString lockFolder() const { return dir_.path() + QStringLiteral("/run"); }
    // dataDir() + name
    QString data(const QString& name) const { return dataDir() + name; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> database_;
};

}  // namespace testsupport
