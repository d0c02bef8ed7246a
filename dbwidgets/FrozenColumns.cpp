#include "dbwidgets/FrozenColumns.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace store {

FrozenColumns::FrozenColumns(QTableView *table, int count)
    : QTableView(table), m_table(table), m_count(std::max(0, count)), m_autoScroll(table->hasAutoScroll())
{
    setObjectName(table->objectName() + QStringLiteral("_Frozen"));
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keyboard belongs to the table: a click here focuses it.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(table);
    // The table moves to its current cell itself, mindful of what lies
    // under the held columns; this view follows its vertical scrolling.
    table->setAutoScroll(false);
    setAutoScroll(false);
    // Scrolling by whole columns would leave the first columns that scroll
    // under the held ones; by pixels every column comes into sight.
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Up and down together. Each view works its range out in its own time
    // (rows added, the table made taller): until both agree, the table's
    // place counts, and this view's clamped value goes no further.
    QScrollBar *mine = verticalScrollBar(), *theirs = table->verticalScrollBar();
    connect(theirs, &QScrollBar::valueChanged, mine, &QScrollBar::setValue);
    connect(mine, &QScrollBar::valueChanged, this, [this](int value) {
        QScrollBar *theirs = m_table ? m_table->verticalScrollBar() : nullptr;
        if (theirs && theirs->maximum() == verticalScrollBar()->maximum())
            theirs->setValue(value);
    });
    connect(mine, &QScrollBar::rangeChanged, this, [this] {
        if (m_table)
            verticalScrollBar()->setValue(m_table->verticalScrollBar()->value());
    });

    // The width comes with the signal: a table sizing all its columns at
    // once tells of each before it answers with the new widths. Hiding a
    // column is making it 0 wide first, showing it again widening it.
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column >= m_count || !model() || column >= model()->columnCount(rootIndex()))
            return;
        {
            const QScopedValueRollback<bool> following(m_following, true);
            setColumnHidden(column, width <= 0);
            if (width > 0 && columnWidth(column) != width)
                setColumnWidth(column, width);
        }
        place();
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_table && !m_following && column < m_count && m_table->columnWidth(column) != width)
            m_table->setColumnWidth(column, width);
    });
    connect(table->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int height) { setRowHeight(row, height); });

    // What is done here is done on the table.
    connect(this, &QAbstractItemView::clicked, table, &QAbstractItemView::clicked);
    connect(this, &QAbstractItemView::doubleClicked, table, &QAbstractItemView::doubleClicked);
    connect(this, &QAbstractItemView::activated, table, &QAbstractItemView::activated);
    connect(this, &QAbstractItemView::pressed, table, &QAbstractItemView::pressed);

    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    table->horizontalHeader()->installEventFilter(this);
    follow();
}

