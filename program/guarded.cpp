#include "program/guarded.h"

#include "platform/ui/message_box.h"

namespace app {

QString storeFailureText() {
    return QStringLiteral("数据文件读写失败，这次操作没有完成。请检查磁盘空间和数据文件。");
}

QString databaseUnreachableText() {
    return QStringLiteral(
        "连接不上数据库服务器，这次操作没有完成，什么也没有写入；输入的内容都还在。"
        "服务器恢复后再试一次即可，程序会自动重新连接。");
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
    } catch (const store::DatabaseUnreachable&) {
        platform::messageBox(databaseUnreachableText(), platform::box::Stop, QString(), parent);
    } catch (const store::StoreError&) {
        platform::messageBox(storeFailureText(), platform::box::Stop, QString(), parent);
    }
    return false;
}

}  // namespace app
