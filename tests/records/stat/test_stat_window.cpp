// The statistics window as the head teacher uses it: opened from the score
// management window, a class and a course chosen, the table, a chart per
// course and the ranks; the naming columns held while the tables scroll
// sideways; the marks remembered; the report cards and the charts previewed
// and printed.
#include "core/Dates.h"
#include "core/Globals.h"
#include "exchange/Read.h"
#include "records/score/TForm6_Scorce.h"
#include "records/stat/BandChart.h"
#include "records/stat/TForm26_Stat.h"
#include "dbwidgets/DBGrid.h"
#include "dbwidgets/FrozenColumns.h"
#include "reports/BandCharts.h"
#include "reports/ScoreCards.h"
#include "reports/engine/ReportPreview.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinForm.h"
#include "statistics/Settings.h"
#include "tests/reports/ReportFixtures.h"
#include "tests/statistics/ClassOfTen.h"
#include "tests/support/ProgramWindows.h"
#include "ui/Ui.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <memory>

class StatWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openedFromScoreManagement();
    void classAndCourseFigures();
    void allCoursesAndTheRankOption();
    void marksRememberedAndChecked();
    void reportCards_data();
    void reportCards();
    void placesAtTheDesignSizeAndEnlarged();
    void namingColumnsStayInPlace_data();
    void namingColumnsStayInPlace();
    void exportFromTheHeldColumns();
    void aChartPerCourse();
    void chartsPrinted();

private:
    // Shows the window, picks the class and the course (empty: all) and
    // clicks "统计".
    void run(const QString &cls, const QString &course);
    QStringList row(QAbstractTableModel *m, int r);

    std::unique_ptr<fixture::DataDir> m_dir;
    std::unique_ptr<fixture::ProgramWindows> m_windows;
    std::unique_ptr<QTemporaryDir> m_engineDir;
    TForm26_Stat *w = nullptr;
};

void StatWindowTest::init()
{
    m_dir = std::make_unique<fixture::DataDir>();
    classOfTen::fill(*m_dir);
    m_dir->addClass(QStringLiteral("1"), classOfTen::Class);
    m_dir->addClass(QStringLiteral("2"), classOfTen::Other);
    m_dir->addCourse(QStringLiteral("1"), classOfTen::Maths);
    m_dir->addCourse(QStringLiteral("2"), classOfTen::Chinese);
    m_windows = std::make_unique<fixture::ProgramWindows>(m_dir->path());
    // The remembered marks go beside engine settings of the test's own.
    m_engineDir = std::make_unique<QTemporaryDir>();
    EnginePath = m_engineDir->path() + u'/';
    w = fixture::ProgramWindows::window<TForm26_Stat>();
    QVERIFY(w);
    // The window is held to the screen's work area, and the test's screen
    // is smaller than the window's design size: held to that size instead.
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(1000, 600);
}

void StatWindowTest::cleanup()
{
    m_windows.reset();
    m_dir.reset();
    m_engineDir.reset();
}

QStringList StatWindowTest::row(QAbstractTableModel *m, int r)
{
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->data(m->index(r, c)).toString();
    return out;
}

void StatWindowTest::run(const QString &cls, const QString &course)
{
    w->show();
    w->ComboBox_Class->setCurrentText(cls.isEmpty() ? QStringLiteral("全部班级") : cls);
    w->ComboBox_Course->setCurrentText(course.isEmpty() ? QStringLiteral("全部课程") : course);
    fixture::click(w->Button_Stat);
}

