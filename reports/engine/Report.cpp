/*
 * Builds a report layout in code and runs it. Each setter returns its object so calls can chain.
 * Each band owns its elements through unique_ptr, and the report owns its bands in the order they
 * were added. Bands of a kind that exists once go through addBand, which rejects duplicates.
 * Sub-details go through addSubDetail and are also listed on their own in the order they were
 * added. prepare hands the report to a Layouter, while preview paginates a PagedReport under a
 * progress window and then opens a modal ReportPreview, which it remembers so that a second call
 * only raises it.
 */
#include "reports/engine/Report.h"

#include "ui/BusyCursor.h"
#include "ui/Ui.h"
#include "reports/engine/Layouter.h"
#include "reports/engine/ReportPreview.h"

#include <QElapsedTimer>
#include <QScopeGuard>

namespace report {

// ---------------------------------------------------------------- Element

Element &Element::setFont(const ReportFont &font)
{
    m_font = font;
    return *this;
}

Element &Element::setWidth(double mm)
{
    m_width = mm;
    return *this;
}

Element &Element::setCentred(bool centred)
{
    m_centred = centred;
    return *this;
}

// ------------------------------------------------------------------- Band

Band &Band::setFrame(FrameSides sides)
{
    m_frame = sides;
    return *this;
}

Band &Band::setHeight(double mm)
{
    m_height = mm;
    return *this;
}

// The returned reference stays valid as the vector grows, because only the unique_ptr moves and
// the Element itself does not.
Element &Band::add(std::unique_ptr<Element> e)
{
    m_elements.push_back(std::move(e));
    return *m_elements.back();
}

Element &Band::addText(double x, double y, const QString &text)
{
    // Element's constructor is private to Band, Report and Layouter, so make_unique cannot reach
    // it; the plain new is wrapped at once instead.
    auto e = std::unique_ptr<Element>(new Element(Element::Kind::Text, x, y));
    e->m_text = text;
    return add(std::move(e));
}

Element &Band::addText(double x, double y, const QString &text, const ReportFont &font)
{
    return addText(x, y, text).setFont(font);
}

Element &Band::addDataText(double x, double y, const QString &field, ReportData *data)
{
    auto e = std::unique_ptr<Element>(new Element(Element::Kind::DataText, x, y));
    e->m_text = field;
    e->m_data = data;
    return add(std::move(e));
}

Element &Band::addDate(double x, double y)
{
    return add(std::unique_ptr<Element>(new Element(Element::Kind::Date, x, y)));
}

Element &Band::addExpression(double x, double y, const QString &expression)
{
    auto e = std::unique_ptr<Element>(new Element(Element::Kind::Expression, x, y));
    e->m_text = expression;
    // If the parse throws, as it does for a malformed expression, e is destroyed and the band
    // keeps no half-built element.
    e->m_expression = Expression::parse(expression);
    return add(std::move(e));
}

Element &Band::addVerticalLine(double x, double boxWidth)
{
    // y is fixed at 0 because the line spans the whole band height; m_width is the box whose
    // middle it runs down, and 0 puts the line exactly at x.
    auto e = std::unique_ptr<Element>(new Element(Element::Kind::VerticalLine, x, 0.0));
    e->m_width = boxWidth;
    return add(std::move(e));
}

Element &Band::addHorizontalLine(double x, double y, double width)
{
    auto e = std::unique_ptr<Element>(new Element(Element::Kind::HorizontalLine, x, y));
    e->m_width = width;
    return add(std::move(e));
}

Element &Band::addDataBar(double x, double y, double width, double height, const QString &field, ReportData *data)
{
    // The box is the size of a full bar, that is a bar of value 1; the field name goes in m_text,
    // as it does for a data text.
    auto e = std::unique_ptr<Element>(new Element(Element::Kind::DataBar, x, y));
    e->m_width = width;
    e->m_height = height;
    e->m_text = field;
    e->m_data = data;
    return add(std::move(e));
}

// ----------------------------------------------------------------- Report

Report::Report() = default;
Report::~Report() = default;

QString bandKindName(BandKind kind)
{
    switch (kind) {
    case BandKind::Title: return QStringLiteral("title");
    case BandKind::PageHeader: return QStringLiteral("page header");
    case BandKind::ColumnHeader: return QStringLiteral("column header");
    case BandKind::Detail: return QStringLiteral("detail");
    case BandKind::SubDetail: return QStringLiteral("sub-detail");
    case BandKind::Summary: return QStringLiteral("summary");
    case BandKind::PageFooter: return QStringLiteral("page footer");
    }
    return {};
}

Band &Report::addBand(BandKind kind, double heightMm)
{
    // Sub-details may repeat and need a dataset, so they are refused here and routed through
    // addSubDetail.
    if (kind == BandKind::SubDetail)
        throw ReportError(QStringLiteral("A sub-detail band needs its dataset: use addSubDetail"));
    // band() returning non-null means this kind is already present; for example, a second Title
    // throws "The report already has a title band".
    if (band(kind))
        throw ReportError(QStringLiteral("The report already has a %1 band").arg(bandKindName(kind)));
    m_bands.push_back(std::unique_ptr<Band>(new Band(kind, heightMm, nullptr)));
    return *m_bands.back();
}

Band &Report::addSubDetail(ReportData *data, double heightMm)
{
    // There is no duplicate check, because several sub-details are allowed; m_subDetails points
    // into bands that m_bands owns, in the order they were added.
    m_bands.push_back(std::unique_ptr<Band>(new Band(BandKind::SubDetail, heightMm, data)));
    m_subDetails.push_back(m_bands.back().get());
    return *m_bands.back();
}

// This is a linear search that returns the first match, so for SubDetail only subDetails() reaches
// them all.
Band *Report::band(BandKind kind) const
{
    for (const auto &b : m_bands) {
        if (b->kind() == kind)
            return b.get();
    }
    return nullptr;
}

ReportDocument Report::prepare(const Progress &progress)
{
    return Layouter(*this).layAll(progress);
}

void Report::preview(QWidget *parent)
{
    // m_openPreview is set only while the modal window below is shown, so a second call just
    // brings that window forward.
    if (m_openPreview) {
        m_openPreview->raise();
        m_openPreview->activateWindow();
        return;
    }
    const QString caption = m_title.isEmpty() ? QStringLiteral("打印预览") : m_title;
    auto pages = std::make_unique<PagedReport>(*this);
    {
        ui::BusyCursor busy;
        // The progress total is the master's record count only when a master exists and is open;
        // otherwise it is 0.
        const int total = m_master && m_master->active() ? m_master->recordCount() : 0;

        ui::Progress progress(parent, caption, QStringLiteral("正在准备报表..."), total);
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        // The callback runs after each page but touches the progress window at most once every 50
        // ms, so fast pagination is not slowed by repainting; progress.step's result decides
        // whether pagination goes on.
        const bool complete = pages->paginate([&](int pagesDone, int recordsDone, int) {
            if (sinceEvents.elapsed() < 50)
                return true;
            sinceEvents.restart();
            // pagesDone + 1 names the page being prepared: after 2 finished pages, the text shows
            // page 3.
            return progress.step(QStringLiteral("正在准备第 %1 页...").arg(pagesDone + 1), recordsDone);
        });
        // Returning here also destroys the busy cursor, the progress window and the unused pages.
        if (!complete)
            return;
    }

    // Modal: while its pages are read from the datasets, nothing else can
    // move their cursors, and no second preview can open from under it.
    ReportPreview window(std::move(pages), parent);
    window.setWindowTitle(caption);
    // This points at a stack object; the guard, declared after the window, clears it before the
    // window is destroyed, even when the function leaves by an exception.
    m_openPreview = &window;
    const auto forget = qScopeGuard([this] { m_openPreview = nullptr; });
    ui::showModal(&window);
}

} // namespace report
