/*
 * Builds a printed report with one bar chart per course. The constructor lays out three bands. A
 * page header shows the class, the courses and the date, a detail band holds one chart, and a
 * footer shows the page number. The detail band reads the charts dataset as its master; the
 * header's class and course texts read a separate one-record heading dataset. setCharts refills
 * both datasets from the course figures: one chart record per course, with each band's bar height
 * stored as a fraction of the fullest band. Data owns both datasets, and Report1 keeps pointers
 * into them.
 */
#include "reports/BandCharts.h"

#include "reports/LayoutFonts.h"
#include "reports/ScoreCards.h"

#include <algorithm>

namespace report {

using layout::BandHeight;

namespace {

// Per chart: its title and figures, then per band its scores, its number
// of students and its bar's height as a part of the tallest.
QStringList chartFields()
{
    // The fields are the two chart fields followed by three per band, 2 + 3 × BandCount in all;
    // setCharts appends each row's values in this same order.
    QStringList fields{QStringLiteral("标题"), QStringLiteral("概况")};
    for (int b = 1; b <= stats::BandCount; ++b)
        fields << QStringLiteral("段%1").arg(b) << QStringLiteral("人%1").arg(b) << QStringLiteral("高%1").arg(b);
    return fields;
}

const QStringList HeadingFields{QStringLiteral("班级"), QStringLiteral("课程")};

// Gives two decimals of the percentage: 0.8537 becomes "85.37%".
QString percent(double part) { return QString::number(part * 100.0, 'f', 2) + u'%'; }

QString summaryOf(const stats::CourseFigures &c)
{
    QString s = QStringLiteral("人数 %1   缺考 %2").arg(c.sat).arg(c.absent);
    // When no student sat the course, the line shows only the two counts.
    if (c.sat > 0)
        s += QStringLiteral("   平均分 %1   最高分 %2   最低分 %3   及格率 %4   优秀率 %5")
                     .arg(twoDecimals(c.average))
                     .arg(c.highest)
                     .arg(c.lowest)
                     .arg(percent(c.passRate()), percent(c.excellentRate()));
    return s;
}

// Where a chart's parts sit in its band (mm from the band's top-left).
constexpr double ChartHeight = 60.0;
// Band b has a slot starting at PlotLeft + b × SlotWidth, with its bar centred inside it. Band 0's
// slot spans 25–57 mm and its bar 33–49 mm; bars rise from PlotBottom up to PlotTop, at most 29
// mm.
constexpr double PlotLeft = 25.0, SlotWidth = 32.0, BarWidth = 16.0;
constexpr double PlotTop = 16.0, PlotBottom = 45.0;

} // namespace

// A course "X" with full mark 100 gives "X (满分 100)".
QString chartTitle(const QString &course, int fullMark)
{
    return QStringLiteral("%1 (满分 %2)").arg(course).arg(fullMark);
}

// charts is the report's master, one record per chart; heading holds the single record read by the
// page header.
struct BandCharts::Data {
    MemoryReportData charts{chartFields()};
    MemoryReportData heading{HeadingFields};
};

BandCharts::BandCharts() : d(std::make_unique<Data>())
{
    Report1.setTitle(QStringLiteral("成绩分数段分布图"));
    Report1.setMaster(&d->charts);
    Report1.setMargins(QMarginsF(10.0, 10.0, 10.0, 10.0));
    Report1.setDefaultFont(layout::arial());

    // Texts given this width and centred sit across the whole band.
    const double width = Report1.bandWidth();
    Band &head = Report1.addBand(BandKind::PageHeader, 2 * BandHeight);
    head.addText(0.0, 2.0, QStringLiteral("成绩分数段分布图"), layout::hei(14, true)).setWidth(width).setCentred();
    const struct {
        double x;
        const char16_t *caption;
    } cells[] = {{3.2, u"班级"}, {75.0, u"课程"}, {140.0, u"日期"}};
    for (const auto &c : cells)
        head.addText(c.x, 12.0, QString::fromUtf16(c.caption) + u':', layout::song(10.5, true));
    // These texts read d->heading rather than the master. The layouter never moves that dataset,
    // so they print its current record on every page.
    head.addDataText(cells[0].x + 12.0, 12.0, HeadingFields.at(0), &d->heading).setFont(layout::song(10.5));
    head.addDataText(cells[1].x + 12.0, 12.0, HeadingFields.at(1), &d->heading).setFont(layout::song(10.5));
    head.addDate(cells[2].x + 12.0, 12.0).setFont(layout::song(10.5));

    // Printed once for each record of the charts dataset.
    Band &chart = Report1.addBand(BandKind::Detail, ChartHeight).setFrame(FrameAll);
    chart.addDataText(0.0, 3.0, QStringLiteral("标题")).setFont(layout::hei(12, true)).setWidth(width).setCentred();
    chart.addDataText(0.0, 9.5, QStringLiteral("概况")).setFont(layout::song(10)).setWidth(width).setCentred();
    // The axis starts 3 mm left of the first slot and ends 3 mm past the last one, hence the width
    // of BandCount × SlotWidth + 6.
    chart.addHorizontalLine(PlotLeft - 3.0, PlotBottom, stats::BandCount * SlotWidth + 6.0);
    chart.addText(3.2, PlotBottom + 1.5, QStringLiteral("分数段"), layout::song(10, true));
    chart.addText(3.2, PlotBottom + 7.0, QStringLiteral("人数"), layout::song(10, true));
    for (int b = 0; b < stats::BandCount; ++b) {
        const double slot = PlotLeft + b * SlotWidth;
        const QString n = QString::number(b + 1);
        // The layouter draws the bar from the plot's bottom upward with height 29 × min(value, 1)
        // and skips values that are not positive. For example, 0.5 gives a 14.5 mm bar from 45 up
        // to 30.5 mm.
        chart.addDataBar(slot + (SlotWidth - BarWidth) / 2.0, PlotTop, BarWidth, PlotBottom - PlotTop,
                         QStringLiteral("高") + n);
        chart.addDataText(slot, PlotBottom + 1.5, QStringLiteral("段") + n).setFont(layout::arial()).setWidth(SlotWidth)
                .setCentred();
        chart.addDataText(slot, PlotBottom + 7.0, QStringLiteral("人") + n).setFont(layout::arial()).setWidth(SlotWidth)
                .setCentred();
    }

    Report1.addBand(BandKind::PageFooter, BandHeight)
            .addExpression(85.7, 4.2, QStringLiteral("'第 '+PAGENUMBER+' 页'"));
}

BandCharts::~BandCharts() = default;

int BandCharts::chartCount() const { return d->charts.recordCount(); }

void BandCharts::setCharts(const QString &className, const QString &courses,
                           const std::vector<stats::CourseFigures> &figures)
{
    // The heading is refilled with one record and rewound, so the header texts find it current and
    // not at its end.
    d->heading.clear();
    d->heading.addRecord({className, courses});
    d->heading.first();
    d->charts.clear();
    for (const stats::CourseFigures &c : figures) {
        const int most = *std::max_element(c.bands.begin(), c.bands.end());
        QVariantList row{chartTitle(c.course, c.full), summaryOf(c)};
        for (int b = 0; b < stats::BandCount; ++b) {
            const int count = c.bands[size_t(b)];
            // The height is the count divided by the largest count. Counts 3, 6 and 12 give 0.25,
            // 0.5 and 1.0; when every count is 0 each height is 0.0 and no bar is drawn.
            row << stats::bandName(b, c.full) << count << (most > 0 ? double(count) / most : 0.0);
        }
        d->charts.addRecord(row);
    }
    d->charts.first();
}

} // namespace report
