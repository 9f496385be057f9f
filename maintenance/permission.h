#pragma once
// Backup, restore and initialisation are for advanced operators only.

class QWidget;

namespace app {
class Program;
}

namespace maintenance {

// True for an advanced operator; an ordinary one is told
// "普通用户没有使用此功能的权限!" and gets false.
bool mayMaintainData(const app::Program& program, QWidget* parent);

}  // namespace maintenance
