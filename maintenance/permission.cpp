#include "maintenance/permission.h"

#include "platform/ui/message_box.h"
#include "program/program.h"

namespace maintenance {

bool mayMaintainData(const app::Program& program, QWidget* parent) {
    if (program.isAdvancedOperator()) return true;
    platform::messageBox(QStringLiteral("普通用户没有使用此功能的权限!"), platform::box::Ok, QString(),
                         parent);
    return false;
}

}  // namespace maintenance
