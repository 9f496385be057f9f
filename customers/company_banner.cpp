#include "customers/company_banner.h"

#include "platform/ui/look.h"
#include "program/company_info.h"

#include <QLabel>

namespace customers {

CompanyBanner::CompanyBanner(QLabel* label, QObject* parent)
    : QObject(parent),
      motion_(label, kCompanyBannerBounds, kTurnPeriod, QStringLiteral("时钟3"), QStringLiteral("时钟4"),
              this) {
    // 华文新魏 where it is installed, else the calligraphic font Debian ships.
    QFont font = label->font();
    font.setFamilies(
        QStringList{QStringLiteral("华文新魏"), QStringLiteral("STXinwei"), QStringLiteral("AR PL UKai CN")} +
        platform::programFontFamilies());
    font.setPixelSize(32);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);  // the name from the settings file, as it is
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));  // 0x0000FF
    palette.setColor(QPalette::Window, QColor(0x00, 0x60, 0xC0));      // 0xC06000
    label->setPalette(palette);
}

QString CompanyBanner::companyName(const QString& settingsFile) {
    return app::readCompanyInfo(settingsFile)[app::CompanyInfo::Name];
}

void CompanyBanner::enter(const QString& settingsFile) {
    label()->setText(companyName(settingsFile));
    motion_.start(kEnterPeriod);
}

}  // namespace customers
