/*
 * Draws one course's score spread as a bar per band, and lines those charts up in a strip that
 * scrolls sideways. BandChart keeps a course name, its full mark and a count per band. Each setter
 * calls update, so paintEvent redraws from those fields alone. BandStrip owns a row widget holding
 * one BandChart per course, rebuilt whole by setCourses, and passes a chart's click on as
 * chosen(index). mark and arrange keep at most one chart marked and bring it into view whenever
 * the row is laid out again.
 */
#include "records/stat/BandChart.h"

#include "reports/BandCharts.h"
#include "skin/SkinTheme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

BandChart::BandChart(QWidget *parent) : QWidget(parent) {}

void BandChart::setCourse(const QString &course, const std::array<int, stats::BandCount> &bands, int fullMark)
{
    m_course = course;
    m_bands = bands;
    m_full = fullMark;
    update();
}

// An empty course with all-zero bands is the no-chart state: paintEvent stops after the baseline,
// and title falls back to the general caption.
void BandChart::clear() { setCourse(QString(), {}); }

QString BandChart::title() const
{
    return m_course.isEmpty() ? QStringLiteral("分数段分布") : report::chartTitle(m_course, m_full);
}

void BandChart::setMarked(bool marked)
{
    // Returning early spares a repaint. BandStrip::mark calls this on every chart each time it
    // marks one.
    if (m_marked == marked)
        return;
    m_marked = marked;
    update();
}

void BandChart::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
    // Only the left button emits clicked. Every press still goes on to QWidget's own handling.
    QWidget::mousePressEvent(e);
}

void BandChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect all = rect();
    // The face of the themed frame: fine horizontal stripes.
    for (int y = 0; y < all.height(); ++y)
        p.fillRect(0, y, all.width(), 1, (y % 2) ? SkinTheme::FrameColor : QColor(252, 252, 252));
    // When marked, a 2-pixel highlight pen is drawn one pixel in, so both pixels of the line fall
    // inside the widget. Otherwise a 1-pixel border runs along the outermost pixels.
    if (m_marked) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRect(all.adjusted(1, 1, -1, -1));
    } else {
        p.setPen(SkinTheme::BorderColor);
        p.drawRect(all.adjusted(0, 0, -1, -1));
    }

    QFont captionFont = font();
    // Only the caption turns bold when marked. The widget font is set back right after, so counts
    // and band names keep their normal weight.
    captionFont.setBold(m_marked);
    p.setFont(captionFont);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 4, all.width(), QFontMetrics(captionFont).height()), Qt::AlignHCenter, title());
    p.setFont(font());

    const QFontMetrics fm(font());
    const int left = 8, right = all.width() - 8;
    // Each band gets an equal slot between the 8-pixel margins. For example, a 180-wide chart
    // shares 164 pixels among stats::BandCount slots.
    const double slot = double(right - left) / stats::BandCount;
    // Band names wider than their slot go on two lines, every other one
    // on the lower.
    bool twoLines = false;
    for (int b = 0; b < stats::BandCount; ++b)
        twoLines = twoLines || fm.horizontalAdvance(stats::bandName(b, m_full)) + 2 > int(slot);
    // top leaves room for the caption and a line of count text above the tallest bar. base leaves
    // one or two text lines under the axis for names. A short widget can end with base <= top, and
    // then only the axis is drawn.
    const int top = 8 + 2 * fm.height(), base = all.height() - 8 - (twoLines ? 2 : 1) * fm.height();
    p.setPen(SkinTheme::BorderColor);
    p.drawLine(left, base, right, base);
    if (m_course.isEmpty() || base <= top)
        return;

    // most is at least 1, so an all-zero course gives bars of height 0. Example: counts 2, 5 and 3
    // with 100 pixels between top and base give heights 40, 100 and 60.
    const int most = std::max(1, *std::max_element(m_bands.begin(), m_bands.end()));
    for (int b = 0; b < stats::BandCount; ++b) {
        // A bar takes the middle 60% of its slot, starting 20% in, and is never narrower than 2
        // pixels.
        const int x0 = left + int(slot * b + slot * 0.2);
        const int w = std::max(2, int(slot * 0.6));
        const int h = int(double(base - top) * m_bands[size_t(b)] / most);
        const QRect bar(x0, base - h, w, h);
        // Bars of height 0 get no fill or outline, but their count (0) and band name are still
        // written.
        if (h > 0) {
            QLinearGradient g(bar.topLeft(), bar.topRight());
            g.setColorAt(0.0, QColor(252, 252, 252));
            g.setColorAt(0.5, SkinTheme::MainFrameColor);
            g.setColorAt(1.0, SkinTheme::BorderColor);
            p.fillRect(bar, g);
            p.setPen(SkinTheme::BorderColor);
            p.drawRect(bar.adjusted(0, 0, -1, 0));
        }
        p.setPen(Qt::black);
        // A name centred under its bar, as wide as it needs.
        const int centre = left + int(slot * b + slot / 2);
        // Each text rectangle is two slots wide and centred on the bar. A long label can spill
        // into the neighbours' room and still stay centred.
        const int half = int(slot);
        p.drawText(QRect(centre - half, base - h - fm.height() - 1, 2 * half, fm.height()), Qt::AlignHCenter,
                   QString::number(m_bands[size_t(b)]));
        // In the staggered layout, odd-numbered bands put their name one text line lower.
        const int line = twoLines && b % 2 ? 1 : 0;
        p.drawText(QRect(centre - half, base + 2 + line * fm.height(), 2 * half, fm.height()), Qt::AlignHCenter,
                   stats::bandName(b, m_full));
    }
}

