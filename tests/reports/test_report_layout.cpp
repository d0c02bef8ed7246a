// Pagination and band contents of prepared reports, read from the page model.
#include "ReportFixtures.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace report;
using fixtures::bandKinds;
using fixtures::ListReport;
using fixtures::ScoreReport;

// Registers the list types with Qt's meta-type system, so the data-driven tests can use
// QTest::addColumn and QFETCH with a list of band kinds, or a list of such lists for a whole
// document.
Q_DECLARE_METATYPE(QList<BandKind>)
Q_DECLARE_METATYPE(QList<QList<BandKind>>)

namespace {

constexpr double eps = 1e-6;

// Where the frame lines or rules of a page are, as "x,y,w,h" in mm.
QStringList segments(const ReportPage &page, PageItem::Kind kind)
{
    // Each item of the chosen kind becomes "x,y,w,h", with one decimal place so that float noise
    // below 0.05 mm does not matter.
    QStringList out;
    for (const PageItem &it : page.items) {
        if (it.kind == kind)
            out << QString::asprintf("%.1f,%.1f,%.1f,%.1f", it.x, it.y, it.w, it.h);
    }
    // Sorted, so that callers compare a set of lines whatever order the layouter emitted them in;
    // expected lists must be sorted the same way.
    out.sort();
    return out;
}

// Joins one band kind's texts across the pages in page order, so a test can check that every
// record printed exactly once and in sequence.
QStringList allTexts(const ReportDocument &doc, BandKind band)
{
    QStringList out;
    for (const ReportPage &p : doc.pages)
        out << p.texts(band);
    return out;
}

} // namespace

// Slots ending in _data feed the data-driven slot of the same name one row at a time.
class TestReportLayout : public QObject {
    Q_OBJECT
private slots:
    void listPagination_data();
    void listPagination();
    void emptyMaster_data();
    void emptyMaster();
    void emptyMasterWithSubDetail();
    void subDetailRows();
    void subDetailContinuesOnNextPage();
    void countIsRecordsPrintedSoFar();
    void dataText_data();
    void dataText();
    void dateElementPrintsToday();
    void elementPlacement();
    void frames_data();
    void frames();
    void bars_data();
    void bars();
    void barsAreShadedOnPaper();
    void options_data();
    void options();
    void bandTallerThanThePageStillEnds();
    void preparingAgainGivesTheSamePages();
    void progressCanStopPreparation();
    void bandKindsExistOnce();
};

// Rows give the band height, the bottom margin, the record count and the expected number of Detail
// bands on each page.
void TestReportLayout::listPagination_data()
{
    QTest::addColumn<double>("band");
    QTest::addColumn<double>("bottomMargin");
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("detailsPerPage");

    // With 10.6 mm bands and 10 mm margins the first page holds 23 rows
    // below title and column header, the others 24.
    QTest::newRow("one record") << 10.6 << 10.0 << 1 << QList<int>{1};
    // Title, column header, 22 details and summary make 25 bands, which is exactly a full first
    // page.
    QTest::newRow("summary still fits") << 10.6 << 10.0 << 22 << QList<int>{22};
    // Title, column header and 23 details fill page 1, so page 2 has only a column header and the
    // summary, with zero details.
    QTest::newRow("summary alone on page 2") << 10.6 << 10.0 << 23 << QList<int>{23, 0};
    // The 24th record carries over, and the summary follows it on page 2.
    QTest::newRow("one row on page 2") << 10.6 << 10.0 << 24 << QList<int>{23, 1};
    // 47 = 23 + 24 fills two pages exactly, so the summary goes alone to page 3.
    QTest::newRow("three pages") << 10.6 << 10.0 << 47 << QList<int>{23, 24, 0};
    // 60 − 47 leaves 13 details, and they share page 3 with the column header and the summary.
    QTest::newRow("three pages, summary fits") << 10.6 << 10.0 << 60 << QList<int>{23, 24, 13};
    // 32 rows of 5.3 mm end exactly at the footer; summed in floating point
    // they come out a hair below it.
    QTest::newRow("exact fit") << 5.3 << 101.5 << 32 << QList<int>{32, 0};
}