void StatWindowTest::openedFromScoreManagement()
{
    auto *manage = fixture::ProgramWindows::window<TForm6_Scorce>();
    manage->show();
    // The existing controls keep their places; the new button is below them.
    QCOMPARE(manage->Button_Query->geometry(), QRect(356, 178, 140, 23));
    QCOMPARE(manage->DBGrid1->geometry(), QRect(8, 256, 496, 132));
    QCOMPARE(manage->Button_Stat->geometry(), QRect(356, 226, 140, 23));
    // The skinned frame covers the whole window; every control on it stays clear.
    for (QWidget *other : manage->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != manage->Button_Stat && other->isVisible() && !qobject_cast<TSkinForm *>(other))
            QVERIFY2(!other->geometry().intersects(manage->Button_Stat->geometry()), qPrintable(other->objectName()));
    }
    fixture::Modal modal([&](QWidget *shown) {
        QCOMPARE(shown, w);
        // The lists come from the class and course tables.
        QCOMPARE(w->ComboBox_Class->count(), 3);
        QCOMPARE(w->ComboBox_Course->itemText(1), classOfTen::Maths);
        QCOMPARE(w->SpinEdit_Pass->value(), 60);
        QCOMPARE(w->SpinEdit_Excellent->value(), 85);
    });
    fixture::click(manage->Button_Stat);
    QCOMPARE(modal.shown.size(), 1);
}

void StatWindowTest::classAndCourseFigures()
{
    run(classOfTen::Class, classOfTen::Maths);
    QAbstractTableModel *stat = w->statisticsModel();
    QCOMPARE(stat->rowCount(), 1);
    // Then the full mark, the standard deviation and the median of 55 60 62
    // 70 84 85 95 95 100.
    QCOMPARE(row(stat, 0), (QStringList{"数学", "9", "1", "78.44", "100", "55", "8", "88.89%", "4", "44.44%", "1", "2",
                                        "1", "2", "3", "100", "16.05", "84"}));
    QCOMPARE(stat->headerData(7, Qt::Horizontal).toString(), QStringLiteral("及格率"));
    // One course, one chart, marked as the selected row's.
    QCOMPARE(w->Strip_Bands->charts().size(), size_t(1));
    BandChart *chart = w->Strip_Bands->charts().front();
    QCOMPARE(chart->course(), classOfTen::Maths);
    QCOMPARE(chart->bands(), (std::array<int, stats::BandCount>{1, 2, 1, 2, 3}));
    QVERIFY(chart->isMarked());
    QVERIFY(!chart->grab().isNull());

    // By rank on the total; the student missing a course comes last, unranked.
    QAbstractTableModel *ranks = w->ranksModel();
    QCOMPARE(ranks->rowCount(), 10);
    QCOMPARE(row(ranks, 0), (QStringList{"S01", "学生1", "一班", "95", "2", "175", "87.50", "1"}));
    QCOMPARE(row(ranks, 3), (QStringList{"S09", "学生9", "一班", "84", "5", "170", "85.00", "4"}));
    QCOMPARE(row(ranks, 9), (QStringList{"S07", "学生7", "一班", "缺考", "", "88", "88.00", "缺科不排名: 数学"}));

    // The whole school: the other class's student sits the course too.
    run(QString(), classOfTen::Maths);
    QCOMPARE(row(stat, 0).mid(0, 6), (QStringList{"数学", "10", "1", "75.60", "100", "50"}));
    QCOMPARE(ranks->rowCount(), 11);
    // The two classes side by side, placed by average.
    QAbstractTableModel *compare = w->compareModel();
    QCOMPARE(compare->rowCount(), 2);
    QCOMPARE(row(compare, 0), (QStringList{"一班", "9", "1", "78.44", "88.89%", "44.44%", "16.05", "84", "1"}));
    QCOMPARE(row(compare, 1), (QStringList{"二班", "1", "0", "50.00", "0.00%", "0.00%", "0.00", "50", "2"}));
    // Over the whole school the ranks in the 专业 stand beside those in the
    // class (every student here has the same, empty, 专业).
    QCOMPARE(ranks->headerData(5, Qt::Horizontal).toString(), QStringLiteral("数学专业名次"));
    QCOMPARE(row(ranks, 10).mid(0, 6), (QStringList{"T01", "别班", "二班", "50", "1", "10"}));
}

