#include "program/guarded.h"

#include "platform/ui/message_box.h"

namespace app {

QString storeFailureText() {
    return QStringLiteral("数据文件读写失败，这次操作没有完成。请检查磁盘空间和数据文件。");
}

bool runGuarded(Program& program, QWidget* parent, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const WorkRunning& running) {
        platform::messageBox(running.message(), platform::box::Information, QStringLiteral("提示"), parent);
    } catch (const TableUnavailable& failure) {
        if (program.claimReport(failure))
            platform::messageBox(failure.message(), platform::box::Stop, QString(), parent);
    } catch (const store::StoreError&) {
        platform::messageBox(storeFailureText(), platform::box::Stop, QString(), parent);
    }
    return false;
}

}  // namespace app
