// Every grid and table of every window, exported from its context menu,
// holds what the window shows: the title row and each cell's text, row for
// row, and the box says how many records went out.
#include "core/Globals.h"
#include "dbwidgets/DBGrid.h"
#include "dbwidgets/FrozenColumns.h"
#include "exchange/Read.h"
#include "records/stat/TForm26_Stat.h"
#include "skin/SkinButton.h"
#include "tests/statistics/ClassOfTen.h"
#include "tests/support/Fixture.h"
#include "tests/support/ProgramWindows.h"
#include "ui/Ui.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <QtTest>

// Each row of everyTableAsShown is one table of one window, exported in one of two formats.
class ExportsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTableAsShown_data();
    void everyTableAsShown();

private:
    // cleanupTestCase resets the windows before the data directory, so no window outlives the
    // files it reads.
    std::unique_ptr<fixture::DataDir> m_dir;
    std::unique_ptr<fixture::ProgramWindows> m_program;
    // Kept alive for the run, because EnginePath is set to its path.
    std::unique_ptr<QTemporaryDir> m_engineDir;
};

namespace {

// The tables a window shows records in; the import's preview shows a file
// the clerk has already, and is left out, and so are the views that hold a
// table's naming columns in place (they are part of their table).
QList<QTableView *> tablesOf(QWidget *w)
{
    QList<QTableView *> out;
    for (QTableView *t : w->findChildren<QTableView *>()) {
        // Leaves out the import preview, named Grid_Preview, and the views that hold a table's
        // frozen columns.
        if (t->objectName() != QLatin1String("Grid_Preview") && !qobject_cast<store::FrozenColumns *>(t))
            out << t;
    }
    return out;
}

// Row -1 gives the header texts. Hidden columns are skipped, so the list matches what the clerk
// sees, column for column.
QStringList shownRow(const QTableView *t, int row)
{
    QStringList out;
    const QAbstractItemModel *m = t->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        if (!t->isColumnHidden(c))
            out << (row < 0 ? m->headerData(c, Qt::Horizontal).toString() : m->data(m->index(row, c)).toString());
    }
    return out;
}

QString cellText(const exchange::Cell &c)
{
    if (c.typeId() == QMetaType::QDate || c.typeId() == QMetaType::QDateTime)
        return c.toDate().toString(Qt::ISODate);
    if (c.typeId() == QMetaType::Double && c.toDouble() == double(qint64(c.toDouble())))
        return QString::number(qint64(c.toDouble()));
    return c.toString();
}

} // namespace

void ExportsTest::initTestCase()
{
    m_dir = std::make_unique<fixture::DataDir>();
    classOfTen::fill(*m_dir);
    m_dir->addClass(QStringLiteral("1"), classOfTen::Class);
    m_dir->addClass(QStringLiteral("2"), classOfTen::Other);
    m_dir->addCourse(QStringLiteral("1"), classOfTen::Maths);
    m_dir->addCourse(QStringLiteral("2"), classOfTen::Chinese);
    m_dir->addPlan(1, QStringLiteral("1"), QStringLiteral("64"), 4);
    m_dir->addAccount(QStringLiteral("admin"), QByteArrayLiteral("daimn"), QStringLiteral("1"));
    m_program = std::make_unique<fixture::ProgramWindows>(m_dir->path());
    m_engineDir = std::make_unique<QTemporaryDir>();
    // The trailing slash lets file names be appended directly to EnginePath.
    EnginePath = m_engineDir->path() + u'/';
}

void ExportsTest::cleanupTestCase()
{
    m_program.reset();
    m_dir.reset();
}

