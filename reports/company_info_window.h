#pragma once
// The company information window ("基本信息"): the six values of section
// "jbxx" of the settings file, which head the printed reports. 保存设置
// writes them and closes the window; 删除 removes the whole section after a
// confirmation; 退出 closes without saving.
//
// After a save the window announces `saved`, so the main window reads its
// copy of the company header again and later prints carry the new values.

#include "program/company_info.h"

#include <QWidget>

#include <array>
#include <memory>

class QLineEdit;

namespace Ui {
class CompanyInfoWindow;
}

namespace reports {

class CompanyInfoWindow : public QWidget {
    Q_OBJECT
public:
    // settingsFile: the settings file (khda.ini) of the data folder.
    explicit CompanyInfoWindow(QString settingsFile, QWidget* parent = nullptr);
    ~CompanyInfoWindow() override;

    // A window that deletes itself when closed, shown modeless or (the
    // start-up prompt) application modal.
    static CompanyInfoWindow* open(const QString& settingsFile, bool modal, QWidget* parent = nullptr);

    void save();           // &S.保存设置
    void deleteSection();  // &D.删除
    // The box of item i (app::CompanyInfo::Item).
    QLineEdit* box(int item) const;
    app::CompanyInfo shown() const;

    static QString deleteQuestion() { return QStringLiteral("你确认要删除基本信息吗"); }

signals:
    void saved();

private:
    void fill(const app::CompanyInfo& info);

    QString settingsFile_;
    std::unique_ptr<Ui::CompanyInfoWindow> ui_;
};

}  // namespace reports
