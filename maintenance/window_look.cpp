#include "maintenance/window_look.h"

#include "platform/ui/look.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace maintenance {

void setPathLabelFont(QLabel* label) {
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("SimSun"), QStringLiteral("宋体")} +
                     platform::programFontFamilies());
    font.setPixelSize(14);
    font.setBold(true);
    label->setFont(font);
}

void showProgress(QProgressBar* bar, int percent) {
    if (bar->value() == percent) return;
    bar->setValue(percent);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace maintenance
