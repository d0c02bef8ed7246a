// The naming columns of a table held in place: they stay over the table's
// left edge while the other columns scroll under them, and the table is
// still worked as one with the mouse, the keyboard and its context menu.
#include "dbwidgets/FrozenColumns.h"
#include "skin/SkinItemHeightDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QtTest>

using store::FrozenColumns;

namespace {

constexpr int Rows = 40, Columns = 14, Width = 60;

// Names in the first two columns, figures in the others; titles with odd
// characters, as course names have.
void fill(QStandardItemModel &m, int rows, int columns)
{
    m.clear();
    m.setRowCount(rows);
    m.setColumnCount(columns);
    QStringList titles{QStringLiteral("学号"), QStringLiteral("姓名")};
    for (int c = 2; c < columns; ++c)
        titles << QStringLiteral("C++ & 数据结构(%1)").arg(c);
    m.setHorizontalHeaderLabels(titles);
    for (int r = 0; r < rows; ++r) {
        m.setItem(r, 0, new QStandardItem(QStringLiteral("S%1").arg(r + 1, 3, 10, QChar(u'0'))));
        m.setItem(r, 1, new QStandardItem(QStringLiteral("学生%1").arg(r + 1)));
        for (int c = 2; c < columns; ++c)
            m.setItem(r, c, new QStandardItem(QString::number(r * c)));
    }
}

// The titles of the columns a view shows, left to right.
QStringList shownTitles(const QTableView &v)
{
    QStringList out;
    const QHeaderView *h = v.horizontalHeader();
    for (int i = 0; i < h->count(); ++i) {
        const int c = h->logicalIndex(i);
        if (!v.isColumnHidden(c))
            out << v.model()->headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

} // namespace

class TestFrozenColumns : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void heldWhileTheOthersScroll_data();
    void heldWhileTheOthersScroll();
    void keysKeepTheCurrentCellInSight_data();
    void keysKeepTheCurrentCellInSight();
    void clickOnAHeldColumnSelectsTheRow();
    void upAndDownTogether();
    void widthsAndColumnsFollowEitherSide();
    void contextMenuIsTheTables();

private:
    // A table of the program's look with count columns held, shown in an
    // active window; false when the window could not be shown.
    bool make(int count);

    std::unique_ptr<QWidget> m_window;
    QStandardItemModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    FrozenColumns *m_held = nullptr;
};

void TestFrozenColumns::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 260);
    m_model = new QStandardItemModel(m_window.get());
    fill(*m_model, Rows, Columns);
}

void TestFrozenColumns::cleanup() { m_window.reset(); }

bool TestFrozenColumns::make(int count)
{
    m_table = new QTableView(m_window.get());
    m_table->setModel(m_model);
    applyGridLook(m_table, 18);
    m_table->horizontalHeader()->setDefaultSectionSize(Width);
    m_table->setGeometry(10, 10, 400, 240);
    m_held = new FrozenColumns(m_table, count);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return false;
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        return false;
    m_table->setFocus();
    return true;
}

void TestFrozenColumns::heldWhileTheOthersScroll_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("the number") << 1 << QStringList{QStringLiteral("学号")};
    QTest::newRow("number and name") << 2 << QStringList{QStringLiteral("学号"), QStringLiteral("姓名")};
}

void TestFrozenColumns::heldWhileTheOthersScroll()
{
    QFETCH(int, count);
    QFETCH(QStringList, titles);
    QVERIFY(make(count));
    QCOMPARE(FrozenColumns::of(m_table), m_held);
    QScrollBar *sideways = m_table->horizontalScrollBar();
    QVERIFY(sideways->maximum() > 0);

    for (const int value : {0, sideways->maximum() / 2, sideways->maximum()}) {
        sideways->setValue(value);
        const QString at = QStringLiteral("scrolled to %1").arg(value);
        QVERIFY2(m_held->isVisible(), qPrintable(at));
        // Over the table's title row and rows, from the rows' left edge, as
        // wide as the held columns.
        const QRect rows = m_table->viewport()->geometry();
        QCOMPARE(m_held->geometry(),
                 QRect(rows.left(), rows.top() - m_table->horizontalHeader()->height(), count * Width,
                       rows.height() + m_table->horizontalHeader()->height()));
        QCOMPARE(shownTitles(*m_held), titles);
        // Each held cell exactly over the table's own, title row included.
        const QModelIndex cell = m_model->index(3, count - 1);
        QCOMPARE(m_held->viewport()->mapToGlobal(m_held->visualRect(cell).topLeft()),
                 m_table->viewport()->mapToGlobal(m_table->visualRect(cell).topLeft() + QPoint(value, 0)));
        QCOMPARE(m_held->horizontalHeader()->height(), m_table->horizontalHeader()->height());
        QVERIFY(m_held->horizontalHeader()->isVisible());
        // What it covers: the held columns on top, whatever has scrolled
        // under them in the table.
        QCOMPARE(m_held->columnAt(count * Width - 1), count - 1);
        QCOMPARE(m_table->columnAt(count * Width - 1), (value + count * Width - 1) / Width);
    }
    // Scrolled right to the end the last column is in sight beside them.
    QCOMPARE(m_table->columnAt(m_table->viewport()->width() - 1), Columns - 1);
    QVERIFY(m_table->columnAt(0) >= count);
}

