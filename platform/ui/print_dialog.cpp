/*
 * Routes every print through one global seam: while a ScriptedPrints is registered in g_script,
 * printDialog, printPreview and printDirect record the call instead of showing or printing
 * anything. A scripted preview or direct print runs the paint function once on a ScriptPrinter, a
 * QPrinter whose engines are replaced by a tee. TeePrintEngine passes settings and metrics to an
 * inner PDF printer, and TeePaintEngine replays every state change and drawing call onto both a
 * PDF painter and a painter for the current sheet's image. Without a script, the calls go to
 * QPrintDialog, QPrintPreviewDialog or the printer itself. saveAsPdf paints into a new PDF printer
 * that copies the settings of the given one.
 */
#include "platform/ui/print_dialog.h"

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <cmath>

namespace platform {

namespace {
// The most recently created live ScriptedPrints; each instance remembers the one it replaced in
// previous_.
ScriptedPrints* g_script = nullptr;

// The scripted printer's paint engine: whatever the paint function draws goes
// unchanged to a PDF printer and, scaled to the page image resolution, into
// one image per sheet of paper.
class TeePaintEngine : public QPaintEngine {
public:
    // pageDpi sets only the resolution of the page images; the PDF keeps the resolution copied
    // from the printer settings.
    TeePaintEngine(QPrinter& pdf, int pageDpi)
        : QPaintEngine(QPaintEngine::AllFeatures), pdf_(pdf), pageDpi_(pageDpi) {}

    bool begin(QPaintDevice*) override {
        // The device argument is ignored: the real output is the inner PDF printer. If it cannot
        // begin, the painter the paint function opened fails as well.
        if (!pdfPainter_.begin(&pdf_)) return false;
        const int res = pdf_.resolution();
        const QPageLayout layout = pdf_.pageLayout();
        const double scale = double(pageDpi_) / res;
        const QRect paint = layout.paintRectPixels(res);
        // Printer coordinates start at the paint rectangle, so points are shifted by its offset
        // and then scaled to image dots. For example, at resolution 1200 and page dpi 96 the scale
        // is 0.08, and a paint rectangle at (300, 300) puts the printer origin at image pixel (24,
        // 24).
        toImage_ = QTransform::fromTranslate(paint.x(), paint.y()) * QTransform::fromScale(scale, scale);
        const QSize paper = layout.fullRectPixels(res).size();
        // The image covers the whole sheet, margins included; a paper 9921 dots wide at scale 0.08
        // gives 793.68, rounded to 794.
        pageSize_ = QSize(int(std::lround(paper.width() * scale)), int(std::lround(paper.height() * scale)));
        // Opens the first sheet's image now, so drawing done before any newPage has a target.
        startPage();
        return true;
    }

    bool end() override {
        // Ends the last sheet's painter before the PDF painter.
        finishPage();
        pdfPainter_.end();
        return true;
    }

    // Reached through TeePrintEngine when the paint function calls printer->newPage(). If the
    // engine is inactive or the PDF printer refuses the new page, no image is added.
    bool newPage() {
        if (!isActive() || !pdf_.newPage()) return false;
        finishPage();
        startPage();
        // The new sheet's painter starts with default state, so the current state is copied onto
        // it.
        copyPainterState();
        return true;
    }

    // Each dirty flag is replayed on both painters so that they stay in step with the paint
    // function's painter.
    void updateState(const QPaintEngineState& s) override {
        const DirtyFlags f = s.state();
        for (QPainter* p : painters()) {
            if (f & DirtyPen) p->setPen(s.pen());
            if (f & DirtyBrush) p->setBrush(s.brush());
            if (f & DirtyBrushOrigin) p->setBrushOrigin(s.brushOrigin());
            if (f & DirtyBackground) p->setBackground(s.backgroundBrush());
            if (f & DirtyBackgroundMode) p->setBackgroundMode(s.backgroundMode());
            if (f & DirtyFont) p->setFont(s.font());
            if (f & DirtyHints) {
                // Clears every hint that is not set, then sets the ones that are, so both painters
                // end up with exactly the same hints.
                p->setRenderHints(~s.renderHints(), false);
                p->setRenderHints(s.renderHints(), true);
            }
            if (f & DirtyCompositionMode) p->setCompositionMode(s.compositionMode());
            if (f & DirtyOpacity) p->setOpacity(s.opacity());
            // The transform first: a clip is given in the coordinates of the
            // transform it was set under.
            if (f & DirtyTransform)
                p->setTransform(s.transform() * (p == &imagePainter_ ? toImage_ : QTransform()));
            if (f & DirtyClipRegion) p->setClipRegion(s.clipRegion(), s.clipOperation());
            if (f & DirtyClipPath) p->setClipPath(s.clipPath(), s.clipOperation());
            // The enable flag is applied on its own only when no region or path arrived in the
            // same update, because setting one of those already carries the clip.
            if ((f & DirtyClipEnabled) && !(f & (DirtyClipRegion | DirtyClipPath)))
                p->setClipping(s.isClipEnabled());
        }
    }

