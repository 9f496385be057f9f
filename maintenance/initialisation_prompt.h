#pragma once
// Menu "&C.数据初始化": no window of its own. An ordinary operator is
// refused; an advanced one is warned, and on OK the data are emptied, all or
// nothing, the old data kept as a safety copy, and the operator is told how
// it went.

class QWidget;

namespace app {
class Program;
}

namespace maintenance {

// Returns true when the data were emptied: what the caller shows is stale
// then.
bool runDataInitialisation(app::Program& program, QWidget* parent);

}  // namespace maintenance