// Checks the page count, then on each page the band order, that bands sit edge to edge from the
// top margin, where the footer is pinned, and each band's text.
void TestReportLayout::listPagination()
{
    QFETCH(double, band);
    QFETCH(double, bottomMargin);
    QFETCH(int, records);
    QFETCH(QList<int>, detailsPerPage);

    // Left 10, top 10, right 100; only the bottom margin varies between rows.
    ListReport f(records, band, QMarginsF(10, 10, 100, bottomMargin));
    const ReportDocument doc = f.report.prepare();
    QCOMPARE(doc.pageCount(), detailsPerPage.size());
    QVERIFY(!doc.cancelled);

    // The footer is pinned to the bottom margin. With 10.6 mm bands and a 10 mm margin, 297 − 10 −
    // 10.6 = 276.4 mm, and (276.4 − 10) / 10.6 ≈ 25.1 leaves room for 25 bands above it.
    const double footerTop = 297.0 - bottomMargin - band;
    for (int i = 0; i < doc.pageCount(); ++i) {
        const ReportPage &page = doc.pages[size_t(i)];
        const bool first = i == 0;
        const bool last = i == doc.pageCount() - 1;
        QCOMPARE(page.number, i + 1);

        // Builds the expected band order: the title only on the first page, the summary only on
        // the last, and the column header and footer on every page.
        QList<BandKind> expected;
        if (first)
            expected << BandKind::Title;
        expected << BandKind::ColumnHeader;
        for (int d = 0; d < detailsPerPage[i]; ++d)
            expected << BandKind::Detail;
        if (last)
            expected << BandKind::Summary;
        expected << BandKind::PageFooter;
        QCOMPARE(bandKinds(page), expected);

        // Bands follow each other from the top margin down, the column
        // header below the title, and none reaches into the footer.
        double y = 10.0;
        // Every band except the footer must begin where the previous one ended, and the first must
        // begin at the top margin.
        for (const PlacedBand &b : page.bands) {
            if (b.kind == BandKind::PageFooter) {
                QCOMPARE(b.top, footerTop);
                continue;
            }
            QVERIFY2(std::abs(b.top - y) < eps, qPrintable(QStringLiteral("band at %1, expected %2").arg(b.top).arg(y)));
            // The eps lets the exact-fit case count its last row as fitting, even when the summed
            // tops come out slightly past footerTop.
            QVERIFY(b.top + b.height <= footerTop + eps);
            y += b.height;
        }

        // The title text is expected only on page 1; on later pages the title band is absent.
        QCOMPARE(page.texts(BandKind::Title).contains(QStringLiteral("班级信息表")), first);
        QCOMPARE(page.texts(BandKind::ColumnHeader), (QStringList{QStringLiteral("班级号"), QStringLiteral("班级名称")}));
        QCOMPARE(page.texts(BandKind::PageFooter), QStringList{QStringLiteral("第 %1 页").arg(i + 1)});
        // The summary states the total number of records, and it appears only on the last page.
        QCOMPARE(page.texts(BandKind::Summary),
                 last ? QStringList{QStringLiteral("共有 %1 个班级").arg(records)} : QStringList{});
    }

    // Every record once, in order, across the pages.
    QStringList expectedDetails;
    // Each record prints its number and then "班级" followed by its number, so 2 × records texts are
    // expected in order.
    for (int r = 1; r <= records; ++r)
        expectedDetails << QString::number(r) << QStringLiteral("班级%1").arg(r);
    QCOMPARE(allTexts(doc, BandKind::Detail), expectedDetails);
}

// Three ways for the master to give no records: an empty dataset, a dataset made inactive, and no
// dataset at all.
void TestReportLayout::emptyMaster_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("no records") << "empty";
    QTest::newRow("dataset failed to open") << "closed";
    QTest::newRow("no dataset") << "none";
}

void TestReportLayout::emptyMaster()
{
    QFETCH(QString, how);
    // The closed dataset holds records that must not print.
    ListReport f(how == QLatin1String("closed") ? 3 : 0);
    if (how == QLatin1String("closed"))
        f.data.setActive(false);
    // A null master has to be handled the same way as an empty one.
    if (how == QLatin1String("none"))
        f.report.setMaster(nullptr);

    const ReportDocument doc = f.report.prepare();
    // Even with nothing to print, one page comes out with a single empty Detail band, so the
    // skeleton of the report is still shown.
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.front();
    QCOMPARE(bandKinds(page), (QList<BandKind>{BandKind::Title, BandKind::ColumnHeader, BandKind::Detail,
                                               BandKind::Summary, BandKind::PageFooter}));
    QCOMPARE(page.texts(BandKind::Detail), QStringList());
    QCOMPARE(page.texts(BandKind::Summary), QStringList{QStringLiteral("共有 0 个班级")});
    QCOMPARE(page.texts(BandKind::PageFooter), QStringList{QStringLiteral("第 1 页")});

    // The empty row is still ruled: its frame and the column rule.
    int detailLines = 0;
    for (const PageItem &it : page.items)
        detailLines += it.band == BandKind::Detail && it.kind != PageItem::Text ? 1 : 0;
    // Counts every non-text item in the Detail band, so both the frame sides and the rule count
    // toward the five.
    QCOMPARE(detailLines, 5);
}