// m_row is created without a parent; setWidget below makes the scroll area its owner.
BandStrip::BandStrip(QWidget *parent) : QScrollArea(parent), m_row(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row is not resized to fit the viewport. arrange sizes it itself, so it can be wider than
    // the viewport and scroll.
    setWidgetResizable(false);
    setWidget(m_row);
}

void BandStrip::setCourses(const std::vector<stats::CourseFigures> &courses)
{
    // The old charts are deleted before new ones are made; their connections to chosen go with
    // them, and the mark is dropped.
    for (BandChart *c : m_charts)
        delete c;
    m_charts.clear();
    m_marked = -1;
    for (const stats::CourseFigures &c : courses) {
        auto *chart = new BandChart(m_row);
        chart->setObjectName(QStringLiteral("Chart_%1").arg(m_charts.size() + 1));
        chart->setCourse(c.course, c.bands, c.full);
        const int index = int(m_charts.size());
        // The lambda captures the position at creation, so chosen reports the index into courses.
        // That index is also the course table's row.
        connect(chart, &BandChart::clicked, this, [this, index] { emit chosen(index); });
        m_charts.push_back(chart);
        chart->show();
    }
    horizontalScrollBar()->setValue(0);
    arrange();
}

void BandStrip::mark(int index)
{
    // Any index out of range, such as an old index after a shorter setCourses, leaves no chart
    // marked.
    m_marked = index >= 0 && index < int(m_charts.size()) ? index : -1;
    for (size_t i = 0; i < m_charts.size(); ++i)
        m_charts[i]->setMarked(int(i) == m_marked);
    if (m_marked >= 0)
        ensureWidgetVisible(m_charts[size_t(m_marked)], 0, 0);
}

void BandStrip::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    arrange();
}

void BandStrip::arrange()
{
    // The width depends on the strip's width only, never on its height: the
    // scroll bar coming and going changes the height alone, and so cannot
    // make the charts fit or not fit in turn.
    constexpr int Gap = 4;
    const int n = int(m_charts.size());
    const QSize room = viewport()->size();
    // Each chart gets an equal share of the viewport width after the gaps, but never less than
    // ChartWidth. Example: 3 charts in 600 pixels get (600-8)/3 = 197 each. 5 charts there get 180
    // each, the row is 916 wide, and the strip scrolls.
    const int width = n > 0 ? std::max(ChartWidth, (room.width() - (n - 1) * Gap) / n) : 0;
    for (int i = 0; i < n; ++i)
        m_charts[size_t(i)]->setGeometry(i * (width + Gap), 0, width, room.height());
    // The row is exactly the charts plus their gaps, which the scroll area measures to decide
    // whether it needs the bar.
    m_row->resize(n > 0 ? n * width + (n - 1) * Gap : 0, room.height());
    // Made narrower, the strip still shows the marked chart.
    if (m_marked >= 0)
        ensureWidgetVisible(m_charts[size_t(m_marked)], 0, 0);
}
