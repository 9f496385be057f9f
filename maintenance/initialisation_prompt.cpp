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
    // Nothing may hold a file that is replaced: the tables close, and open
    // again when next used. Refused with a word on what runs when other long
    // work holds them.
    std::optional<app::LongWorkRun> run;
    if (!app::runGuarded(program, parent, [&] {
            program.closeAllTables();
            run.emplace(program, parent, QStringLiteral("数据初始化"));
        }))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const InitialisationResult result = initialiseData(program);
    QApplication::restoreOverrideCursor();
    if (!result.settled.isEmpty())
        platform::messageBox(result.settled, platform::box::Information, QStringLiteral("提示"), parent);
    if (!result.ok) {
        if (!result.dataChanged) {
            platform::messageBox(QStringLiteral("数据初始化没有进行，数据保持原样！"), platform::box::Stop,
                                 QStringLiteral("错误！"), parent);
            return false;
        }
        // Half done and not undone: the program ends, and its next start
        // finishes or undoes it before anything is read.
        platform::messageBox(
            QStringLiteral("数据初始化没有完成，也没能撤销。程序将退出，下次启动时会先把它完成或撤销。"),
            platform::box::Stop, QStringLiteral("错误！"), parent);
        program.endProgram();
        return false;
    }
    const QString safety = result.safetyCopy.isEmpty()
                               ? QString()
                               : QStringLiteral("\n\n初始化前的数据已另存为：\n") +
                                     QDir::toNativeSeparators(result.safetyCopy) + QLatin1Char('\n') +
                                     keptCopiesText(result.keptCopies, result.safetyLimits);
    platform::messageBox(QStringLiteral("数据初始化完成！") + safety, platform::box::Information,
                         QStringLiteral("提示"), parent);
    return true;
}

}  // namespace maintenance