void TestReportLayout::emptyMasterWithSubDetail()
{
    // Nothing has been added through addStudent, so the master is empty.
    ScoreReport f;
    // A score that must not be shown under the empty row.
    f.scores.addRecord({QStringLiteral("1"), QStringLiteral("数学"), 90});

    const ReportDocument doc = f.report.prepare();
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.front();
    // The empty Detail band is still followed by one SubDetail band.
    QCOMPARE(bandKinds(page), (QList<BandKind>{BandKind::PageHeader, BandKind::ColumnHeader, BandKind::Detail,
                                               BandKind::SubDetail, BandKind::PageFooter}));
    // The fixed captions print; no field does.
    QCOMPARE(page.texts(BandKind::Detail), (QStringList{QStringLiteral("科目"), QStringLiteral("成绩")}));
    QCOMPARE(page.texts(BandKind::SubDetail), QStringList());
}

// Three students with 3, 0 and 2 scores. Each Detail band is followed by its own SubDetail bands,
// giving D SSS D S D SS.
void TestReportLayout::subDetailRows()
{
    ScoreReport f;
    f.addStudent(QStringLiteral("1"), QStringLiteral("甲"), 3);
    // A student with zero scores still gets one SubDetail band. It prints no texts, so it adds
    // nothing to the list checked below.
    f.addStudent(QStringLiteral("2"), QStringLiteral("乙"), 0);
    f.addStudent(QStringLiteral("3"), QStringLiteral("丙"), 2);

    const ReportDocument doc = f.report.prepare();
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.front();
    const auto D = BandKind::Detail;
    const auto S = BandKind::SubDetail;
    QCOMPARE(bandKinds(page), (QList<BandKind>{BandKind::PageHeader, BandKind::ColumnHeader,
                                               D, S, S, S, D, S, D, S, S, BandKind::PageFooter}));
    // The student without scores gets one row with empty fields.
    QCOMPARE(page.texts(S), (QStringList{"1-1", "61", "1-2", "62", "1-3", "63", "3-1", "61", "3-2", "62"}));
    // Each Detail band prints the student's name and then the two fixed captions.
    QCOMPARE(page.texts(D), (QStringList{"甲", "科目", "成绩", "乙", "科目", "成绩", "丙", "科目", "成绩"}));
}

