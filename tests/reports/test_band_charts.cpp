// The courses' band charts on paper: four to a page under a heading that
// names the class, the courses and the day; each chart titled with its
// course and full mark, its bars as high as their share of the tallest.
#include "ReportFixtures.h"

#include "core/Dates.h"
#include "reports/BandCharts.h"

#include <QtTest>

using namespace report;

namespace {

// Tests the band chart report: course() builds a CourseFigures whose sat is the sum of its five
// band counts, BandCharts::setCharts takes the class, the course label and the figures, and
// Report1.prepare lays them out into pages. The helpers barsOf and textsOf find a page's n-th
// detail band, one chart, and collect the bar items or text items that lie vertically inside it.
// fourChartsToAPage checks how charts are split into pages, along with each page's header, footer
// and chart titles. chartOfACourse checks one chart's texts and bar geometry.
stats::CourseFigures course(const QString &name, int full, std::array<int, stats::BandCount> bands, int absent = 0)
{
    stats::CourseFigures c;
    c.course = name;
    c.full = full;
    c.bands = bands;
    c.absent = absent;
    for (int n : bands)
        c.sat += n;
    return c;
}

// The bars of one chart (a detail band), left to right, as "x:h" in mm
// from the band's left edge.
QStringList barsOf(const ReportPage &page, int chart)
{
    const PlacedBand *band = nullptr;
    int seen = 0;
    // seen++ == chart matches only the chart-th detail band, counting from 0. If there are fewer
    // bands, band stays null and the result is empty.
    for (const PlacedBand &b : page.bands) {
        if (b.kind == BandKind::Detail && seen++ == chart)
            band = &b;
    }
    QStringList out;
    if (!band)
        return out;
    for (const PageItem &it : page.items) {
        // A bar counts if it lies entirely within the band. The 1e-6 allows a bar ending on the
        // band's bottom edge after floating-point rounding.
        if (it.kind == PageItem::Bar && it.y >= band->top && it.y + it.h <= band->top + band->height + 1e-6)
            out << QString::asprintf("%.1f:%.2f", it.x - 10.0, it.h);
    }
    return out;
}

// The texts of one chart, in the order they are printed.
QStringList textsOf(const ReportPage &page, int chart)
{
    const PlacedBand *band = nullptr;
    int seen = 0;
    for (const PlacedBand &b : page.bands) {
        if (b.kind == BandKind::Detail && seen++ == chart)
            band = &b;
    }
    QStringList out;
    for (const PageItem &it : page.items) {
        // Text items must belong to a detail band and start above the band's bottom; a text
        // exactly on the bottom edge belongs to the next band.
        if (band && it.kind == PageItem::Text && it.band == BandKind::Detail && it.y >= band->top &&
            it.y < band->top + band->height)
            out << it.text;
    }
    return out;
}

} // namespace

class TestBandCharts : public QObject {
    Q_OBJECT
private slots:
    void fourChartsToAPage_data();
    void fourChartsToAPage();
    void chartOfACourse_data();
    void chartOfACourse();
};

void TestBandCharts::fourChartsToAPage_data()
{
    QTest::addColumn<int>("courses");
    QTest::addColumn<QList<int>>("chartsPerPage");
    // Charts fill pages four at a time. Five courses give pages of 4 and 1, nine give 4, 4 and 1.
    QTest::newRow("one course") << 1 << QList<int>{1};
    QTest::newRow("a full page") << 4 << QList<int>{4};
    QTest::newRow("one over") << 5 << QList<int>{4, 1};
    QTest::newRow("three pages") << 9 << QList<int>{4, 4, 1};
}