    void drawRects(const QRectF* rects, int count) override {
        for (QPainter* p : painters()) p->drawRects(rects, count);
    }
    void drawLines(const QLineF* lines, int count) override {
        for (QPainter* p : painters()) p->drawLines(lines, count);
    }
    void drawEllipse(const QRectF& r) override {
        for (QPainter* p : painters()) p->drawEllipse(r);
    }
    void drawPath(const QPainterPath& path) override {
        for (QPainter* p : painters()) p->drawPath(path);
    }
    void drawPoints(const QPointF* points, int count) override {
        for (QPainter* p : painters()) p->drawPoints(points, count);
    }
    // Each polygon mode maps back to the QPainter call that produces the same shape.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        for (QPainter* p : painters()) {
            switch (mode) {
                case PolylineMode:
                    p->drawPolyline(points, count);
                    break;
                case ConvexMode:
                    p->drawConvexPolygon(points, count);
                    break;
                case WindingMode:
                    p->drawPolygon(points, count, Qt::WindingFill);
                    break;
                case OddEvenMode:
                    p->drawPolygon(points, count, Qt::OddEvenFill);
                    break;
            }
        }
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        for (QPainter* p : painters()) p->drawPixmap(r, pm, sr);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& offset) override {
        for (QPainter* p : painters()) p->drawTiledPixmap(r, pm, offset);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags flags) override {
        for (QPainter* p : painters()) p->drawImage(r, image, sr, flags);
    }
    void drawTextItem(const QPointF& pos, const QTextItem& item) override {
        for (QPainter* p : painters()) p->drawTextItem(pos, item);
    }

    Type type() const override { return QPaintEngine::User; }

    // Moves the images out, leaving the engine with none; this is meant for after painting has
    // ended.
    std::vector<QImage> takePages() { return std::move(pages_); }
    QTransform toImage() const { return toImage_; }

private:
    // Every drawing call goes to the PDF painter first, then to the image painter.
    std::array<QPainter*, 2> painters() { return {&pdfPainter_, &imagePainter_}; }

    void startPage() {
        QImage page(pageSize_, QImage::Format_RGB32);
        page.fill(Qt::white);
        // 96 dpi / 0.0254 = 3779.5, rounded to 3780 dots per metre, so each image records its
        // resolution.
        const int dpm = int(std::lround(pageDpi_ / 0.0254));
        page.setDotsPerMeterX(dpm);
        page.setDotsPerMeterY(dpm);
        pages_.push_back(std::move(page));
        // Paints into the vector's last element. finishPage must run before the next startPage,
        // because push_back may move the earlier images.
        imagePainter_.begin(&pages_.back());
        imagePainter_.setTransform(toImage_);
    }

    void finishPage() {
        if (imagePainter_.isActive()) imagePainter_.end();
    }

    // A new sheet's painter starts from scratch: give it everything the
    // document's painter has at this moment.
    void copyPainterState() {
        // The painter the paint function opened on the ScriptPrinter; without one there is nothing
        // to copy.
        const QPainter* from = painter();
        if (!from) return;
        QPainter& p = imagePainter_;
        p.setPen(from->pen());
        p.setBrush(from->brush());
        p.setBrushOrigin(from->brushOrigin());
        p.setBackground(from->background());
        p.setBackgroundMode(from->backgroundMode());
        p.setFont(from->font());
        p.setRenderHints(from->renderHints(), true);
        p.setCompositionMode(from->compositionMode());
        p.setOpacity(from->opacity());
        // combinedTransform includes the window and viewport mapping, which is then followed by
        // the image mapping.
        p.setTransform(from->combinedTransform() * toImage_);
        if (from->hasClipping()) p.setClipPath(from->clipPath());
    }

    QPrinter& pdf_;
    int pageDpi_;
    QPainter pdfPainter_;
    QPainter imagePainter_;
    std::vector<QImage> pages_;
    QTransform toImage_;
    QSize pageSize_;
};