void TestReportLayout::subDetailContinuesOnNextPage()
{
    ScoreReport f;
    f.addStudent(QStringLiteral("1"), QStringLiteral("甲"), 20);
    f.addStudent(QStringLiteral("2"), QStringLiteral("乙"), 30);
    f.addStudent(QStringLiteral("3"), QStringLiteral("丙"), 1);

    // The 30 scores of 乙 cannot fit on one page, so the page break falls inside one master record.
    const ReportDocument doc = f.report.prepare();
    // 23 body rows fit on each page: 甲 and 20 scores, 乙 and 1 score on
    // page 1; 23 of 乙's scores on page 2; the rest on page 3.
    QCOMPARE(doc.pageCount(), 3);
    // Every page, including the continuation pages, repeats the page header and column header and
    // ends with the footer.
    for (const ReportPage &page : doc.pages) {
        const QList<BandKind> kinds = bandKinds(page);
        QCOMPARE(kinds.mid(0, 2), (QList<BandKind>{BandKind::PageHeader, BandKind::ColumnHeader}));
        QCOMPARE(kinds.last(), BandKind::PageFooter);
        QCOMPARE(page.texts(BandKind::PageHeader).first(), QStringLiteral("学生成绩信息表"));
    }
    // The page break falls inside 乙's scores: page 2 goes on with them,
    // without repeating 乙's row.
    QCOMPARE(doc.pages[1].bands[2].kind, BandKind::SubDetail);
    QCOMPARE(doc.pages[1].bandCount(BandKind::Detail), 0);
    // "2-1" fit on page 1 as its last body row, so page 2 continues from "2-2".
    QCOMPARE(doc.pages[1].texts(BandKind::SubDetail).first(), QStringLiteral("2-2"));
    // Page 2 holds the 23 rows "2-2" to "2-24", so page 3 starts at "2-25"; it then also holds the
    // remaining five scores, 丙 and "3-1".
    QCOMPARE(doc.pages[2].texts(BandKind::SubDetail).first(), QStringLiteral("2-25"));
    QCOMPARE(doc.pages[2].texts(BandKind::Detail).first(), QStringLiteral("丙"));

    QStringList names;
    QStringList subjects;
    // Student names are gathered by dropping the fixed captions from the Detail texts. Sub-detail
    // texts alternate between subject and score, so every even index is a subject.
    for (const ReportPage &page : doc.pages) {
        for (const QString &t : page.texts(BandKind::Detail)) {
            if (t != QStringLiteral("科目") && t != QStringLiteral("成绩"))
                names << t;
        }
        const QStringList sub = page.texts(BandKind::SubDetail);
        for (int i = 0; i < sub.size(); i += 2)
            subjects << sub[i];
    }
    QCOMPARE(names, (QStringList{"甲", "乙", "丙"}));
    QStringList expected;
    for (int i = 1; i <= 20; ++i)
        expected << QStringLiteral("1-%1").arg(i);
    for (int i = 1; i <= 30; ++i)
        expected << QStringLiteral("2-%1").arg(i);
    expected << QStringLiteral("3-1");
    // Every score of every student appears exactly once across the page breaks, in master and then
    // detail order.
    QCOMPARE(subjects, expected);
}

// COUNT in a Detail band gives the running record number. In the page footer it gives the number
// of records printed up to the end of that page.
void TestReportLayout::countIsRecordsPrintedSoFar()
{
    ListReport f(30);
    // The expression joins a quoted literal and COUNT with +, and the result prints as text.
    f.report.band(BandKind::Detail)->addExpression(80, 2.1, QStringLiteral("'#'+COUNT"));
    f.report.band(BandKind::PageFooter)->addExpression(60, 3.2, QStringLiteral("'so far '+COUNT"));

    const ReportDocument doc = f.report.prepare();
    QCOMPARE(doc.pageCount(), 2);
    const QStringList firstPage = doc.pages[0].texts(BandKind::Detail);
    QCOMPARE(firstPage.mid(0, 3), (QStringList{"1", "班级1", "#1"}));
    QCOMPARE(firstPage.last(), QStringLiteral("#23"));
    // Page 1 holds 23 details below the title and column header, so its footer reads 23; the
    // second page brings the total to 30.
    QCOMPARE(doc.pages[0].texts(BandKind::PageFooter).last(), QStringLiteral("so far 23"));
    QCOMPARE(doc.pages[1].texts(BandKind::PageFooter).last(), QStringLiteral("so far 30"));
    QCOMPARE(doc.pages[1].texts(BandKind::Summary), QStringList{QStringLiteral("共有 30 个班级")});
}

// Empty expected means the field produces no text item at all, not even an empty string.
void TestReportLayout::dataText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected"); // empty: nothing is printed
    QTest::addColumn<QString>("locale");   // the desktop's; "C" where none is chosen

    // A date-time at exactly midnight prints as a date only.
    QTest::newRow("date-time at midnight") << QVariant(QDateTime(QDate(2003, 4, 23), QTime(0, 0))) << "2003-04-23" << "C";
    QTest::newRow("date-time with time") << QVariant(QDateTime(QDate(2003, 4, 23), QTime(10, 30))) << "2003-04-23 10:30:00" << "C";
    // One second past midnight already shows the time, so only exact midnight drops it.
    QTest::newRow("one second past midnight") << QVariant(QDateTime(QDate(1985, 12, 1), QTime(0, 0, 1))) << "1985-12-01 00:00:01" << "C";
    QTest::newRow("date") << QVariant(QDate(1999, 1, 2)) << "1999-01-02" << "C";
    // An invalid date-time, a null value and an empty string all print nothing.
    QTest::newRow("invalid date-time") << QVariant(QDateTime()) << "" << "C";
    QTest::newRow("null") << QVariant() << "" << "C";
    QTest::newRow("empty text") << QVariant(QString()) << "" << "C";
    QTest::newRow("integer") << QVariant(85) << "85" << "C";
    QTest::newRow("text as it is") << QVariant(QStringLiteral("汉族")) << "汉族" << "C";
    // Text is printed as it is, even when it looks like a date.
    QTest::newRow("date kept as text") << QVariant(QStringLiteral("2003-04-23")) << "2003-04-23" << "C";
    // A Chinese desktop's short date, as its users read every other date.
    QTest::newRow("Chinese desktop: date-time at midnight") << QVariant(QDateTime(QDate(2003, 4, 23), QTime(0, 0))) << "2003/4/23" << "zh_CN";
    QTest::newRow("Chinese desktop: date-time with time") << QVariant(QDateTime(QDate(2003, 4, 23), QTime(10, 30))) << "2003/4/23 10:30:00" << "zh_CN";
    QTest::newRow("Chinese desktop: date") << QVariant(QDate(1999, 1, 2)) << "1999/1/2" << "zh_CN";
}

