#include "reports/company_info_window.h"

#include "platform/ui/look.h"
#include "platform/ui/message_box.h"
#include "ui_company_info_window.h"

#include <QLineEdit>
#include <QPushButton>

namespace reports {

CompanyInfoWindow::CompanyInfoWindow(QString settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window),
      settingsFile_(std::move(settingsFile)),
      ui_(std::make_unique<Ui::CompanyInfoWindow>()) {
    ui_->setupUi(this);
    move(50, 50);
    fill(app::readCompanyInfo(settingsFile_));
    connect(ui_->按钮2, &QPushButton::clicked, this, &CompanyInfoWindow::save);
    connect(ui_->按钮4, &QPushButton::clicked, this, &CompanyInfoWindow::deleteSection);
    connect(ui_->按钮1, &QPushButton::clicked, this, &QWidget::close);
}

CompanyInfoWindow::~CompanyInfoWindow() = default;

CompanyInfoWindow* CompanyInfoWindow::open(const QString& settingsFile, bool modal, QWidget* parent) {
    auto* w = new CompanyInfoWindow(settingsFile, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (modal) w->setWindowModality(Qt::ApplicationModal);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

QLineEdit* CompanyInfoWindow::box(int item) const {
    QLineEdit* boxes[] = {ui_->编辑框1, ui_->编辑框2, ui_->编辑框3, ui_->编辑框4, ui_->编辑框5, ui_->编辑框6};
    return item >= 0 && item < app::CompanyInfo::kItems ? boxes[item] : nullptr;
}

app::CompanyInfo CompanyInfoWindow::shown() const {
    app::CompanyInfo info;
    for (int i = 0; i < app::CompanyInfo::kItems; ++i) info.values[std::size_t(i)] = box(i)->text();
    return info;
}

void CompanyInfoWindow::fill(const app::CompanyInfo& info) {
    for (int i = 0; i < app::CompanyInfo::kItems; ++i)
        platform::showValue(*box(i), info.values[std::size_t(i)]);
}

void CompanyInfoWindow::save() {
    if (!app::writeCompanyInfo(settingsFile_, shown())) {
        platform::messageBox(QStringLiteral("基本信息不能保存：设置文件写不进去。\n") + settingsFile_,
                             platform::box::Stop, QStringLiteral("提示"), this);
        return;
    }
    fill(app::CompanyInfo());
    emit saved();
    close();
}

void CompanyInfoWindow::deleteSection() {
    if (platform::ask(deleteQuestion(), platform::box::InformationOkCancel, QStringLiteral("提示"), this) ==
            platform::Answer::Ok &&
        !app::removeCompanyInfo(settingsFile_)) {
        platform::messageBox(QStringLiteral("基本信息不能删除：设置文件写不进去。\n") + settingsFile_,
                             platform::box::Stop, QStringLiteral("提示"), this);
        return;
    }
    fill(app::CompanyInfo());
}

}  // namespace reports