void StatWindowTest::allCoursesAndTheRankOption()
{
    w->show();
    w->CheckBox_RankIncomplete->setChecked(true);
    run(classOfTen::Class, QString());
    QCOMPARE(w->statisticsModel()->rowCount(), 2);
    QCOMPARE(row(w->statisticsModel(), 1).mid(0, 4), (QStringList{"语文", "10", "0", "72.90"}));
    QAbstractTableModel *ranks = w->ranksModel();
    QCOMPARE(ranks->columnCount(), 3 + 4 + 3);
    QCOMPARE(ranks->headerData(4, Qt::Horizontal).toString(), QStringLiteral("数学班级名次"));
    QCOMPARE(ranks->headerData(9, Qt::Horizontal).toString(), QStringLiteral("总分班级名次"));
    QCOMPARE(row(ranks, 8), (QStringList{"S07", "学生7", "一班", "缺考", "", "88", "2", "88", "88.00", "9"}));
    // Picking another course's row marks that course's chart.
    w->Grid_Stat->selectRow(1);
    QCOMPARE(w->Strip_Bands->marked(), 1);
    const BandChart *chart = w->Strip_Bands->charts().at(1);
    QCOMPARE(chart->course(), classOfTen::Chinese);
    QCOMPARE(chart->bands(), (std::array<int, stats::BandCount>{1, 1, 3, 4, 1}));
}

void StatWindowTest::marksRememberedAndChecked()
{
    w->show();
    w->SpinEdit_Pass->setValue(70);
    w->SpinEdit_Excellent->setValue(95);
    run(classOfTen::Class, classOfTen::Maths);
    QCOMPARE(row(w->statisticsModel(), 0).mid(6, 4), (QStringList{"6", "66.67%", "3", "33.33%"}));
    w->hide();
    w->show();
    QCOMPARE(w->SpinEdit_Pass->value(), 70);
    QCOMPARE(w->SpinEdit_Excellent->value(), 95);

    // An excellent mark under the pass mark is refused and not remembered.
    w->SpinEdit_Excellent->setValue(50);
    fixture::Boxes boxes;
    fixture::click(w->Button_Stat);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("优秀分数线不能低于及格分数线!")});
    QCOMPARE(stats::loadMarks().excellent, 95);
}

void StatWindowTest::reportCards_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("the selected student") << classOfTen::Class << 0 << 1 << QString();
    QTest::newRow("the class") << classOfTen::Class << 1 << 10 << QString();
    QTest::newRow("the school") << classOfTen::Class << 2 << 11 << QString();
    QTest::newRow("the class, none chosen") << QString() << 1 << 0 << QStringLiteral("请先选择一个班级!");
}