void TestReportLayout::dataText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QFETCH(QString, locale);
    // The default locale is process-wide; the scope guard puts it back to C so that the tests
    // after this one are not affected.
    QLocale::setDefault(QLocale(locale));
    auto back = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });

    MemoryReportData data({QStringLiteral("出生日期")});
    data.addRecord({value});
    Report r;
    r.setMaster(&data);
    // A report with a single Detail band and a single data field, so the page's only possible text
    // is the formatted value.
    r.addBand(BandKind::Detail, 10.6).addDataText(94.2, 3.2, QStringLiteral("出生日期"));

    const ReportDocument doc = r.prepare();
    QCOMPARE(doc.pageCount(), 1);
    QCOMPARE(doc.pages[0].texts(), expected.isEmpty() ? QStringList() : QStringList{expected});
}

void TestReportLayout::dateElementPrintsToday()
{
    QLocale::setDefault(QLocale::c());
    ListReport f(1);
    // A fixed date makes the date element's output predictable; the C locale gives the yyyy-MM-dd
    // form.
    f.report.setToday(QDate(2024, 3, 5));
    QCOMPARE(f.report.prepare().pages[0].texts(BandKind::Title),
             (QStringList{QStringLiteral("班级信息表"), QStringLiteral("2024-03-05")}));

    // A null date makes the report fall back to the current date.
    f.report.setToday(QDate());
    QCOMPARE(f.report.prepare().pages[0].texts(BandKind::Title).last(),
             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));

    // The same fixed date is printed in the zh_CN short form, again without zero padding.
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    auto back = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    f.report.setToday(QDate(2024, 3, 5));
    QCOMPARE(f.report.prepare().pages[0].texts(BandKind::Title).last(), QStringLiteral("2024/3/5"));
}

// Element coordinates are relative to their band. Page positions add the left margin to x, and add
// the top margin plus the band's top to y.
void TestReportLayout::elementPlacement()
{
    MemoryReportData data({QStringLiteral("学号")});
    data.addRecord({QStringLiteral("2003001")});
    Report r;
    r.setMaster(&data);
    // Left 8, top 10, right 8, bottom 10.
    r.setMargins(QMarginsF(8, 10, 8, 10));
    r.setDefaultFont({QStringLiteral("Arial"), 10, false});
    Band &title = r.addBand(BandKind::Title, 10.6);
    title.addText(83.6, 2.1, QStringLiteral("学生信息表"), {QStringLiteral("宋体"), 15, true});
    Band &detail = r.addBand(BandKind::Detail, 10.6);
    detail.addDataText(3.2, 3.2, QStringLiteral("学号")).setWidth(8.6).setCentred();
    detail.addVerticalLine(16.5);
    detail.addVerticalLine(40.0, 4.0);

    const ReportDocument doc = r.prepare();
    const ReportPage &page = doc.pages.at(0);

    const PageItem *heading = page.findText(QStringLiteral("学生信息表"));
    QVERIFY(heading);
    // The title band starts at the top margin, so the heading lands at (8 + 83.6, 10 + 2.1).
    QCOMPARE(heading->x, 8 + 83.6);
    QCOMPARE(heading->y, 10 + 2.1);
    QVERIFY(!heading->centred);
    // An item stores an index into the document's font table rather than the font itself.
    QCOMPARE(doc.fonts.at(size_t(heading->font)), (ReportFont{QStringLiteral("宋体"), 15, true}));

    // Centred on 8 + 3.2 + 8.6 / 2 = 15.5 mm when drawn.
    const PageItem *no = page.findText(QStringLiteral("2003001"));
    QVERIFY(no);
    QCOMPARE(no->x, 8 + 3.2);
    // The Detail band starts below the 10.6 mm title band, so y = 10 + 10.6 + 3.2.
    QCOMPARE(no->y, 10 + 10.6 + 3.2);
    QCOMPARE(no->w, 8.6);
    QVERIFY(no->centred);
    // An element with no font of its own uses the report's default font.
    QCOMPARE(doc.fonts.at(size_t(no->font)), r.defaultFont());

    // Rules run over the whole band height, down the middle of their box.
    QCOMPARE(segments(page, PageItem::Rule), (QStringList{"24.5,20.6,0.0,10.6", "50.0,20.6,0.0,10.6"}));
}

