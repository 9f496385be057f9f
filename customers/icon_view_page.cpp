#include "customers/icon_view_page.h"

#include "customers/company_banner.h"
#include "customers/customer_model.h"
#include "customers/customer_tooltip.h"
#include "platform/ui/message_box.h"
#include "program/guarded.h"
#include "program/program.h"
#include "store/tables.h"
#include "ui_icon_view_page.h"

#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolTip>

namespace customers {

namespace {

// Every icon has the same size, so the view lays out only what it shows.
constexpr QSize kItemSize(92, 66);
constexpr QSize kGridSize(96, 70);
constexpr int kBatchSize = 1000;

class IconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return kItemSize; }
};

}  // namespace

void CustomerTooltip::show(const QString& text, const QPoint& globalPos, QWidget* over) {
    text_ = text;
    ++shown_;
    // The lines are ended by CR LF; the tip window breaks lines at LF and is
    // as wide as its longest line.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QToolTip::showText(globalPos, shown, over);
}

QString IconViewPage::readFailureText() {
    return QStringLiteral("数据文件读取失败，客户图标不能全部显示。请检查数据文件。");
}

QIcon IconViewPage::customerIcon() {
    // A 16 x 16 card with a head and two lines, drawn twice as large for the
    // large-icon view.
    QPixmap card(16, 16);
    card.fill(Qt::transparent);
    {
        QPainter p(&card);
        p.setPen(QColor(0x30, 0x50, 0x90));
        p.setBrush(QColor(0xF4, 0xF0, 0xD8));
        p.drawRect(1, 2, 13, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x70, 0xC0));
        p.drawEllipse(3, 4, 4, 4);
        p.drawRect(3, 9, 4, 2);
        p.setBrush(QColor(0x80, 0x80, 0x80));
        p.drawRect(9, 5, 4, 1);
        p.drawRect(9, 8, 4, 1);
        p.drawRect(9, 11, 3, 1);
    }
    return QIcon(card.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

IconViewPage::IconViewPage(app::Program& program, QWidget* parent)
    : QWidget(parent), program_(program), ui_(std::make_unique<Ui::IconViewPage>()) {
    ui_->setupUi(this);
    banner_ = new CompanyBanner(ui_->标签14, this);

    model_.setIcon(customerIcon());
    // The icons follow the customers, whichever window changed them, once
    // the page was entered.
    CustomerModel& customers = CustomerModel::of(program_);
    connect(&customers, &CustomerModel::customersChanged, this, app::guarded(program_, this, [this] {
        if (entered_) model_.fill(program_.table(store::kCustomerFile));
    }));
    QListView* view = ui_->超级列表框1;
    view->setModel(&model_);
    view->setItemDelegate(new IconDelegate(view));
    view->setViewMode(QListView::IconMode);
    view->setMovement(QListView::Static);
    view->setResizeMode(QListView::Adjust);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setUniformItemSizes(true);
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(kBatchSize);
    view->setIconSize(QSize(32, 32));
    view->setGridSize(kGridSize);
    view->setWordWrap(true);
    view->setTextElideMode(Qt::ElideRight);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->viewport()->installEventFilter(this);

    connect(&model_, &IconListModel::readFailed, this,
            [this] { platform::messageBox(readFailureText(), platform::box::Stop, QString(), this); });
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& pos) { emit printMenuRequested(view->viewport()->mapToGlobal(pos)); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit printMenuRequested(mapToGlobal(pos)); });
}

IconViewPage::~IconViewPage() = default;

QListView* IconViewPage::listView() const { return ui_->超级列表框1; }

void IconViewPage::placeIn(QTabWidget* tabs) {
    tabs_ = tabs;
    if (parentWidget()) parentWidget()->installEventFilter(this);
    place();
}

void IconViewPage::place() {
    if (!tabs_ || !parentWidget()) return;
    move(-parentWidget()->mapTo(tabs_, QPoint(0, 0)));
}

void IconViewPage::enter() {
    banner_->enter(program_.settingsFile());
    const store::Table customers = program_.table(store::kCustomerFile);
    model_.fill(customers);
    entered_ = true;
}

void IconViewPage::leave() {
    banner_->leave();
    entered_ = false;
}

void IconViewPage::showTooltip(int row, const QPoint& globalPos) {
    // A customer table that failed was told when the page was entered; the
    // mouse resting on an icon does not tell it again.
    if (row < 0 || row >= model_.rowCount() || program_.tableUnavailable(store::kCustomerFile)) return;
    store::Table customers = program_.table(store::kCustomerFile);
    store::KeepCursor keep(customers);
    const std::optional<QString> text =
        customerTooltipFor(customers, IconListModel::recordOfRow(row), model_.name(row));
    if (text) tooltip_.show(*text, globalPos, listView()->viewport());
}

bool IconViewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
        place();
    if (watched == listView()->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = listView()->indexAt(help->pos());
        if (!index.isValid()) {
            QToolTip::hideText();
            return true;
        }
        app::runGuarded(program_, this, [&] { showTooltip(index.row(), help->globalPos()); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace customers