void StatWindowTest::reportCards()
{
    QFETCH(QString, cls);
    QFETCH(int, choice);
    QFETCH(int, pages);
    QFETCH(QString, refusal);
    run(cls, QString());
    w->Grid_Rank->selectRow(3);
    w->ComboBox_Cards->setCurrentIndex(choice);
    int shownPages = 0;
    QString firstPage;
    fixture::Modal modal([&](QWidget *shown) {
        auto *preview = qobject_cast<report::ReportPreview *>(shown);
        QVERIFY(preview);
        shownPages = preview->pageCount();
        firstPage = w->scoreCards().Report1.prepare().pages.front().texts().join(u'|');
    });
    fixture::Boxes boxes;
    fixture::click(w->Button_Cards);
    QCOMPARE(boxes.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(shownPages, pages);
    if (choice == 0)
        QVERIFY2(firstPage.contains(QStringLiteral("S09")), qPrintable(firstPage));
}

// The existing controls where they were designed; the strip of charts where
// the one chart was; more room shared by the tables and the charts.
void StatWindowTest::placesAtTheDesignSizeAndEnlarged()
{
    w->show();
    QCOMPARE(w->size(), QSize(1000, 600));
    const struct {
        QWidget *control;
        QRect design;
    } places[] = {
        // The themed buttons are of the theme's height.
        {w->Button_Stat, QRect(640, 32, 110, 23)},     {w->Button_Settings, QRect(640, 59, 110, 23)},
        {w->Grid_Stat, QRect(10, 122, 500, 150)},      {w->Strip_Bands, QRect(520, 122, 230, 150)},
        {w->Grid_Rank, QRect(10, 282, 740, 276)},      {w->Grid_Compare, QRect(760, 122, 230, 436)},
        {w->ComboBox_Cards, QRect(10, 568, 170, 21)},  {w->Button_Cards, QRect(190, 566, 120, 23)},
        {w->Button_Charts, QRect(320, 566, 120, 23)},
    };
    for (const auto &p : places)
        QCOMPARE(p.control->geometry(), p.design);
    QCOMPARE(w->Button_Charts->caption(), QStringLiteral("打印图表 &B"));
    // The new button lies clear of every other control.
    for (QWidget *other : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != w->Button_Charts && other->isVisible() && !qobject_cast<TSkinForm *>(other))
            QVERIFY2(!other->geometry().intersects(w->Button_Charts->geometry()), qPrintable(other->objectName()));
    }

    w->resize(1400, 900);
    QCOMPARE(w->Grid_Stat->geometry(), QRect(10, 122, 700, 300));
    QCOMPARE(w->Strip_Bands->geometry(), QRect(720, 122, 430, 300));
    QCOMPARE(w->Grid_Rank->geometry(), QRect(10, 432, 1140, 426));
    QCOMPARE(w->Grid_Compare->geometry(), QRect(1160, 122, 230, 736));
    QCOMPARE(w->Button_Charts->geometry(), QRect(320, 866, 120, 23));
    w->resize(1000, 600);
    QCOMPARE(w->Strip_Bands->geometry(), QRect(520, 122, 230, 150));
}

void StatWindowTest::namingColumnsStayInPlace_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QStringList>("held");
    QTest::newRow("figures") << "Grid_Stat" << QStringList{QStringLiteral("课程")};
    QTest::newRow("classes compared") << "Grid_Compare" << QStringList{QStringLiteral("班级")};
    QTest::newRow("ranks") << "Grid_Rank" << QStringList{QStringLiteral("学号"), QStringLiteral("姓名")};
}

// Scrolled right to the end, each table still shows what its rows are of.
void StatWindowTest::namingColumnsStayInPlace()
{
    QFETCH(QString, grid);
    QFETCH(QStringList, held);
    run(QString(), QString());
    // The tables lay their new columns out as the events flow.
    QCoreApplication::processEvents();
    auto *table = w->findChild<QTableView *>(grid);
    QVERIFY(table);
    store::FrozenColumns *frozen = store::FrozenColumns::of(table);
    QVERIFY(frozen);
    QScrollBar *sideways = table->horizontalScrollBar();
    QVERIFY2(sideways->maximum() > 0, "the table must be wider than its place");
    sideways->setValue(sideways->maximum());

    QVERIFY(frozen->isVisible());
    int width = 0;
    QStringList titles;
    for (int c = 0; c < table->model()->columnCount(); ++c) {
        if (!frozen->isColumnHidden(c)) {
            titles << frozen->model()->headerData(c, Qt::Horizontal).toString();
            width += table->columnWidth(c);
        }
    }
    QCOMPARE(titles, held);
    const QRect rows = table->viewport()->geometry();
    QCOMPARE(frozen->geometry(), QRect(rows.left(), rows.top() - table->horizontalHeader()->height(), width,
                                       rows.height() + table->horizontalHeader()->height()));
    // In the table, other columns have scrolled under them; the last one is
    // in sight beside them.
    QVERIFY(table->columnAt(frozen->coveredWidth() - 1) >= held.size());
    QCOMPARE(table->columnAt(rows.width() - 1), table->model()->columnCount() - 1);
    // They show the rows the table shows.
    QCOMPARE(frozen->indexAt(QPoint(2, 2)).data().toString(), table->model()->index(0, 0).data().toString());
    QVERIFY(!frozen->indexAt(QPoint(2, 2)).data().toString().isEmpty());
}