void TestBandCharts::fourChartsToAPage()
{
    QFETCH(int, courses);
    QFETCH(QList<int>, chartsPerPage);

    std::vector<stats::CourseFigures> figures;
    for (int i = 1; i <= courses; ++i)
        figures.push_back(course(QStringLiteral("课程%1").arg(i), 100, {i, 0, 1, 0, 2}));
    BandCharts charts;
    charts.setCharts(QStringLiteral("高一(3)班"), QStringLiteral("全部课程"), figures);
    // Fixing the date lets the header be compared with dates::text for the same day.
    charts.Report1.setToday(QDate(2024, 1, 19));
    QCOMPARE(charts.chartCount(), courses);
    const ReportDocument doc = charts.Report1.prepare();

    QList<int> perPage;
    QStringList titles;
    for (const ReportPage &page : doc.pages) {
        // The number of detail bands is the number of charts on that page.
        perPage << page.bandCount(BandKind::Detail);
        // Every page says what it shows.
        QCOMPARE(page.texts(BandKind::PageHeader),
                 (QStringList{QStringLiteral("成绩分数段分布图"), QStringLiteral("班级:"), QStringLiteral("课程:"),
                              QStringLiteral("日期:"), QStringLiteral("高一(3)班"), QStringLiteral("全部课程"),
                              dates::text(QDate(2024, 1, 19))}));
        QCOMPARE(page.texts(BandKind::PageFooter), QStringList{QStringLiteral("第 %1 页").arg(page.number)});
        for (int c = 0; c < page.bandCount(BandKind::Detail); ++c)
            titles << textsOf(page, c).value(0);
    }
    QCOMPARE(perPage, chartsPerPage);
    // Every course once, in order.
    QStringList expected;
    for (int i = 1; i <= courses; ++i)
        expected << QStringLiteral("课程%1 (满分 100)").arg(i);
    QCOMPARE(titles, expected);
}

void TestBandCharts::chartOfACourse_data()
{
    QTest::addColumn<int>("full");
    QTest::addColumn<QList<int>>("bands");
    QTest::addColumn<int>("absent");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("bars");

    const QStringList captions{QStringLiteral("分数段"), QStringLiteral("人数")};
    // Out of 150 the bands start at 90, 105, 120 and 135; the tallest bar
    // fills the plot's 29 mm, a slot is 32 mm wide and its bar 16 mm.
    QTest::newRow("out of 150")
            << 150 << QList<int>{9, 1, 0, 0, 3} << 2
            << (QStringList{QStringLiteral("语文 (满分 150)"),
                            QStringLiteral("人数 13   缺考 2   平均分 81.50   最高分 140   最低分 30   及格率 30.77%   "
                                           "优秀率 23.08%")}
                + captions
                + QStringList{"<90", "9", "90–104", "1", "105–119", "0", "120–134", "0", "135–150", "3"})
            << QStringList{"33.0:29.00", "65.0:3.22", "161.0:9.67"};
    // With nobody sitting, the statistics line shows only the count and the absentees, and no bar
    // is printed. Out of 100 the bands start at 60, 70, 80 and 90.
    QTest::newRow("nobody sat it")
            << 100 << QList<int>{0, 0, 0, 0, 0} << 3
            << (QStringList{QStringLiteral("语文 (满分 100)"), QStringLiteral("人数 0   缺考 3")} + captions
                + QStringList{"<60", "0", "60–69", "0", "70–79", "0", "80–89", "0", "90–100", "0"})
            << QStringList();
}

void TestBandCharts::chartOfACourse()
{
    QFETCH(int, full);
    QFETCH(QList<int>, bands);
    QFETCH(int, absent);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, bars);

    stats::CourseFigures c = course(QStringLiteral("语文"), full, {bands[0], bands[1], bands[2], bands[3], bands[4]},
                                    absent);
    // The extra figures are set only when someone sat, matching the shorter statistics line in the
    // empty row.
    if (c.sat > 0) {
        c.average = 81.5;
        c.highest = 140;
        c.lowest = 30;
        c.passed = 4;
        c.excellent = 3;
    }
    BandCharts charts;
    charts.setCharts(QStringLiteral("全部班级"), QStringLiteral("语文"), {c});
    const ReportDocument doc = charts.Report1.prepare();
    // One course always fits on a single page.
    QCOMPARE(doc.pageCount(), 1);
    QCOMPARE(textsOf(doc.pages[0], 0), texts);
    QCOMPARE(barsOf(doc.pages[0], 0), bars);
}

QTEST_MAIN(TestBandCharts)
#include "test_band_charts.moc"
