#pragma once
// The icon page (tab page 1 "图标显示" of the main window): every customer as a
// large icon captioned with the company name, in record order, under the
// bouncing company banner. Resting the mouse on an icon shows all the details
// of that customer in a tooltip; a right click asks for the print menu.
//
// The icons are a list view over a model that reads the names a page at a
// time as they are shown, with icons of one size laid out in batches, so
// 100,000 customers open about as fast as 1,000. Each icon keeps the number of its record: two customers of
// one name each show their own details.

#include "customers/icon_list_model.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QTabWidget;

namespace app {
class Program;
}
namespace Ui {
class IconViewPage;
}

namespace customers {

class CompanyBanner;

// The tooltip window of the icon list (one per program run): it keeps the
// text of the last customer shown.
class CustomerTooltip {
public:
    void show(const QString& text, const QPoint& globalPos, QWidget* over);
    const QString& text() const { return text_; }
    int shown() const { return shown_; }

private:
    QString text_;
    int shown_ = 0;
};

class IconViewPage : public QWidget {
    Q_OBJECT
public:
    explicit IconViewPage(app::Program& program, QWidget* parent = nullptr);
    ~IconViewPage() override;

    // Laid out in the tab control's coordinates, whatever the page's origin.
    void placeIn(QTabWidget* tabs);

    // Entering the page: the banner (company name, moving left from where it
    // stood), then the list of customers read afresh. Throws StoreError when
    // the customer table fails; the list is then left as it was.
    void enter();
    // Another page is entered: the banner stops where it is.
    void leave();

    // The tooltip of the item in row `row`: the details of its customer.
    // Throws StoreError; an item whose customer is gone leaves the last text.
    void showTooltip(int row, const QPoint& globalPos);

    CompanyBanner& banner() const { return *banner_; }
    QListView* listView() const;
    IconListModel& model() { return model_; }
    const CustomerTooltip& tooltip() const { return tooltip_; }

    // The picture every icon shows.
    static QIcon customerIcon();
    // Told once when the customer table fails while the icons are read.
    static QString readFailureText();

signals:
    // Right click on the list or the page: the print menu at that point.
    void printMenuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    app::Program& program_;
    std::unique_ptr<Ui::IconViewPage> ui_;
    CompanyBanner* banner_ = nullptr;
    IconListModel model_;
    CustomerTooltip tooltip_;
    QTabWidget* tabs_ = nullptr;
    bool entered_ = false;  // shown now: follows the customers
};

}  // namespace customers