// Settings and metrics are the PDF printer's; pages go through the tee.
class TeePrintEngine : public QPrintEngine {
public:
    TeePrintEngine(QPrinter& pdf, TeePaintEngine& paint) : pdf_(pdf), paint_(paint) {}

    void setProperty(PrintEnginePropertyKey key, const QVariant& value) override {
        // Ignoring these keys keeps the PDF going to the script's folder whatever the paint
        // function sets.
        if (key == PPK_OutputFileName || key == PPK_PrinterName) return;  // stays the script's file
        pdf_.printEngine()->setProperty(key, value);
    }
    QVariant property(PrintEnginePropertyKey key) const override { return pdf_.printEngine()->property(key); }
    bool newPage() override { return paint_.newPage(); }
    bool abort() override {
        // Only records the abort; from then on printerState reports Aborted.
        aborted_ = true;
        return true;
    }
    int metric(QPaintDevice::PaintDeviceMetric m) const override { return pdf_.printEngine()->metric(m); }
    QPrinter::PrinterState printerState() const override {
        if (aborted_) return QPrinter::Aborted;
        return paint_.isActive() ? QPrinter::Active : QPrinter::Idle;
    }

private:
    QPrinter& pdf_;
    TeePaintEngine& paint_;
    bool aborted_ = false;
};

// Built before the QPrinter base of ScriptPrinter and destroyed after it.
struct TeeEngines {
    // The members depend on one another (paint uses pdf, print uses both), so their declaration
    // order matters. The caller's settings are copied before the output file is pointed at
    // pdfPath.
    TeeEngines(const QPrinter& settings, const QString& pdfPath, int pageDpi)
        : pdf(QPrinter::HighResolution), paint(pdf, pageDpi), print(pdf, paint) {
        pdf.setOutputFormat(QPrinter::PdfFormat);
        copyPrinterSettings(settings, pdf);
        pdf.setOutputFileName(pdfPath);
    }
    QPrinter pdf;
    TeePaintEngine paint;
    TeePrintEngine print;
};

// What a scripted print hands to the paint function in place of the printer.
class ScriptPrinter : private TeeEngines, public QPrinter {
public:
    ScriptPrinter(const QPrinter& settings, const QString& pdfPath, int pageDpi)
        : TeeEngines(settings, pdfPath, pageDpi), QPrinter(QPrinter::HighResolution) {
        setOutputFormat(QPrinter::PdfFormat);
        // Replaces QPrinter's own engines with the tee; settings read through this printer then
        // come from the inner PDF printer.
        setEngines(&print, &paint);
    }
    std::vector<QImage> takePages() { return paint.takePages(); }
    QTransform toImage() const { return paint.toImage(); }
};

}  // namespace

// The output format, output file name and printer name are not copied; TeeEngines and saveAsPdf
// set the PDF format before copying and the file name after.
void copyPrinterSettings(const QPrinter& from, QPrinter& to) {
    to.setResolution(from.resolution());
    to.setFullPage(from.fullPage());
    to.setPageLayout(from.pageLayout());
    to.setDocName(from.docName());
    to.setCreator(from.creator());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
    to.setPageOrder(from.pageOrder());
    to.setPrintRange(from.printRange());
    to.setPageRanges(from.pageRanges());
}

// Instances must be destroyed in the reverse order of their creation, so that g_script returns to
// the one before.
ScriptedPrints::ScriptedPrints() : previous_(g_script) { g_script = this; }
ScriptedPrints::~ScriptedPrints() { g_script = previous_; }

bool ScriptedPrints::playDialog(QPrinter& printer, const QString& title) {
    // Answers are used first in, first out. With none queued, the default Answer confirms with no
    // chooser. A chooser runs before the settings are recorded, so the record shows what it chose.
    Answer a;
    if (!answers_.empty()) {
        a = std::move(answers_.front());
        answers_.pop_front();
    }
    if (a.ok && a.choose) a.choose(printer);
    PrintRecord r;
    r.call = PrintCall::Dialog;
    r.title = title;
    r.confirmed = a.ok;
    r.docName = printer.docName();
    r.pageLayout = printer.pageLayout();
    r.resolution = printer.resolution();
    r.copies = printer.copyCount();
    r.fullPage = printer.fullPage();
    prints_.push_back(r);
    if (hook_) hook_(prints_.back());
    return a.ok;
}