// Each FrameSides flag adds one zero-thickness segment along that edge of the band.
void TestReportLayout::frames_data()
{
    QTest::addColumn<int>("sides");
    QTest::addColumn<QStringList>("expected");

    // The band: left margin 10, top margin 10, 100 mm wide, 10.6 mm high.
    const QString top = "10.0,10.0,100.0,0.0";
    const QString bottom = "10.0,20.6,100.0,0.0";
    const QString left = "10.0,10.0,0.0,10.6";
    const QString right = "110.0,10.0,0.0,10.6";
    QTest::newRow("none") << int(FrameNone) << QStringList();
    QTest::newRow("top") << int(FrameTop) << QStringList{top};
    QTest::newRow("bottom") << int(FrameBottom) << QStringList{bottom};
    QTest::newRow("left") << int(FrameLeft) << QStringList{left};
    QTest::newRow("right") << int(FrameRight) << QStringList{right};
    // Flags combine, and each selected side appears once.
    QTest::newRow("left, right, bottom") << int(FrameLeft | FrameRight | FrameBottom)
                                         << QStringList{bottom, left, right};
    QTest::newRow("all") << int(FrameAll) << QStringList{top, bottom, left, right};
}

void TestReportLayout::frames()
{
    QFETCH(int, sides);
    QFETCH(QStringList, expected);

    MemoryReportData data({QStringLiteral("a")});
    data.addRecord({QStringLiteral("x")});
    Report r;
    r.setMaster(&data);
    r.setMargins(QMarginsF(10, 10, 100, 10));
    r.addBand(BandKind::Detail, 10.6).setFrame(FrameSides(sides));

    // segments() sorts its output, so the expected list is sorted the same way before comparing.
    expected.sort();
    QCOMPARE(segments(r.prepare().pages.at(0), PageItem::Frame), expected);
}

// The value is the bar's share of its box. The bar is drawn up from the box's bottom, and values
// above 1 are clamped to the box.
void TestReportLayout::bars_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("bar"); // "x,y,w,h" in mm; empty: none

    // The box: 12 mm from the band's left (10 mm margin), 5 mm down in a
    // band at 10 mm, 8 mm wide and 30 mm high: its bottom is at 45 mm.
    QTest::newRow("the whole box") << QVariant(1.0) << "22.0,15.0,8.0,30.0";
    // A share of 0.5 gives 15 mm, so the bar's top is 45 − 15 = 30.
    QTest::newRow("half") << QVariant(0.5) << "22.0,30.0,8.0,15.0";
    // Text that parses as a number is used: 0.1 × 30 = 3 mm, so the top is at 42.
    QTest::newRow("a tenth, given as text") << QVariant(QStringLiteral("0.1")) << "22.0,42.0,8.0,3.0";
    QTest::newRow("more than the box") << QVariant(2.5) << "22.0,15.0,8.0,30.0";
    // Zero, negative, null and non-numeric values all produce no bar item.
    QTest::newRow("nothing") << QVariant(0.0) << "";
    QTest::newRow("below nothing") << QVariant(-0.5) << "";
    QTest::newRow("empty field") << QVariant() << "";
    QTest::newRow("not a number") << QVariant(QStringLiteral("高")) << "";
}

