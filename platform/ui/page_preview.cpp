/*
 * Shows a modal preview that paints only the current page into an image, through the PageSource's
 * paintPage callback, at a resolution set by the zoom. The tool bar actions and the page spin box
 * all lead into showPage or setZoom. Each of these clamps its argument, returns early when nothing
 * changes, and otherwise calls render. render repaints the image, then updates the spin box and
 * the page count label to match. Printing and saving as PDF ignore the page source and pass the
 * whole-document PaintFunction to printDialog and saveAsPdf of print_dialog.
 */
#include "platform/ui/page_preview.h"

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace platform {

namespace {
// Zoom bounds in percent that setZoom clamps to, so repeated zooming settles at 25 or 400.
constexpr int kMinZoom = 25;
constexpr int kMaxZoom = 400;
// A zoom of 100 paints at 96 dots per inch, so the paper shows at its real size on a 96-dot
// screen.
constexpr double kScreenDpi = 96;
}  // namespace

QString PagePreview::pageText(int page, int count) {
    // page is counted from 0 but shown from 1, so page 0 of 12 reads "第 1 页 共 12 页".
    return QStringLiteral("第 %1 页 共 %2 页").arg(page + 1).arg(count);
}

PagePreview::PagePreview(PageSource pages, PaintFunction print, QPrinter& printer, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)), print_(std::move(print)), printer_(printer) {
    setObjectName(QStringLiteral("pagePreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    // Captures bar and this by reference, so it is only usable while the constructor runs; each
    // call adds an icon button, names it so it can be found later, and connects its trigger to
    // slot.
    const auto action = [&](const char* name, QStyle::StandardPixmap icon, const QString& text, auto slot) {
        QAction* a = bar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action("firstPageAction", QStyle::SP_MediaSkipBackward, QStringLiteral("第一页"),
           [this] { showPage(0); });
    // On the first page this asks for page -1; showPage clamps it to 0 and then returns early
    // because that page is already rendered.
    action("previousPageAction", QStyle::SP_ArrowLeft, QStringLiteral("上一页"),
           [this] { showPage(page_ - 1); });
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("pageBox"));
    // The range is at least 1 to 1, so an empty document still shows a valid value; render sets
    // the actual value.
    pageBox_->setRange(1, std::max(1, pages_.pageCount));
    bar->addWidget(pageBox_);
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int n) { showPage(n - 1); });
    countLabel_ = new QLabel(bar);
    countLabel_->setObjectName(QStringLiteral("pageCountLabel"));
    bar->addWidget(countLabel_);
    action("nextPageAction", QStyle::SP_ArrowRight, QStringLiteral("下一页"),
           [this] { showPage(page_ + 1); });
    action("lastPageAction", QStyle::SP_MediaSkipForward, QStringLiteral("最后一页"),
           [this] { showPage(pages_.pageCount - 1); });
    bar->addSeparator();
    // Integer steps of 4/5 and 5/4. From 100, zooming out gives 80, 64, 51, 40, 32, 25, and the
    // next step (20) clamps back to 25. Zooming in gives 125, 156, 195, and so on until it is
    // clamped at 400.
    action("zoomOutAction", QStyle::SP_ArrowDown, QStringLiteral("缩小"), [this] { setZoom(zoom_ * 4 / 5); });
    action("zoomInAction", QStyle::SP_ArrowUp, QStringLiteral("放大"), [this] { setZoom(zoom_ * 5 / 4); });
    bar->addSeparator();
    // this-> selects the member function; a bare print would name the constructor's PaintFunction
    // parameter, which the lambda does not capture.
    action("printAction", QStyle::SP_DialogOkButton, QStringLiteral("打印…"), [this] { this->print(); });
    action("savePdfAction", QStyle::SP_DialogSaveButton, savePdfActionText(), [this] { saveAsPdf(); });
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    area_ = new QScrollArea(this);
    area_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    area_->setBackgroundRole(QPalette::Dark);
    // The label is created without a parent; setWidget gives the scroll area ownership of it.
    view_ = new QLabel;
    view_->setObjectName(QStringLiteral("pageView"));
    area_->setWidget(view_);
    layout->addWidget(area_, 1);
    resize(900, 700);
    // Paints page 0 at zoom 100 before the dialog is shown, so image_ is no longer null and
    // showPage's early return can apply.
    render();
}

PagePreview::~PagePreview() = default;

void PagePreview::showPage(int page) {
    page = std::clamp(page, 0, std::max(0, pages_.pageCount - 1));
    // Skips repainting a page that is already shown; the null check still lets a page through when
    // no image exists yet.
    if (page == page_ && !image_.isNull()) return;
    page_ = page;
    render();
}

void PagePreview::setZoom(int percent) {
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    if (percent == zoom_) return;
    zoom_ = percent;
    render();
}

void PagePreview::render() {
    // For example, zoom 125 gives 96 * 125 / 100 = 120 dots per inch.
    const double dpi = kScreenDpi * zoom_ / 100.0;
    // Converts millimetres to pixels: 210 by 297 mm at 96 dpi gives 793.7 by 1122.5, rounded to
    // 794 by 1123. The minimum of 1 by 1 keeps an empty paper size from producing a null image.
    const QSize size = (pages_.paperMm * dpi / 25.4).toSize().expandedTo(QSize(1, 1));
    image_ = QImage(size, QImage::Format_RGB32);
    image_.fill(Qt::white);
    // With no pages or no callback, the page stays white and painted_ does not change, so painted_
    // counts only real paint calls.
    if (pages_.pageCount > 0 && pages_.paintPage) {
        QPainter painter(&image_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        pages_.paintPage(painter, page_, dpi);
        // The painter is ended before the image is turned into a pixmap.
        painter.end();
        ++painted_;
    }
    view_->setPixmap(QPixmap::fromImage(image_));
    view_->resize(image_.size());
    // Blocks valueChanged so that setting the box does not call back into showPage.
    const QSignalBlocker block(pageBox_);
    pageBox_->setValue(page_ + 1);
    // The count is at least 1, so an empty document reads as page 1 of 1.
    countLabel_->setText(pageText(page_, std::max(1, pages_.pageCount)));
}

void PagePreview::print() {
    // The user's choices in the dialog land on printer_, which is the same printer the whole
    // document is then painted on.
    if (!printDialog(printer_, {}, this)) return;
    if (print_) print_(&printer_);
}

void PagePreview::saveAsPdf() {
    const QString path = saveFileDialog(QStringLiteral("另存为PDF"), QStringLiteral("PDF文件(*.pdf)"),
                                        QStringLiteral("pdf"), this);
    if (path.isEmpty()) return;
    // The wait cursor covers the painting of the whole document and is restored before any message
    // box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = platform::saveAsPdf(print_, printer_, path);
    QApplication::restoreOverrideCursor();
    if (!ok) messageBox(QStringLiteral("无法写入文件：") + path, box::Stop, {}, this);
}

void previewPages(const PageSource& pages, const PaintFunction& print, QPrinter& printer,
                  const QString& title, QWidget* parent) {
    // The seam records a preview of the whole document, as printPreview does.
    if (printsScripted()) {
        printPreview(print, printer, title, parent);
        return;
    }
    // The dialog holds printer by reference; this is sound here because exec is modal and returns
    // before this function does.
    PagePreview dialog(pages, print, printer, parent);
    if (!title.isEmpty()) dialog.setWindowTitle(title);
    dialog.exec();
}

}  // namespace platform