void ScriptedPrints::playPrint(PrintCall call, const PaintFunction& paint, const QPrinter& printer,
                               const QString& title) {
    PrintRecord r;
    r.call = call;
    r.title = title;
    r.docName = printer.docName();
    r.pageLayout = printer.pageLayout();
    r.resolution = printer.resolution();
    r.copies = printer.copyCount();
    r.fullPage = printer.fullPage();
    // Each script numbers its files print-1.pdf, print-2.pdf, and so on.
    const QString pdfPath = dir_.filePath(QStringLiteral("print-%1.pdf").arg(++files_));
    {
        // The scope destroys the ScriptPrinter and its inner PDF printer before the file's size is
        // read.
        ScriptPrinter scripted(printer, pdfPath, pageDpi_);
        if (paint) paint(&scripted);
        r.pages = scripted.takePages();
        r.toPageImage = scripted.toImage();
    }
    // pdfPath stays empty when the file is missing or has zero bytes.
    if (QFileInfo(pdfPath).size() > 0) r.pdfPath = pdfPath;
    prints_.push_back(std::move(r));
    if (hook_) hook_(prints_.back());
}

bool printDialog(QPrinter& printer, const QString& title, QWidget* parent) {
    if (g_script) return g_script->playDialog(printer, title);
    // Without a script, the real dialog edits printer directly.
    QPrintDialog dialog(&printer, parent);
    if (!title.isEmpty()) dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

QString savePdfActionText() { return QStringLiteral("另存为PDF…"); }

bool printsScripted() { return g_script != nullptr; }

bool saveAsPdf(const PaintFunction& paint, const QPrinter& settings, const QString& path) {
    {
        QFile probe(path);
        // Truncating first reports an unwritable path before any painting. It also empties an old
        // file, so a size of 0 afterwards means nothing was painted.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    }
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    copyPrinterSettings(settings, pdf);
    pdf.setOutputFileName(path);
    if (paint) paint(&pdf);
    // Success needs a printer state that is neither Error nor Aborted, and a non-empty file; a
    // null paint function leaves 0 bytes and returns false.
    const bool ok = pdf.printerState() != QPrinter::Error && pdf.printerState() != QPrinter::Aborted &&
                    QFileInfo(path).size() > 0;
    // Only an empty leftover is removed; a file with content stays even when the state reports
    // failure.
    if (!ok && QFileInfo(path).size() == 0) QFile::remove(path);
    return ok;
}

std::unique_ptr<QPrintPreviewDialog> createPrintPreview(const PaintFunction& paint, QPrinter& printer,
                                                        const QString& title, QWidget* parent) {
    auto dialog = std::make_unique<QPrintPreviewDialog>(&printer, parent);
    QPrintPreviewDialog* d = dialog.get();
    if (!title.isEmpty()) d->setWindowTitle(title);
    // paint is captured by copy, and a null function paints nothing.
    QObject::connect(d, &QPrintPreviewDialog::paintRequested, d, [paint](QPrinter* p) {
        if (paint) paint(p);
    });

    auto* save = new QAction(d->style()->standardIcon(QStyle::SP_DialogSaveButton), savePdfActionText(), d);
    save->setObjectName(QStringLiteral("savePdfAction"));
    // Captures printer by reference, so it must outlive the dialog.
    QObject::connect(save, &QAction::triggered, d, [paint, &printer, d] {
        const QString path = saveFileDialog(QStringLiteral("另存为PDF"), QStringLiteral("PDF文件(*.pdf)"),
                                            QStringLiteral("pdf"), d);
        if (path.isEmpty()) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = saveAsPdf(paint, printer, path);
        QApplication::restoreOverrideCursor();
        if (!ok) messageBox(QStringLiteral("无法写入文件：") + path, box::Stop, {}, d);
    });
    // Without a tool bar, the action is added to the dialog itself and can still be found by its
    // object name.
    if (QToolBar* bar = d->findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addAction(save);
        // Qt's own actions are pictures only; this one says what it does.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(save)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        d->addAction(save);
    }
    return dialog;
}

void printPreview(const PaintFunction& paint, QPrinter& printer, const QString& title, QWidget* parent) {
    if (g_script) {
        g_script->playPrint(PrintCall::Preview, paint, printer, title);
        return;
    }
    // The temporary unique_ptr deletes the dialog once exec returns.
    createPrintPreview(paint, printer, title, parent)->exec();
}

bool printDirect(const PaintFunction& paint, QPrinter& printer) {
    if (g_script) {
        g_script->playPrint(PrintCall::Direct, paint, printer, {});
        // A scripted direct print always reports success.
        return true;
    }
    if (paint) paint(&printer);
    // The printer's state is read after painting, so failures during the print are caught.
    return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

}  // namespace platform
