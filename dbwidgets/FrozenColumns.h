// The first columns of a table held in place while the others scroll
// sideways, as a spreadsheet freezes its naming columns: a second view over
// the same model and the same selection, laid over the table's left edge,
// showing only those columns and scrolled up and down with the table.
//
// Clicks on it select in the table, the keyboard stays with the table (and
// never leaves its current cell hidden under the held columns), its context
// menu is the table's, and widths set on either side are kept on both. The
// table itself still holds every column, so what exports or prints the
// table finds them all, in their order.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QTableView>

#include <vector>

namespace store {

class FrozenColumns : public QTableView {
    Q_OBJECT
public:
    // Holds the first `count` columns of table in place; the table owns it.
    // Set the table's model first; after giving the table another model (or
    // selection model), call follow().
    FrozenColumns(QTableView *table, int count);

    // The held columns of a table, or null.
    static FrozenColumns *of(const QTableView *table);

    QTableView *table() const { return m_table; }
    int count() const { return m_count; }
    void setCount(int count);
    // How much of the table's rows it covers from their left edge, in pixels.
    int coveredWidth() const;

    // Takes up the table's model, selection and looks again.
    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void lookLikeTable();
    void showHeldColumns();
    void place();
    // The table's current cell in sight and not under the held columns.
    void keepInSight(const QModelIndex &current);

    QPointer<QTableView> m_table;
    int m_count;
    bool m_autoScroll;
    bool m_following = false; // taking the table's columns over
    QPointer<QAbstractItemModel> m_model;
    QPointer<QItemSelectionModel> m_selection;
    std::vector<QMetaObject::Connection> m_followed;
};

} // namespace store
