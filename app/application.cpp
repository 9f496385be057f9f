#include "app/application.h"

#include "platform/message_box.h"
#include "store/record_store.h"

namespace app {

QString storeFailureText() {
    return QStringLiteral("数据文件读写失败，这次操作没有完成。请检查磁盘空间和数据文件。");
}

bool deliverReportingStoreErrors(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const store::StoreError&) {
        platform::messageBox(storeFailureText(), platform::box::Stop);
        return false;
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    return deliverReportingStoreErrors([&] { return QApplication::notify(receiver, event); });
}

}  // namespace app