// A bar stands on its box's bottom, as high as its share of the box.
void TestReportLayout::bars()
{
    QFETCH(QVariant, value);
    QFETCH(QString, bar);

    MemoryReportData data({QStringLiteral("名"), QStringLiteral("高")});
    data.addRecord({QStringLiteral("x"), value});
    Report r;
    r.setMaster(&data);
    r.setMargins(QMarginsF(10, 10, 10, 10));
    Band &detail = r.addBand(BandKind::Detail, 40.0);
    detail.addDataBar(12.0, 5.0, 8.0, 30.0, QStringLiteral("高"));
    // The arguments are x, y and length: 10 + 10 = 20, 10 + 35 = 45, and the line runs 20 mm
    // across.
    detail.addHorizontalLine(10.0, 35.0, 20.0);
    const ReportPage page = r.prepare().pages.at(0);
    QCOMPARE(segments(page, PageItem::Bar), bar.isEmpty() ? QStringList() : QStringList{bar});
    // The line under the bars runs across, not down.
    QCOMPARE(segments(page, PageItem::Rule), QStringList{"20.0,45.0,20.0,0.0"});
}

void TestReportLayout::barsAreShadedOnPaper()
{
    MemoryReportData data({QStringLiteral("高")});
    data.addRecord({0.5});
    data.addRecord({1.0});
    Report r;
    r.setMaster(&data);
    // With a 100 mm square sheet and no margins, page millimetres equal image coordinates.
    r.setPaperSize(QSizeF(100, 100));
    r.setMargins(QMarginsF(0, 0, 0, 0));
    r.addBand(BandKind::Detail, 40.0).addDataBar(20.0, 0.0, 20.0, 40.0, QStringLiteral("高"));
    const ReportDocument doc = r.prepare();
    // 1 pixel a millimetre.
    QImage img(100, 100, QImage::Format_RGB32);
    img.setDotsPerMeterX(1000);
    img.setDotsPerMeterY(1000);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        renderPage(p, doc, 0);
    }
    // "Grey" means equal red, green and blue with red between 100 and 240, so neither white paper
    // nor black lines count.
    auto grey = [&](int x, int y) {
        const QColor c = img.pixelColor(x, y);
        return c.red() < 240 && c.red() > 100 && c.red() == c.green() && c.green() == c.blue();
    };
    // The first record's bar fills the lower half of its box, the second's
    // the whole box below it; beside them the paper stays white.
    QVERIFY(!grey(30, 10));
    QVERIFY(grey(30, 30));
    QVERIFY(grey(30, 50));
    QVERIFY(grey(30, 70));
    // x = 10 and x = 50 lie outside the box, which spans x 20 to 40.
    QCOMPARE(img.pixelColor(10, 30), QColor(Qt::white));
    QCOMPARE(img.pixelColor(50, 70), QColor(Qt::white));
}

void TestReportLayout::options_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<QList<BandKind>>>("pages");

    // Builds one page's expected band list: an optional page header, the column header, n details
    // and an optional footer.
    auto page = [](bool header, int details, bool footer) {
        QList<BandKind> kinds;
        if (header)
            kinds << BandKind::PageHeader;
        kinds << BandKind::ColumnHeader;
        for (int i = 0; i < details; ++i)
            kinds << BandKind::Detail;
        if (footer)
            kinds << BandKind::PageFooter;
        return kinds;
    };
    using Pages = QList<QList<BandKind>>;
    // 25 records fill page 1 with 23 details below the page and column headers, which leaves 2 for
    // page 2.
    QTest::newRow("defaults") << "" << 25 << Pages{page(true, 23, true), page(true, 2, true)};
    // Without the page header, page 1 has room for one more row.
    QTest::newRow("no page header on page 1") << "headerNotOnFirst" << 25
                                              << Pages{page(false, 24, true), page(true, 1, true)};
    QTest::newRow("no footer on the last page") << "footerNotOnLast" << 25
                                                << Pages{page(true, 23, true), page(true, 2, false)};
    // With printing of an empty report turned off, an empty master produces zero pages.
    QTest::newRow("empty master, not printed") << "notIfEmpty" << 0 << Pages{};
    // By default, an empty master still produces one page with one empty Detail band.
    QTest::newRow("empty master, printed") << "" << 0 << Pages{page(true, 1, true)};
}

