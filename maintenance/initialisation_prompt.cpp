#include "maintenance/initialisation_prompt.h"

#include "maintenance/initialisation.h"
#include "maintenance/permission.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "program/long_work.h"
#include "program/program.h"

#include <QApplication>
#include <QDir>

#include <optional>

namespace maintenance {

bool runDataInitialisation(app::Program& program, QWidget* parent) {
    if (!mayMaintainData(program, parent)) return false;
    if (platform::ask(QStringLiteral("信息将全部丢失，你确认要初始化吗？"),
                      platform::box::ExclamationOkCancel, QStringLiteral("警告"),
                      parent) != platform::Answer::Ok)
        return false;
    // Refused with a word on what runs when other long work holds the tables.
    std::optional<app::LongWorkRun> run;
    if (!app::runGuarded(program, parent,
                         [&] { run.emplace(program, parent, QStringLiteral("数据初始化")); }))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const InitialisationResult result = initialiseData(program);
    QApplication::restoreOverrideCursor();
    if (!result.started) {
        platform::messageBox(QStringLiteral("无法在初始化前备份现有数据，数据初始化没有进行！"),
                             platform::box::Stop, QStringLiteral("错误！"), parent);
        return false;
    }
    const QString safety = result.safetyCopy.isEmpty()
                               ? QString()
                               : QStringLiteral("\n\n初始化前的数据已另存为：\n") +
                                     QDir::toNativeSeparators(result.safetyCopy) + QLatin1Char('\n') +
                                     keptCopiesText(result.keptCopies, result.safetyLimits);
    if (result.failedSteps.isEmpty())
        platform::messageBox(QStringLiteral("数据初始化完成！") + safety, platform::box::Information,
                             QStringLiteral("提示"), parent);
    else
        platform::messageBox(QStringLiteral("数据初始化没有全部完成，以下步骤失败：\n") +
                                 result.failedSteps.join(QLatin1Char('\n')) + safety,
                             platform::box::Stop, QStringLiteral("错误！"), parent);
    return true;
}

}  // namespace maintenance
