#pragma once
// Every print of the program goes through these functions.
//
// A document is printed by a paint function, like a slot of
// QPrintPreviewDialog::paintRequested: it opens a QPainter on the printer it
// is given, paints the first page, calls printer->newPage() before each
// further page and ends the painter. It may be run more than once for one
// print (the preview repaints on every zoom or page set-up change), so it must
// paint the same pages every time.

#include <QImage>
#include <QPageLayout>
#include <QString>
#include <QTemporaryDir>
#include <QTransform>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace platform {

using PaintFunction = std::function<void(QPrinter*)>;

// The print dialog (printer, copies, pages ...) on the printer's settings;
// true when the user confirmed. An empty title keeps Qt's own title.
bool printDialog(QPrinter& printer, const QString& title = {}, QWidget* parent = nullptr);

// The print preview window. Its tool bar prints (through the print dialog) and
// saves the document as a PDF file ("另存为PDF…").
void printPreview(const PaintFunction& paint, QPrinter& printer, const QString& title = {},
                  QWidget* parent = nullptr);

// Prints at once on the printer as it is set, without any dialog. False when
// the printer reports an error or the print was aborted.
bool printDirect(const PaintFunction& paint, QPrinter& printer);

// Writes the document as a PDF file with the page settings (page size,
// orientation, margins, resolution, document name) of `settings`. False when
// the file cannot be written.
bool saveAsPdf(const PaintFunction& paint, const QPrinter& settings, const QString& path);

// The preview window exactly as printPreview shows it, not yet shown: the
// caller exec()s it or looks at it. It keeps references to paint and printer.
std::unique_ptr<QPrintPreviewDialog> createPrintPreview(const PaintFunction& paint, QPrinter& printer,
                                                        const QString& title = {}, QWidget* parent = nullptr);

// Whether a ScriptedPrints lives (nothing is shown, every print is recorded).
bool printsScripted();

// The text of the preview's "save as PDF" tool bar action.
QString savePdfActionText();

// Copies the page and job settings (not the output device) from one printer to another.
void copyPrinterSettings(const QPrinter& from, QPrinter& to);

enum class PrintCall { Dialog, Preview, Direct };

// One print as it was asked for, and what it would have printed.
struct PrintRecord {
    PrintCall call = PrintCall::Direct;
    QString title;          // printDialog / printPreview title
    bool confirmed = true;  // the answer of a print dialog; true for the others
    // The printer's settings when the call was made.
    QString docName;
    QPageLayout pageLayout;
    int resolution = 0;  // printer dots per inch the paint function painted in
    int copies = 1;
    bool fullPage = false;
    // Preview and direct prints: the pages the paint function painted. Each
    // page image is the whole sheet of paper, white where nothing was painted,
    // at the script's page resolution.
    std::vector<QImage> pages;
    QString pdfPath;  // the same pages as a PDF file in the script's folder
    // Maps printer coordinates (what the paint function's QPainter starts with)
    // to pixels of the page images.
    QTransform toPageImage;

    int pageCount() const { return int(pages.size()); }
    QPoint pagePixel(const QPointF& printerPoint) const { return toPageImage.map(printerPoint).toPoint(); }
};

// Test seam: while an instance lives, nothing is shown and nothing reaches a
// printer. Each call is recorded; a print dialog is answered from the script
// (confirmed when the script is empty); the paint function of a preview or a
// direct print is run once, into a PDF file and page images the test reads
// from the record.
class ScriptedPrints {
public:
    ScriptedPrints();
    ~ScriptedPrints();
    ScriptedPrints(const ScriptedPrints&) = delete;
    ScriptedPrints& operator=(const ScriptedPrints&) = delete;

    // Answers the next print dialog with OK; `choose` acts as the user in the
    // dialog (e.g. sets the copies or the orientation on the printer).
    void confirm(std::function<void(QPrinter&)> choose = {}) {
        answers_.push_back(Answer{true, std::move(choose)});
    }
    void cancel() { answers_.push_back(Answer{false, {}}); }
    // Resolution of the page images in dots per inch (96 unless set).
    void setPageResolution(int dpi) { pageDpi_ = dpi; }
    // Runs on each call, after it has been recorded and rendered.
    void onPrint(std::function<void(const PrintRecord&)> f) { hook_ = std::move(f); }

    const std::vector<PrintRecord>& prints() const { return prints_; }
    std::vector<PrintRecord> take() {
        auto p = std::move(prints_);
        prints_.clear();
        return p;
    }
    void clear() {
        prints_.clear();
        answers_.clear();
    }
    // The folder that holds the PDF files (removed with the script).
    QString folder() const { return dir_.path(); }

    bool playDialog(QPrinter& printer, const QString& title);
    void playPrint(PrintCall call, const PaintFunction& paint, const QPrinter& printer, const QString& title);

private:
    struct Answer {
        bool ok = true;
        std::function<void(QPrinter&)> choose;
    };
    std::vector<PrintRecord> prints_;
    std::deque<Answer> answers_;
    std::function<void(const PrintRecord&)> hook_;
    QTemporaryDir dir_;
    int files_ = 0;
    int pageDpi_ = 96;
    ScriptedPrints* previous_ = nullptr;
};

}  // namespace platform
