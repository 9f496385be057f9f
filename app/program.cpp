#include "app/program.h"

#include "platform/message_box.h"
#include "store/tables.h"

namespace app {

Program::Program(QString runDir, QString registryFile)
    : programTitle(defaultTitle()),
      runDir_(std::move(runDir)),
      dataDir_(runDir_ + QStringLiteral("/data/")),
      programDir_(runDir_ + QLatin1Char('/')),
      registry_(std::move(registryFile)) {}

QString Program::defaultTitle() { return QStringLiteral("Dorvane管理V2.31版"); }

void Program::endProgram() {
    ++endRequests_;
    if (endHandler_) endHandler_();
}

QString Program::settingsFile() const { return dataFile(QLatin1String(store::kSettingsFile)); }

bool Program::openTable(const char* fileName) {
    const QString name = QLatin1String(fileName);
    const store::Layout* layout = store::layoutForFile(name);
    try {
        if (layout) store_.open(dataFile(name), *layout);
        else store_.open(dataFile(name));
        return true;
    } catch (const store::StoreError& e) {
        (void)e;
        platform::messageBox(QStringLiteral("数据文件已损坏或不是记录文件，无法打开：\n") + dataFile(name),
                             platform::box::Stop);
        return false;
    }
}

bool Program::selectTable(const char* fileName) {
    const QString path = dataFile(QLatin1String(fileName));
    if (store_.isOpen(path)) return store_.select(path);
    return openTable(fileName);
}

}  // namespace app