FrozenColumns *FrozenColumns::of(const QTableView *table)
{
    return table ? table->findChild<FrozenColumns *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void FrozenColumns::setCount(int count)
{
    m_count = std::max(0, count);
    showHeldColumns();
    place();
}

void FrozenColumns::follow()
{
    if (!m_table)
        return;
    QAbstractItemModel *model = m_table->model();
    QItemSelectionModel *selection = m_table->selectionModel();
    if (model != m_model || selection != m_selection) {
        for (const QMetaObject::Connection &c : m_followed)
            disconnect(c);
        m_followed.clear();
        QItemSelectionModel *own = nullptr;
        if (model != this->model()) {
            setModel(model);
            own = selectionModel();
        }
        if (selection && selection->model() == model)
            setSelectionModel(selection);
        if (own && own != selection)
            own->deleteLater();
        m_model = model;
        m_selection = selection;
        if (model) {
            // After the views' own handling: their headers have their new
            // sections by then.
            auto again = [this] {
                showHeldColumns();
                place();
            };
            m_followed.push_back(connect(model, &QAbstractItemModel::modelReset, this, again));
            m_followed.push_back(connect(model, &QAbstractItemModel::layoutChanged, this, again));
            m_followed.push_back(connect(model, &QAbstractItemModel::columnsInserted, this, again));
            m_followed.push_back(connect(model, &QAbstractItemModel::columnsRemoved, this, again));
        }
        if (selection)
            m_followed.push_back(connect(selection, &QItemSelectionModel::currentChanged, this,
                                         [this](const QModelIndex &current) { keepInSight(current); }));
    }
    lookLikeTable();
    showHeldColumns();
    place();
    raise();
}

void FrozenColumns::lookLikeTable()
{
    const QTableView &t = *m_table;
    setItemDelegate(t.itemDelegate());
    setSelectionBehavior(t.selectionBehavior());
    setSelectionMode(t.selectionMode());
    setEditTriggers(t.editTriggers());
    setWordWrap(t.wordWrap());
    setTextElideMode(t.textElideMode());
    setShowGrid(t.showGrid());
    setGridStyle(t.gridStyle());
    setAlternatingRowColors(t.alternatingRowColors());
    setVerticalScrollMode(t.verticalScrollMode());

    // Rows as high as the table's: by default, and each one the table's
    // user makes higher or lower follows (sectionResized).
    const QHeaderView *rows = t.verticalHeader();
    verticalHeader()->setMinimumSectionSize(rows->minimumSectionSize());
    verticalHeader()->setDefaultSectionSize(rows->defaultSectionSize());
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    const QHeaderView *titles = t.horizontalHeader();
    QHeaderView *own = horizontalHeader();
    // Asked of the table whether shown yet or not.
    own->setVisible(!titles->isHidden());
    own->setFixedHeight(titles->height());
    own->setMinimumSectionSize(titles->minimumSectionSize());
    own->setDefaultSectionSize(titles->defaultSectionSize());
    own->setDefaultAlignment(titles->defaultAlignment());
    own->setHighlightSections(titles->highlightSections());
    own->setStretchLastSection(false);
}

void FrozenColumns::showHeldColumns()
{
    if (!m_table || !model())
        return;
    // Widths go from the table to this view here, never back.
    const QScopedValueRollback<bool> following(m_following, true);
    const int columns = model()->columnCount(m_table->rootIndex());
    for (int c = 0; c < columns; ++c) {
        // A column being hidden is made 0 wide first, and is not held from
        // then on.
        const bool held = c < m_count && !m_table->isColumnHidden(c) && m_table->columnWidth(c) > 0;
        setColumnHidden(c, !held);
        if (held && columnWidth(c) != m_table->columnWidth(c))
            setColumnWidth(c, m_table->columnWidth(c));
    }
}

int FrozenColumns::coveredWidth() const
{
    if (!m_table || !model())
        return 0;
    // The held columns as this view has them: the same as the table's, and
    // already new while the table tells of a change.
    const int columns = std::min(m_count, model()->columnCount(rootIndex()));
    int width = 0;
    for (int c = 0; c < columns; ++c) {
        if (!isColumnHidden(c))
            width += columnWidth(c);
    }
    return width;
}

void FrozenColumns::place()
{
    if (!m_table)
        return;
    // Over the table's title row and rows, from the rows' left edge: the
    // corner button and the row header stay the table's.
    const QRect rows = m_table->viewport()->geometry();
    const QHeaderView *titles = m_table->horizontalHeader();
    const int titleHeight = titles->isHidden() ? 0 : titles->height();
    if (horizontalHeader()->height() != titleHeight && titleHeight > 0)
        horizontalHeader()->setFixedHeight(titleHeight);
    const int width = std::min(coveredWidth(), rows.width());
    setGeometry(rows.left(), rows.top() - titleHeight, width, rows.height() + titleHeight);
    setVisible(width > 0);
    verticalScrollBar()->setValue(m_table->verticalScrollBar()->value());
}

void FrozenColumns::keepInSight(const QModelIndex &current)
{
    if (!m_table || !m_autoScroll || !current.isValid())
        return;
    QScrollBar *sideways = m_table->horizontalScrollBar();
    const int before = sideways->value();
    m_table->scrollTo(current);
    if (current.column() < m_count) {
        // A held column is always in sight: only up and down.
        sideways->setValue(before);
        return;
    }
    const int left = m_table->visualRect(current).left(), covered = coveredWidth();
    if (left < covered)
        sideways->setValue(sideways->value() - (covered - left));
}

bool FrozenColumns::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        if (m_table)
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FrozenColumns::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_table)
        return;
    // The table's menu, at the same place on the screen.
    QWidget *rows = m_table->viewport();
    QContextMenuEvent there(event->reason(), rows->mapFromGlobal(event->globalPos()), event->globalPos(),
                            event->modifiers());
    QCoreApplication::sendEvent(rows, &there);
    event->setAccepted(there.isAccepted());
}

} // namespace store