void TestFrozenColumns::keysKeepTheCurrentCellInSight_data()
{
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("column");      // the current column after the key
    QTest::addColumn<bool>("scrollsSideways");

    // Scrolled by a column: column 2 lies under the held ones, 3 to 7 are
    // in sight beside them, 8 on is to the right.
    QTest::newRow("right out of the held columns") << 1 << int(Qt::Key_Right) << 2 << true;
    QTest::newRow("left into the held columns") << 3 << int(Qt::Key_Left) << 2 << true;
    QTest::newRow("left within them") << 1 << int(Qt::Key_Left) << 0 << false;
    QTest::newRow("right within the others") << 4 << int(Qt::Key_Right) << 5 << false;
    QTest::newRow("right past the edge") << 7 << int(Qt::Key_Right) << 8 << true;
    QTest::newRow("to the last column") << 3 << int(Qt::Key_End) << Columns - 1 << true;
    QTest::newRow("to the first column") << 5 << int(Qt::Key_Home) << 0 << false;
    QTest::newRow("down in a held column") << 0 << int(Qt::Key_Down) << 0 << false;
}

// Whatever the current cell, it is in sight: a held one as it is, one of the
// others scrolled clear of the held columns.
void TestFrozenColumns::keysKeepTheCurrentCellInSight()
{
    QFETCH(int, startColumn);
    QFETCH(int, key);
    QFETCH(int, column);
    QFETCH(bool, scrollsSideways);
    QVERIFY(make(2));
    QScrollBar *sideways = m_table->horizontalScrollBar();
    m_table->setCurrentIndex(m_model->index(5, startColumn));
    sideways->setValue(Width);
    QCOMPARE(m_table->columnAt(m_held->coveredWidth()), 3);
    QVERIFY(m_table->columnAt(m_table->viewport()->width() - 1) < 8);
    const int before = sideways->value();

    QTest::keyClick(m_table, Qt::Key(key));
    const QModelIndex current = m_table->currentIndex();
    QCOMPARE(current.column(), column);
    QCOMPARE(sideways->value() != before, scrollsSideways);
    QCOMPARE(QApplication::focusWidget(), m_table);
    const QRect cell = m_table->visualRect(current);
    QVERIFY(cell.top() >= 0 && cell.bottom() < m_table->viewport()->height());
    if (column >= 2) {
        QVERIFY2(cell.left() >= m_held->coveredWidth(), qPrintable(QString::number(cell.left())));
        QVERIFY(cell.right() < m_table->viewport()->width());
    }
}

void TestFrozenColumns::clickOnAHeldColumnSelectsTheRow()
{
    QVERIFY(make(2));
    QScrollBar *sideways = m_table->horizontalScrollBar();
    sideways->setValue(sideways->maximum());
    m_table->verticalScrollBar()->setValue(10);
    QWidget *other = new QLineEdit(m_window.get());
    other->show();
    other->setFocus();

    // The name of a row well inside the rows in sight.
    const int row = m_table->rowAt(40);
    const int top = m_table->verticalScrollBar()->value();
    const QModelIndex name = m_model->index(row, 1);
    const QRect cell = m_held->visualRect(name);
    QVERIFY(cell.isValid() && m_held->viewport()->rect().contains(cell.center()));
    QTest::mouseClick(m_held->viewport(), Qt::LeftButton, {}, cell.center());

    // The table's row, the table's current cell and keyboard; nothing moved.
    QCOMPARE(m_table->currentIndex(), name);
    QCOMPARE(m_table->selectionModel()->selectedRows(), QModelIndexList{m_model->index(row, 0)});
    QCOMPARE(QApplication::focusWidget(), m_table);
    QCOMPARE(sideways->value(), sideways->maximum());
    QCOMPARE(m_table->verticalScrollBar()->value(), top);
    // The keyboard goes on from there.
    QTest::keyClick(m_table, Qt::Key_Down);
    QCOMPARE(m_table->currentIndex(), m_model->index(row + 1, 1));
}

