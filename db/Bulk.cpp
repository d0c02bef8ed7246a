// Set-based statements that leave a table file exactly as a record-by-record
// walk would: deleting the records of one number and renumbering 1 ... n;
// and appending many records at once.
#include "db/Engine.h"
#include "db/StoredTable.h"

namespace store {

using sql::quoteId;

namespace {

// The walk compares the field's text: a record without a value reads as an
// empty text. Otherwise an exact (binary) match, narrowed first through a
// case-folding index on the column when there is one.
QString exactMatch(const Engine &engine, const QString &column, const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column);
    return QStringLiteral("%1 = %2 AND %3 = ?1").arg(engine.noCase(column), engine.noCase(QStringLiteral("?1")), column);
}

} // namespace

qint64 StoredTable::deleteExactly(int column, const QString &text, int keyColumn, qint64 *firstKey)
{
    m_engine->lockTable(*this, false);
    beforeWrite(-1);
    const QString where = exactMatch(*m_engine, quoteId(m_columns[size_t(column)].name), text);
    Statement probe = prepare(QStringLiteral("SELECT min(%1), max(rowid) FROM %2 WHERE %3")
                                  .arg(quoteId(m_columns[size_t(keyColumn)].name), qualifiedTable(), where));
    if (!text.isEmpty())
        probe.bind(1, text);
    probe.step();
    const bool any = !probe.column(1).isNull();
    *firstKey = any ? probe.columnInt64(0) : 0;
    const qint64 lastRowid = any ? probe.columnInt64(1) : 0;
    probe.reset();
    if (!any)
        return 0;
    // Each record as it was, for the log (and an undo).
    if (m_engine->logsChanges()) {
        Statement gone = prepare(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY rowid")
                                     .arg(m_recordColumns, qualifiedTable(), where));
        if (!text.isEmpty())
            gone.bind(1, text);
        while (gone.step()) {
            Change c = change(Change::Kind::Delete, gone.columnInt64(0));
            for (size_t i = 0; i < m_columns.size(); ++i)
                c.before.push_back(gone.column(int(i + 1)));
            m_engine->logChange(std::move(c));
        }
    }
    Statement del = prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(qualifiedTable(), where));
    if (!text.isEmpty())
        del.bind(1, text);
    del.step();
    const qint64 removed = del.changes();
    // As with single deletions, the ids of the records gone are not given
    // out again.
    m_engine->raiseHighWater(*this, lastRowid);
    changedInBulk(removed);
    ++m_generation;
    return removed;
}

bool StoredTable::numberedOneToN(int column)
{
    // Where a column may hold values of other types, they must be integers too.
    // Read under the lock that keeps new numbers from being handed out.
    m_engine->lockTable(*this, false);
    const QString name = quoteId(m_columns[size_t(column)].name);
    const QString kinds = m_engine->typedColumns() ? QStringLiteral("'integer', 'integer'")
                                                   : QStringLiteral("typeof(min(%1)), typeof(max(%1))").arg(name);
    Statement st = prepare(QStringLiteral("SELECT min(%1), max(%1), %3 FROM %2").arg(name, qualifiedTable(), kinds));
    if (!st.step())
        return false;
    const qint64 n = rowCount();
    if (n == 0)
        return true;
    // Distinct (the column is the primary key) integers from 1 to n, n of
    // them: exactly 1 ... n.
    return st.column(2).toString() == QLatin1String("integer") && st.column(3).toString() == QLatin1String("integer")
        && st.columnInt64(0) == 1 && st.columnInt64(1) == n;
}

namespace {

qint64 renumberPart = 100000;

} // namespace

void StoredTable::restoreRecord(qint64 rowid, const std::vector<QVariant> &values)
{
    m_engine->lockTable(*this, false);
    beforeWrite(0);
    m_insert.reset();
    for (size_t i = 0; i < values.size(); ++i)
        m_insert.bind(int(i + 1), values[i]);
    m_insert.bindInt64(int(values.size() + 1), rowid);
    m_insert.step();
    m_insert.reset();
    if (m_rowCount >= 0)
        ++m_rowCount;
    Change c = change(Change::Kind::Insert, rowid);
    c.after = values;
    m_engine->logChange(std::move(c));
}

