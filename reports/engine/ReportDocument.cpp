/*
 * Turns prepared pages into output. The ReportPage queries walk a page's items or bands in order.
 * renderPage converts each item's millimetres to device pixels from the painter's logical DPI and
 * draws lines, shaded bars and texts. writePdf and printDocument take any PageSource page by page
 * and call renderPage for each page: the PDF goes to a fixed-resolution writer, and the printer
 * gets pages in the range and copy order its settings ask for. The ReportDocument overloads wrap
 * the document in a DocumentPages that only refers to it, so every output path shares one
 * implementation.
 */
#include "reports/engine/ReportDocument.h"

#include "reports/engine/ReportFonts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <memory>

namespace report {

namespace {

// A light grey that prints as such on any printer and leaves a count
// written over a bar readable.
const QColor BarShade(200, 200, 200);

} // namespace

// Only Text items count, in drawing order; frames, rules and bars are skipped.
QStringList ReportPage::texts() const
{
    QStringList out;
    for (const PageItem &it : items) {
        if (it.kind == PageItem::Text)
            out << it.text;
    }
    return out;
}

QStringList ReportPage::texts(BandKind band) const
{
    QStringList out;
    for (const PageItem &it : items) {
        if (it.kind == PageItem::Text && it.band == band)
            out << it.text;
    }
    return out;
}

// The returned pointer points into items and is valid as long as the page is not changed.
const PageItem *ReportPage::findText(const QString &text) const
{
    for (const PageItem &it : items) {
        if (it.kind == PageItem::Text && it.text == text)
            return &it;
    }
    return nullptr;
}

int ReportPage::bandCount(BandKind kind) const
{
    int n = 0;
    for (const PlacedBand &b : bands)
        n += b.kind == kind ? 1 : 0;
    return n;
}

void renderPage(QPainter &painter, const PageSource &pages, int index, LineStyle lines)
{
    // An index outside the page count draws nothing instead of failing.
    if (index < 0 || index >= pages.pageCount())
        return;
    const ReportPage &page = pages.page(index);
    const std::vector<ReportFont> &fonts = pages.fonts();
    const QPaintDevice *device = painter.device();
    // This converts millimetres to device pixels at 25.4 mm per inch: at 96 dpi, sx is about 3.78,
    // so a 210 mm page is about 794 px wide.
    const double sx = device->logicalDpiX() / 25.4;
    const double sy = device->logicalDpiY() / 25.4;

    painter.save();
    QPen pen(Qt::black);
    // A cosmetic pen of width 0 stays one device pixel wide at any scale set on the painter; paper
    // gets 0.1 mm, which is about 4.7 units at 1200 dpi.
    if (lines == LineStyle::Screen) {
        pen.setWidth(0);
        pen.setCosmetic(true);
    } else {
        pen.setWidthF(0.1 * sx);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // Fonts and their metrics are made once per page, on first use.
    struct Face {
        QFont font;
        std::unique_ptr<QFontMetricsF> metrics;
    };
    // There is one slot per document font, filled on first use; the metrics are made against the
    // painter's device so that text advances match its resolution.
    std::vector<Face> faces(fonts.size());
    // This tracks the font last set on the painter, so setFont runs only when consecutive texts
    // change font.
    int current = -1;

    for (const PageItem &it : page.items) {
        switch (it.kind) {
        case PageItem::Frame:
        case PageItem::Rule:
            // Frames and rules are both a line from (x, y) to (x + w, y + h), where one of w and h
            // is 0.
            painter.drawLine(QPointF(it.x * sx, it.y * sy),
                             QPointF((it.x + it.w) * sx, (it.y + it.h) * sy));
            break;
        case PageItem::Bar: {
            const QRectF box(it.x * sx, it.y * sy, it.w * sx, it.h * sy);
            painter.fillRect(box, BarShade);
            // The fill comes first, then the outline in the current pen; the brush is NoBrush, so
            // drawRect alone would leave the box unfilled.
            painter.drawRect(box);
            break;
        }
        case PageItem::Text: {
            // A text with no valid font index, including the default -1, is skipped rather than
            // indexing out of range.
            if (it.font < 0 || it.font >= int(faces.size()))
                break;
            Face &face = faces[size_t(it.font)];
            if (!face.metrics) {
                face.font = toQFont(fonts[size_t(it.font)]);
                face.metrics = std::make_unique<QFontMetricsF>(face.font, device);
            }
            if (current != it.font) {
                painter.setFont(face.font);
                current = it.font;
            }
            double left = it.x * sx;
            // Centring splits the spare width: a 40 mm box at 96 dpi is about 151 px, so a text 51
            // px wide starts 50 px in.
            if (it.centred)
                left += (it.w * sx - face.metrics->horizontalAdvance(it.text)) / 2.0;
            // The box's top is the top of the text cell; no clipping, so a
            // long text runs on over rules and frames.
            painter.drawText(QPointF(left, it.y * sy + face.metrics->ascent()), it.text);
            break;
        }
        }
    }
    painter.restore();
}

namespace {

QPageLayout layoutFor(const PageSetup &page)
{
    // FuzzyMatch lets a size close to a standard paper be taken as that paper; any other size
    // becomes a custom page.
    const QPageSize size(page.paperMm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    // The orientation follows the paper's own proportions, so a square paper counts as portrait.
    const QPageLayout::Orientation o = page.paperMm.width() > page.paperMm.height()
            ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The margins are zero because the report's margins are already in the item coordinates, which
    // start at the paper's corner.
    return QPageLayout(size, o, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

bool writePdf(const PageSource &pages, const QString &path, QString *error)
{
    QPdfWriter writer(path);
    // A fixed 1200 dpi gives renderPage fine units for line widths and text positions.
    writer.setResolution(1200);
    writer.setPageLayout(layoutFor(pages.pageSetup()));
    writer.setTitle(pages.title());
    writer.setCreator(QStringLiteral("Quillmere"));
    QPainter painter;
    // begin fails when the file cannot be opened for writing, and the message names the path.
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("无法写入 PDF 文件 '%1'").arg(path);
        return false;
    }
    for (int i = 0; i < pages.pageCount(); ++i) {
        // newPage runs only between pages, so n pages give n sheets with no trailing blank one.
        if (i > 0)
            writer.newPage();
        renderPage(painter, pages, i, LineStyle::Paper);
    }
    // A report without pages still gives a valid file with one blank page.
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("无法写完 PDF 文件 '%1'").arg(path);
        return false;
    }
    return true;
}

void setUpPrinter(QPrinter &printer, const PageSource &pages)
{
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(pages.pageSetup()));
    printer.setCopyCount(1);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    printer.setPaperSource(QPrinter::Auto);
    printer.setDuplex(QPrinter::DuplexNone);
    printer.setDocName(pages.title());
    printer.setCreator(QStringLiteral("Quillmere"));
}

bool printDocument(const PageSource &pages, QPrinter &printer, int currentPage)
{
    // From and to are 1-based page numbers and default to the whole document.
    int from = 1;
    int to = pages.pageCount();
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        // A bound of 0 means unset and keeps the default; the upper bound is cut to the last page.
        if (printer.fromPage() > 0)
            from = printer.fromPage();
        if (printer.toPage() > 0)
            to = std::min(to, printer.toPage());
        break;
    case QPrinter::CurrentPage:
        from = to = currentPage;
        break;
    case QPrinter::AllPages:
    case QPrinter::Selection:
        break;
    }
    // This rejects an empty document (to is 0), a reversed range, or a current page past the end;
    // for example, from 5 with 3 pages returns false.
    if (from < 1 || from > to || to > pages.pageCount())
        return false;

    // A printer that makes the copies itself gets each page once.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    // The sheet order holds 0-based indices: for pages 1 to 2 with 2 copies, collated gives
    // 0,1,0,1 and uncollated gives 0,0,1,1.
    std::vector<int> order;
    if (printer.collateCopies()) {
        for (int c = 0; c < copies; ++c)
            for (int p = from; p <= to; ++p)
                order.push_back(p - 1);
    } else {
        for (int p = from; p <= to; ++p)
            for (int c = 0; c < copies; ++c)
                order.push_back(p - 1);
    }

    // Full-page coordinates put (0,0) at the paper's corner, matching the zero-margin layout that
    // the items assume.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    bool firstSheet = true;
    for (int index : order) {
        // A failed newPage stops the job at once and reports failure.
        if (!firstSheet && !printer.newPage())
            return false;
        firstSheet = false;
        renderPage(painter, pages, index, LineStyle::Paper);
    }
    // Ending the painter finishes the job, and its result is the overall result.
    return painter.end();
}

void renderPage(QPainter &painter, const ReportDocument &doc, int index, LineStyle lines)
{
    // The temporary DocumentPages only refers to doc, which outlives the call.
    renderPage(painter, DocumentPages(doc), index, lines);
}

bool writePdf(const ReportDocument &doc, const QString &path, QString *error)
{
    return writePdf(DocumentPages(doc), path, error);
}

bool printDocument(const ReportDocument &doc, QPrinter &printer, int currentPage)
{
    return printDocument(DocumentPages(doc), printer, currentPage);
}

void setUpPrinter(QPrinter &printer, const ReportDocument &doc)
{
    setUpPrinter(printer, DocumentPages(doc));
}

} // namespace report