void TestFrozenColumns::upAndDownTogether()
{
    QVERIFY(make(2));
    auto sameRowsAtTop = [&] {
        return m_held->rowAt(0) == m_table->rowAt(0) && m_held->rowAt(0) > 0;
    };
    const int middle = m_table->verticalScrollBar()->maximum() / 2;
    QVERIFY(middle > 1);
    m_table->verticalScrollBar()->setValue(middle);
    QCOMPARE(m_held->verticalScrollBar()->value(), middle);
    QVERIFY(sameRowsAtTop());
    // The wheel over the held columns scrolls the table.
    QWheelEvent wheel(QPointF(20, 40), m_held->viewport()->mapToGlobal(QPointF(20, 40)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_held->viewport(), &wheel);
    QVERIFY(m_table->verticalScrollBar()->value() > middle);
    QVERIFY(sameRowsAtTop());
    // A shorter table (its scroll bar range worked out anew) still agrees.
    m_table->resize(400, 120);
    m_table->verticalScrollBar()->setValue(m_table->verticalScrollBar()->maximum());
    QCOMPARE(m_held->height(), m_table->viewport()->height() + m_table->horizontalHeader()->height());
    QVERIFY(sameRowsAtTop());
}

void TestFrozenColumns::widthsAndColumnsFollowEitherSide()
{
    QVERIFY(make(2));
    m_table->setColumnWidth(0, 95);
    QCOMPARE(m_held->columnWidth(0), 95);
    QCOMPARE(m_held->width(), 95 + Width);
    // Dragged on the held columns' own title row.
    m_held->horizontalHeader()->resizeSection(1, 41);
    QCOMPARE(m_table->columnWidth(1), 41);
    QCOMPARE(m_held->width(), 95 + 41);
    // All the table's columns sized to their contents at once.
    m_table->resizeColumnsToContents();
    QVERIFY(m_table->columnWidth(0) != 95 && m_table->columnWidth(1) != 41);
    QCOMPARE(m_held->columnWidth(0), m_table->columnWidth(0));
    QCOMPARE(m_held->columnWidth(1), m_table->columnWidth(1));
    QCOMPARE(m_held->width(), m_table->columnWidth(0) + m_table->columnWidth(1));

    // Other figures: more columns, held as before, the rest left to scroll.
    fill(*m_model, 5, Columns + 4);
    QCOMPARE(shownTitles(*m_held), (QStringList{QStringLiteral("学号"), QStringLiteral("姓名")}));
    QCOMPARE(m_held->width(), m_held->coveredWidth());
    // A column the table hides is not held either, until shown again.
    m_table->setColumnHidden(0, true);
    QCOMPARE(shownTitles(*m_held), QStringList{QStringLiteral("姓名")});
    QCOMPARE(m_held->width(), m_table->columnWidth(1));
    m_table->setColumnHidden(0, false);
    QCOMPARE(shownTitles(*m_held), (QStringList{QStringLiteral("学号"), QStringLiteral("姓名")}));
    QCOMPARE(m_held->width(), 2 * Width);
    // No columns at all: nothing to cover.
    m_model->clear();
    QVERIFY(!m_held->isVisible());
}

void TestFrozenColumns::contextMenuIsTheTables()
{
    QVERIFY(make(2));
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    QList<QPoint> asked;
    connect(m_table, &QWidget::customContextMenuRequested, this, [&](const QPoint &at) { asked << at; });
    const QPoint at(30, 25);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, m_held->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m_held->viewport(), &menu);
    // Asked of the table, at the same place on its rows.
    QCOMPARE(asked, QList<QPoint>{m_table->viewport()->mapFromGlobal(m_held->viewport()->mapToGlobal(at))});
    QCOMPARE(asked.value(0), at);
}

QTEST_MAIN(TestFrozenColumns)
#include "test_frozen_columns.moc"