// The context menu over the held columns is the table's: the file holds
// every column, in the table's order.
void StatWindowTest::exportFromTheHeldColumns()
{
    run(QString(), QString());
    QCoreApplication::processEvents();
    QTableView *table = w->Grid_Rank;
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    store::FrozenColumns *frozen = store::FrozenColumns::of(table);
    QVERIFY(frozen);

    const QString file = m_dir->path() + QStringLiteral("ranks");
    ui::setFileScript([&](const ui::FileChoice &) { return file; });
    auto unscript = qScopeGuard([] { ui::setFileScript(nullptr); });
    fixture::Boxes boxes;
    const QPoint at(5, 5);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, frozen->viewport()->mapToGlobal(at));
    QApplication::sendEvent(frozen->viewport(), &menuEvent);
    QMenu *menu = table->findChildren<QMenu *>().value(0);
    QVERIFY(menu);
    QAction *csv = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text() == QStringLiteral("导出为 CSV..."))
            csv = a;
    }
    QVERIFY(csv);
    csv->trigger();
    menu->close();
    delete menu;
    QAbstractTableModel *ranks = w->ranksModel();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("已导出 %1 条记录到 %2.csv")
                                            .arg(ranks->rowCount())
                                            .arg(QDir::toNativeSeparators(file))});
    auto rows = exchange::openRows(file + QStringLiteral(".csv"));
    exchange::Row line;
    QVERIFY(rows->next(line));
    QStringList header, titles;
    for (const exchange::Cell &c : line.cells)
        header << c.toString();
    for (int c = 0; c < ranks->columnCount(); ++c)
        titles << ranks->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(header, titles);
    QVERIFY(rows->next(line));
    QVERIFY(line.cells.size() >= 2);
    QCOMPARE(line.cells[0].toString(), row(ranks, 0).value(0));
    QCOMPARE(line.cells[1].toString(), row(ranks, 0).value(1));
}