void StoredTable::openHoles(int column, const std::vector<qint64> &holes)
{
    if (holes.empty())
        return;
    m_engine->lockTable(*this, false);
    beforeWrite(-1);
    {
        Change c = change(Change::Kind::Renumber, 0);
        c.column = m_columns[size_t(column)].name;
        c.from = holes.front();
        m_engine->logChange(std::move(c));
    }
    // A record numbered n moves up by the holes at or below n, counted as
    // the numbers are after each earlier hole is opened: hole j (from 0)
    // lies at holes[j] - j among the numbers as they are now. Through the
    // negative numbers first, so that no step meets a number still in use.
    QStringList below;
    for (size_t j = 0; j < holes.size(); ++j)
        below << QStringLiteral("CASE WHEN %2 >= %1 THEN 1 ELSE 0 END").arg(holes[j] - qint64(j));
    const QString key = quoteId(m_columns[size_t(column)].name);
    const QString shift = below.join(QStringLiteral(" + ")).arg(key);
    Statement up = prepare(QStringLiteral("UPDATE %1 SET %2 = -(%2 + %3) WHERE %2 >= ?1").arg(qualifiedTable(), key, shift));
    up.bindInt64(1, holes.front());
    up.step();
    Statement back = prepare(QStringLiteral("UPDATE %1 SET %2 = -%2 WHERE %2 < 0").arg(qualifiedTable(), key));
    back.step();
    changedInBulk(-1);
    ++m_generation;
}

void StoredTable::setRenumberPartForTesting(qint64 records) { renumberPart = records; }

void StoredTable::renumberFrom(int column, qint64 from, bool distinct)
{
    m_engine->lockTable(*this, false);
    beforeWrite(-1);
    if (m_engine->logsChanges()) {
        Change c = change(Change::Kind::Renumber, 0);
        c.column = m_columns[size_t(column)].name;
        c.from = std::max<qint64>(from, 1);
        c.distinct = distinct;
        m_engine->logChange(std::move(c));
    }
    const QString key = quoteId(m_columns[size_t(column)].name);
    const qint64 start = std::max<qint64>(from, 1);
    qint64 total = 0;
    if (distinct) {
        Statement count = prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 >= ?1").arg(qualifiedTable(), key));
        count.bindInt64(1, start);
        total = count.step() ? count.columnInt64(0) : 0;
    }
    if (!distinct || total <= renumberPart) {
        const QString range = from > 1 ? QStringLiteral(" WHERE %1 >= ?1").arg(key) : QString();
        // One statement; the numbers are handed out in key order, each one at
        // most the number it replaces, so no step meets a number still in use.
        Statement st = prepare(QStringLiteral("UPDATE %1 SET %2 = r.n FROM (SELECT rowid AS id, ?2 + row_number() OVER "
                                              "(ORDER BY %2, rowid) AS n FROM %1%3) AS r "
                                              "WHERE %1.rowid = r.id AND %4")
                                   .arg(qualifiedTable(), key, range, m_engine->differ(qualifiedTable() + u'.' + key, QStringLiteral("r.n"))));
        if (from > 1)
            st.bindInt64(1, from);
        st.bindInt64(2, start - 1);
        st.step();
        ++m_generation;
        return;
    }
    // In parts of the next records in key order. A part's new numbers run on
    // from the last part's and are at most the numbers they replace, and
    // every record not yet numbered holds a number above the last one the
    // part replaced: no part meets a number still in use, and the next part
    // is the records above that number.
    Statement last = prepare(QStringLiteral("SELECT max(k) FROM (SELECT %2 AS k FROM %1 WHERE %2 >= ?1 ORDER BY %2 LIMIT ?2) AS p")
                                 .arg(qualifiedTable(), key));
    Statement part = prepare(QStringLiteral("UPDATE %1 SET %2 = r.n FROM (SELECT id, ?2 + row_number() OVER (ORDER BY k) AS n FROM "
                                            "(SELECT rowid AS id, %2 AS k FROM %1 WHERE %2 >= ?1 ORDER BY %2 LIMIT ?3) AS p) AS r "
                                            "WHERE %1.rowid = r.id AND %4")
                                 .arg(qualifiedTable(), key, m_engine->differ(qualifiedTable() + u'.' + key, QStringLiteral("r.n"))));
    qint64 above = start, done = 0;
    while (done < total) {
        last.reset();
        last.bindInt64(1, above);
        last.bindInt64(2, renumberPart);
        if (!last.step() || last.column(0).isNull())
            break;
        const qint64 lastKey = last.columnInt64(0);
        last.reset();
        part.reset();
        part.bindInt64(1, above);
        part.bindInt64(2, start - 1 + done);
        part.bindInt64(3, renumberPart);
        part.step();
        done += std::min(renumberPart, total - done);
        above = lastKey + 1;
        LongWork::tick(done, total);
    }
    ++m_generation;
}

