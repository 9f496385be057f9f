#pragma once
// The print preview of a document of many pages: only the page looked at is
// painted (a list of thousands of pages opens at once and holds one page),
// while printing and saving as PDF paint the whole document. Like every print
// it goes through the seam of print_dialog.h: while a ScriptedPrints lives,
// previewPages records a preview of the whole document and shows nothing.

#include "platform/ui/print_dialog.h"

#include <QDialog>
#include <QImage>
#include <QSizeF>

#include <functional>
#include <memory>

class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;

namespace platform {

// The pages of a document, painted one at a time.
struct PageSource {
    int pageCount = 0;
    QSizeF paperMm;  // each sheet of paper, as it lies (after the orientation)
    // Paints page `page` (from 0) with the painter's unit the device pixel of
    // a device of `dpi` dots per inch, its origin at the paper's top-left.
    std::function<void(QPainter& painter, int page, double dpi)> paintPage;
};

class PagePreview : public QDialog {
    Q_OBJECT
public:
    // print paints the whole document on a printer (as for printDirect).
    PagePreview(PageSource pages, PaintFunction print, QPrinter& printer, QWidget* parent = nullptr);
    ~PagePreview() override;

    int pageCount() const { return pages_.pageCount; }
    int currentPage() const { return page_; }  // from 0
    void showPage(int page);                   // kept within the document
    // Zoom in percent of the paper's size on a 96-dot screen.
    int zoom() const { return zoom_; }
    void setZoom(int percent);
    // The page as it is shown.
    const QImage& shownImage() const { return image_; }
    int pagesPainted() const { return painted_; }

    void print();      // "打印…": the print dialog, then the whole document
    void saveAsPdf();  // "另存为PDF…"

    static QString pageText(int page, int count);  // "第 n 页 共 m 页"

private:
    void render();

    PageSource pages_;
    PaintFunction print_;
    QPrinter& printer_;
    int page_ = 0;
    int zoom_ = 100;
    int painted_ = 0;
    QImage image_;
    QScrollArea* area_ = nullptr;
    QLabel* view_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* countLabel_ = nullptr;
};

// Shows the preview (modal) of the pages; print paints the whole document on
// the printer it is given when the user prints or saves a PDF file from it.
void previewPages(const PageSource& pages, const PaintFunction& print, QPrinter& printer,
                  const QString& title = {}, QWidget* parent = nullptr);

}  // namespace platform
