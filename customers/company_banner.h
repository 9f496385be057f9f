#pragma once
// The company banner of the icon page (标签14 on 画板6): the company name from
// the settings file in large red letters on blue, bouncing between the bounds
// of its canvas.

#include "customers/bouncing_label.h"

#include <QObject>
#include <QString>

class QLabel;

namespace customers {

class CompanyBanner : public QObject {
    Q_OBJECT
public:
    static constexpr int kEnterPeriod = 50;  // 时钟3 when the page is entered
    static constexpr int kTurnPeriod = 50;

    CompanyBanner(QLabel* label, QObject* parent = nullptr);

    // The page is entered: the caption becomes the company name ("gsmc" of
    // section "jbxx"; empty when the file or key is missing) and the banner
    // moves on leftwards from where it stood.
    void enter(const QString& settingsFile);
    void leave() { motion_.stop(); }

    static QString companyName(const QString& settingsFile);

    BouncingLabel& motion() { return motion_; }
    QLabel* label() const { return motion_.label(); }

private:
    BouncingLabel motion_;
};

}  // namespace customers