// A chart per course, titled with its full mark; the one of the selected
// row marked, and a chart clicked selects its row.
void StatWindowTest::aChartPerCourse()
{
    stats::Marks marks;
    marks.fullMarks.insert(classOfTen::Chinese, 150);
    QVERIFY(stats::saveMarks(marks));
    run(QString(), QString());
    BandStrip *strip = w->Strip_Bands;
    QCOMPARE(strip->charts().size(), size_t(2));
    QStringList titles;
    for (const BandChart *c : strip->charts())
        titles << c->title();
    QCOMPARE(titles, (QStringList{QStringLiteral("数学 (满分 100)"), QStringLiteral("语文 (满分 150)")}));
    // Out of 150 the ten scores of 语文 (30 to 90) lie in the two lowest
    // bands: below 90, and 90 to 104.
    QCOMPARE(strip->charts().at(1)->bands(), (std::array<int, stats::BandCount>{9, 1, 0, 0, 0}));
    QCOMPARE(strip->charts().at(0)->bands(), (std::array<int, stats::BandCount>{2, 2, 1, 2, 3}));
    QCOMPARE(strip->marked(), 0);

    // At the design size the strip scrolls; the marked chart comes into sight.
    QVERIFY(strip->horizontalScrollBar()->maximum() > 0);
    for (const BandChart *c : strip->charts())
        QVERIFY(c->width() >= BandStrip::ChartWidth);
    w->Grid_Stat->setFocus();
    QTest::keyClick(w->Grid_Stat, Qt::Key_Down);
    QCOMPARE(strip->marked(), 1);
    QVERIFY(strip->charts().at(1)->isMarked());
    QVERIFY(!strip->charts().at(0)->isMarked());

    auto inSight = [strip](const BandChart *c) {
        return strip->viewport()->rect().contains(QRect(c->mapTo(strip->viewport(), QPoint(0, 0)), c->size()));
    };
    QVERIFY(inSight(strip->charts().at(1)));

    QTest::mouseClick(strip->charts().at(0), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(w->Grid_Stat->currentIndex().row(), 0);
    QCOMPARE(strip->marked(), 0);
    QVERIFY(inSight(strip->charts().at(0)));

    // Enlarged, both charts are in sight side by side.
    w->resize(1400, 900);
    QCOMPARE(strip->horizontalScrollBar()->maximum(), 0);
    for (const BandChart *c : strip->charts()) {
        QVERIFY(inSight(c));
        QCOMPARE(c->height(), strip->viewport()->height());
    }
    // Made small again, the marked chart stays in sight.
    QTest::keyClick(w->Grid_Stat, Qt::Key_Down);
    w->resize(1000, 600);
    QCOMPARE(strip->marked(), 1);
    QVERIFY(inSight(strip->charts().at(1)));
}

// "打印图表" previews every course's chart; saved as PDF from the preview,
// the paper names the class counted, the courses and their full marks.
void StatWindowTest::chartsPrinted()
{
    stats::Marks marks;
    marks.fullMarks.insert(classOfTen::Chinese, 150);
    QVERIFY(stats::saveMarks(marks));
    w->show();
    {
        // Nothing counted yet: nothing to print.
        fixture::Boxes boxes;
        fixture::click(w->Button_Charts);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("请先统计!")});
    }
    run(classOfTen::Class, QString());
    // Another class picked but not counted: the charts are still 一班's.
    w->ComboBox_Class->setCurrentText(QStringLiteral("全部班级"));
    const QDate day(2024, 1, 19);
    w->bandCharts().Report1.setToday(day);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("charts.pdf"));
    fixture::Dialogs dialogs([&](QDialog *d) {
        auto *file = qobject_cast<QFileDialog *>(d);
        if (!file)
            return int(QDialog::Rejected);
        file->selectFile(path);
        return int(QDialog::Accepted);
    });
    int pages = 0;
    fixture::Modal modal([&](QWidget *shown) {
        auto *preview = qobject_cast<report::ReportPreview *>(shown);
        QVERIFY(preview);
        pages = preview->pageCount();
        QCOMPARE(preview->windowTitle(), QStringLiteral("成绩分数段分布图"));
        QToolButton *save = nullptr;
        for (QToolButton *b : preview->findChildren<QToolButton *>()) {
            if (b->defaultAction() && b->defaultAction()->text() == QStringLiteral("保存为 PDF..."))
                save = b;
        }
        QVERIFY(save);
        QTest::mouseClick(save, Qt::LeftButton);
    });
    fixture::click(w->Button_Charts);
    QCOMPARE(modal.shown.size(), 1);
    QCOMPARE(pages, 1);
    QCOMPARE(dialogs.titles, QStringList{QStringLiteral("保存为 PDF")});
    QVERIFY(QFile::exists(path));

    const std::optional<QString> text = fixtures::runTool(QStringLiteral("pdftotext"),
                                                          {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!text)
        QSKIP("pdftotext (poppler-utils) is not installed");
    QString paper = *text;
    paper.remove(QRegularExpression(QStringLiteral("\\s")));
    const QStringList expected{
        QStringLiteral("成绩分数段分布图"),
        QStringLiteral("班级:一班"),
        QStringLiteral("课程:全部课程"),
        QStringLiteral("日期:") + dates::text(day),
        QStringLiteral("数学(满分100)"),
        QStringLiteral("人数9缺考1平均分78.44"),
        QStringLiteral("语文(满分150)"),
        QStringLiteral("人数10缺考0"),
        // The bands of each: out of 100 and out of 150.
        QStringLiteral("<6060–6970–7980–8990–100"),
        QStringLiteral("<9090–104105–119120–134135–150"),
    };
    for (const QString &e : expected)
        QVERIFY2(paper.contains(e), qPrintable(e + QStringLiteral(" in ") + paper));
}

QM_APP_TEST_MAIN(StatWindowTest)
#include "test_stat_window.moc"
