#include "utilities/about_window.h"

#include "platform/core/system.h"
#include "platform/ui/message_box.h"
#include "ui_about_window.h"
#include "utilities/launchers.h"
#include "utilities/scroll_panel.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace utilities {

namespace {

QString link(const QString& address, const QString& text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped());
}

// The program's name on a blue band, drawn for the first picture box. The
// band leaves the last columns free, where the second picture box begins.
QPixmap titlePicture(QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF band(4, 4, size.width() - 8, size.height() - 8);
    QLinearGradient g(band.topLeft(), band.bottomLeft());
    g.setColorAt(0, QColor(70, 120, 190));
    g.setColorAt(1, QColor(25, 60, 120));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(band, 6, 6);
    QFont big = QApplication::font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(band.adjusted(0, 4, 0, -band.height() / 2 + 6), Qt::AlignCenter,
               QStringLiteral("客户档案管理"));
    QFont small = QApplication::font();
    p.setFont(small);
    p.setPen(QColor(220, 232, 255));
    p.drawText(band.adjusted(0, band.height() / 2, 0, -4), Qt::AlignCenter, QStringLiteral("Dorvane  V2.31"));
    return pm;
}

// The program icon where the application has one, else a filing card.
QPixmap iconPicture(QSize size) {
    const int side = std::min(size.width(), size.height()) - 5;
    const QIcon icon = QApplication::windowIcon();
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect square((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    if (!icon.isNull()) {
        p.drawPixmap(square, icon.pixmap(side, side));
        return pm;
    }
    const QRectF card = QRectF(square).adjusted(4, 10, -4, -6);
    p.setPen(QPen(QColor(90, 70, 30), 1.5));
    p.setBrush(QColor(240, 200, 120));
    p.drawRoundedRect(card, 4, 4);
    p.setBrush(Qt::white);
    const QRectF sheet = card.adjusted(8, -6, -8, -card.height() / 2);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(120, 120, 160), 1));
    for (qreal y = sheet.top() + 4; y < sheet.bottom() - 1; y += 3)
        p.drawLine(QPointF(sheet.left() + 3, y), QPointF(sheet.right() - 3, y));
    return pm;
}

}  // namespace

AboutWindow::AboutWindow(const AboutFacts& facts, const AboutLinks& links, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(new Ui::AboutWindow) {
    ui_->setupUi(this);
    move(50, 50);
    setFixedSize(size());
    setMouseTracking(true);
    fillPictures();

    ui_->透明标签7->setText(facts.totalSpace);
    ui_->透明标签9->setText(facts.freeSpace);
    ui_->透明标签10->setText(facts.operatingSystem);
    ui_->透明标签2->setText(scrollMessage());

    ui_->超级链接框1->setText(link(QStringLiteral("help:"), QStringLiteral("帮助.html（本机）")));
    connect(ui_->超级链接框1, &QLabel::linkActivated, this, [this] { emit helpRequested(); });
    if (links.projectAddress.isEmpty()) {
        // No address shipped: say so instead of pointing anywhere.
        ui_->超级链接框2->setText(QStringLiteral("（未设置）"));
        ui_->超级链接框2->setEnabled(false);
    } else {
        ui_->超级链接框2->setText(link(links.projectAddress, links.projectCaption));
        ui_->超级链接框2->setToolTip(links.projectAddress);
    }
    connect(ui_->超级链接框2, &QLabel::linkActivated, this, &AboutWindow::projectLinkActivated);

    connect(ui_->系统信息按钮, &QPushButton::clicked, this, &AboutWindow::startSystemMonitor);
    connect(ui_->按钮2, &QPushButton::clicked, this, &QWidget::close);

    ui_->画板1->installEventFilter(this);
    scrollTimer_.setObjectName(QStringLiteral("时钟1"));
    connect(&scrollTimer_, &QTimer::timeout, this, &AboutWindow::scrollStep);
    scrollTimer_.start(kScrollTickMs);
}

AboutWindow::~AboutWindow() = default;

QString AboutWindow::scrollMessage() {
    return QStringLiteral(
        "客户档案管理\n版本 2.31\n\n按地区归档客户，\n查询、打印、导出，\n备份与恢复资料，\n"
        "还有万年历和\n背景音乐。\n\n祝您工作顺利！");
}

QLabel* AboutWindow::scrollLabel() const { return ui_->透明标签2; }

void AboutWindow::fillPictures() {
    // The first picture stops short of the second box, which overlaps it.
    const int free = ui_->图片框1->geometry().right() - ui_->图片框2->geometry().left() + 1;
    ui_->图片框1->setPixmap(titlePicture(ui_->图片框1->size() - QSize(std::max(0, free), 0)));
    ui_->图片框2->setPixmap(iconPicture(ui_->图片框2->size()));
}

void AboutWindow::scrollStep() {
    QLabel* label = ui_->透明标签2;
    label->move(label->x(), nextScrollTop(label->y()));
}

void AboutWindow::startSystemMonitor() {
    const Launch launch = launchAccessory(Accessory::SystemMonitor);
    if (launch.result != Launch::Started)
        platform::messageBox(launchFailureText(Accessory::SystemMonitor, launch), platform::box::Exclamation,
                             QStringLiteral("提示"), this);
}

void AboutWindow::projectLinkActivated(const QString& address) {
    if (!platform::openAddress(address))
        platform::messageBox(
            QStringLiteral("无法打开网址 %1：没有找到 xdg-open（请安装 xdg-utils）。").arg(address),
            platform::box::Exclamation, QStringLiteral("提示"), this);
}

void AboutWindow::mousePressEvent(QMouseEvent* event) {
    // Only the window's own surface: not a button, a picture or the panel.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) {
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AboutWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!childAt(event->position().toPoint())) scrollTimer_.start(kScrollMovedTickMs);
    QWidget::mouseMoveEvent(event);
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->画板1 && event->type() == QEvent::FocusIn) scrollTimer_.stop();
    return QWidget::eventFilter(watched, event);
}

}  // namespace utilities