void TestReportLayout::options()
{
    QFETCH(QString, option);
    QFETCH(int, records);
    QFETCH(QList<QList<BandKind>>, pages);

    MemoryReportData data({QStringLiteral("a")});
    for (int i = 0; i < records; ++i)
        data.addRecord({i});
    Report r;
    r.setMaster(&data);
    r.addBand(BandKind::PageHeader, 10.6);
    r.addBand(BandKind::ColumnHeader, 10.6);
    r.addBand(BandKind::Detail, 10.6);
    r.addBand(BandKind::PageFooter, 10.6);
    // An empty option string leaves all three settings on; each named option turns exactly one of
    // them off.
    r.setPageHeaderOnFirstPage(option != QLatin1String("headerNotOnFirst"));
    r.setPageFooterOnLastPage(option != QLatin1String("footerNotOnLast"));
    r.setPrintIfEmpty(option != QLatin1String("notIfEmpty"));

    const ReportDocument doc = r.prepare();
    QCOMPARE(doc.pageCount(), pages.size());
    for (int i = 0; i < doc.pageCount(); ++i)
        QCOMPARE(bandKinds(doc.pages[size_t(i)]), pages[i]);
}

// A 300 mm Detail band is taller than the 297 mm sheet. Each record still gets its own page, so
// three records give exactly three pages.
void TestReportLayout::bandTallerThanThePageStillEnds()
{
    MemoryReportData data({QStringLiteral("a")});
    for (int i = 1; i <= 3; ++i)
        data.addRecord({i});
    Report r;
    r.setMaster(&data);
    r.addBand(BandKind::ColumnHeader, 10.6);
    r.addBand(BandKind::Detail, 300).addDataText(0, 0, QStringLiteral("a"));

    const ReportDocument doc = r.prepare();
    QCOMPARE(doc.pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(doc.pages[size_t(i)].texts(), QStringList{QString::number(i + 1)});
}

// prepare() runs twice on the same report and data, and both runs must give the same pages. A
// first run must leave nothing behind that changes the second.
void TestReportLayout::preparingAgainGivesTheSamePages()
{
    ScoreReport f;
    // 30 scores are enough to spill onto a second page, so the repeat also covers the page-break
    // path.
    f.addStudent(QStringLiteral("1"), QStringLiteral("甲"), 30);
    f.addStudent(QStringLiteral("2"), QStringLiteral("乙"), 2);
    const ReportDocument a = f.report.prepare();
    const ReportDocument b = f.report.prepare();
    QCOMPARE(a.pageCount(), 2);
    QCOMPARE(b.pageCount(), a.pageCount());
    for (int i = 0; i < a.pageCount(); ++i)
        QCOMPARE(b.pages[size_t(i)].texts(), a.pages[size_t(i)].texts());
}

// The callback is called once per finished page with pages so far, records so far and the total.
// Returning false stops preparation.
void TestReportLayout::progressCanStopPreparation()
{
    ListReport f(100);
    QList<int> pagesSeen;
    QList<int> recordsSeen;
    // 100 records at 23, then 24 per page give running totals 23, 47, 71, 95 and 100, so there are
    // five calls; each returns true.
    const ReportDocument all = f.report.prepare([&](int pages, int records, int total) {
        pagesSeen << pages;
        recordsSeen << records;
        return total == 100;
    });
    QVERIFY(!all.cancelled);
    QCOMPARE(all.pageCount(), 5);
    QCOMPARE(pagesSeen, (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(recordsSeen, (QList<int>{23, 47, 71, 95, 100}));

    int calls = 0;
    // The callback returns false on its second call. Preparation then stops, marks the document
    // cancelled and keeps the two pages already made.
    const ReportDocument stopped = f.report.prepare([&](int, int, int) { return ++calls < 2; });
    QVERIFY(stopped.cancelled);
    QCOMPARE(calls, 2);
    QCOMPARE(stopped.pageCount(), 2);
}

// addBand allows one band per kind, and it refuses SubDetail entirely. Sub-detail bands are added
// through addSubDetail, each with its own dataset, so there can be several.
void TestReportLayout::bandKindsExistOnce()
{
    Report r;
    r.addBand(BandKind::Detail, 10.6);
    QVERIFY_THROWS_EXCEPTION(ReportError, r.addBand(BandKind::Detail, 5));
    QVERIFY_THROWS_EXCEPTION(ReportError, r.addBand(BandKind::SubDetail, 5));
    MemoryReportData a, b;
    r.addSubDetail(&a, 5);
    r.addSubDetail(&b, 5);
    QCOMPARE(r.subDetails().size(), size_t(2));
    // The rejected addBand calls left the first Detail band and its 10.6 mm height untouched.
    QCOMPARE(r.band(BandKind::Detail)->height(), 10.6);
}

QTEST_MAIN(TestReportLayout)
#include "test_report_layout.moc"