qint64 StoredTable::beginAppend()
{
    m_engine->lockTable(*this, false);
    beforeWrite(-1);
    m_appending.clear();
    m_maxRowid.reset();
    m_maxRowid.step();
    const qint64 first = std::max(m_maxRowid.columnInt64(0), m_engine->highWater(*this)) + 1;
    m_maxRowid.reset();
    return first;
}

Statement StoredTable::appendStatement(size_t rows)
{
    QStringList cols, tuples;
    for (const ColumnInfo &c : m_columns)
        cols << quoteId(c.name);
    const size_t width = m_columns.size() + 1;
    for (size_t r = 0; r < rows; ++r) {
        QStringList params;
        for (size_t i = 0; i < width; ++i)
            params << QStringLiteral("?%1").arg(r * width + i + 1);
        tuples << u'(' + params.join(u',') + u')';
    }
    return prepare(QStringLiteral("INSERT INTO %1(%2,rowid) VALUES %3")
                       .arg(qualifiedTable(), cols.join(u','), tuples.join(u',')));
}

void StoredTable::append(qint64 rowid, const std::vector<QVariant> &values)
{
    m_appending.emplace_back(rowid, values);
    if (m_appending.size() >= AppendBatch)
        flushAppend();
}

void StoredTable::flushAppend()
{
    if (m_appending.empty())
        return;
    m_engine->lockTable(*this, false);
    Statement once;
    if (m_appending.size() == AppendBatch && !m_appendBatch.valid())
        m_appendBatch = appendStatement(AppendBatch);
    if (m_appending.size() != AppendBatch)
        once = appendStatement(m_appending.size());
    Statement &st = m_appending.size() == AppendBatch ? m_appendBatch : once;
    st.reset();
    const size_t width = m_columns.size() + 1;
    for (size_t r = 0; r < m_appending.size(); ++r) {
        const auto &[rowid, values] = m_appending[r];
        for (size_t i = 0; i < values.size(); ++i)
            st.bind(int(r * width + i + 1), values[i]);
        st.bindInt64(int(r * width + width), rowid);
    }
    st.step();
    for (auto &[rowid, values] : m_appending) {
        if (!m_engine->logsChanges())
            break;
        Change c = change(Change::Kind::Insert, rowid);
        c.after = std::move(values);
        m_engine->logChange(std::move(c));
    }
    st.reset();
    if (m_rowCount >= 0)
        m_rowCount += qint64(m_appending.size());
    m_appending.clear();
}

void StoredTable::endAppend(qint64 lastRowid)
{
    flushAppend();
    m_engine->raiseHighWater(*this, lastRowid);
    ++m_generation;
}

} // namespace store