void ExportsTest::everyTableAsShown_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("table"); // among the window's tables
    QTest::addColumn<QString>("ending");
    // Holds any box that appears while the windows are listed, so none is left waiting for an
    // answer.
    fixture::Boxes boxes;
    int tables = 0;
    for (const program::Step &s : program::creationOrder()) {
        // Skips steps that name no window and steps whose window pointer is still null.
        if (!s.window || !*s.window)
            continue;
        const QList<QTableView *> shown = tablesOf(*s.window);
        for (int i = 0; i < shown.size(); ++i) {
            // Two rows per table, one for CSV and one for Excel.
            for (const char *ending : {"csv", "xlsx"}) {
                // Names each row "window/index table.ending", which keeps every row name distinct
                // within a window.
                const QString name = QStringLiteral("%1/%2 %3.%4")
                                         .arg((*s.window)->objectName())
                                         .arg(i)
                                         .arg(shown[i]->objectName(), QLatin1String(ending));
                QTest::newRow(qPrintable(name)) << (*s.window)->objectName() << i << QString::fromLatin1(ending);
            }
            ++tables;
        }
    }
    // The record windows' grids and the statistics window's tables at least.
    QVERIFY2(tables >= 12, qPrintable(QString::number(tables)));
}

void ExportsTest::everyTableAsShown()
{
    QFETCH(QString, window);
    QFETCH(int, table);
    QFETCH(QString, ending);
    TForm *w = fixture::ProgramWindows::named(window);
    QVERIFY(w);
    fixture::Boxes showing;
    w->show();
    // The statistics window's tables stay empty until its button computes them.
    if (auto *stat = qobject_cast<TForm26_Stat *>(w))
        fixture::click(stat->Button_Stat);
    QTableView *t = tablesOf(w).value(table);
    QVERIFY(t);
    // A custom context menu policy means the table builds the menu itself when the event arrives.
    QCOMPARE(t->contextMenuPolicy(), Qt::CustomContextMenu);

    // Given without an extension; the box text and openRows below expect the export to add the
    // ending.
    const QString file = m_dir->path() + window + u'-' + QString::number(table);
    // The file choice returns this path instead of asking in a dialog.
    ui::setFileScript([&](const ui::FileChoice &) { return file; });
    auto unscript = qScopeGuard([] { ui::setFileScript(nullptr); });
    fixture::Boxes boxes;
    // The event goes straight to the viewport at (5, 5), with the matching global position.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), t->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(t->viewport(), &menuEvent);
    // The menu is looked up among the table's children, so it is expected to be created as one.
    QMenu *menu = t->findChildren<QMenu *>().value(0);
    QVERIFY(menu);
    QAction *action = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text() == (ending == QLatin1String("xlsx") ? QStringLiteral("导出到 Excel...") : QStringLiteral("导出为 CSV...")))
            action = a;
    }
    QVERIFY(action);
    action->trigger();
    menu->close();
    // Deleted so that the next row's lookup cannot find this menu first.
    delete menu;
    const QAbstractItemModel *m = t->model();
    // One box, naming the model's row count and the file in native separators with its ending.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("已导出 %1 条记录到 %2.%3")
                                            .arg(m->rowCount())
                                            .arg(QDir::toNativeSeparators(file), ending)});

    auto rows = exchange::openRows(file + u'.' + ending);
    exchange::Row row;
    QVERIFY(rows->next(row));
    QStringList header;
    for (const exchange::Cell &c : row.cells)
        header << c.toString();
    QCOMPARE(header, shownRow(t, -1));
    int r = 0;
    int filled = 0;
    while (rows->next(row)) {
        QStringList cells;
        for (const exchange::Cell &c : row.cells)
            cells << cellText(c);
        const QStringList shown = shownRow(t, r);
        // Padding the row with empty cells lets the list be compared with all visible columns.
        while (cells.size() < shown.size())
            cells << QString(); // the file leaves blank cells at the end of a row out
        QCOMPARE(cells, shown);
        // Counts the row's non-empty cells, for the statistics check below.
        filled += int(shown.size() - shown.count(QString()));
        ++r;
    }
    // Every model row reached the file, none more.
    QCOMPARE(r, m->rowCount());
    // The statistics tables are filled: their cells are what is compared.
    if (qobject_cast<TForm26_Stat *>(w))
        QVERIFY(filled > 10);
    w->hide();
}

QM_APP_TEST_MAIN(ExportsTest)
#include "test_app_exports.moc"
