/*
 * Implements one table's reads and writes through its engine. The constructor reads the table's
 * shape and prepares the fetch, insert, max-rowid and delete statements; update statements are
 * prepared later, one per set of dirty columns. Reads go through fetch, which may serve a record
 * that keepAhead kept, but only while the generation still matches and no transaction runs. Writes
 * take the engine's lock, check the read stamp in verify, call beforeWrite to drop the read-ahead
 * and warn snapshots, and log the change when the engine keeps a log. changedBy and invalidateAll
 * bump m_generation, tell the views, and queue one catchUp through the event loop.
 */
#include "db/StoredTable.h"
#include "db/Engine.h"

#include "db/Codepage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <algorithm>

namespace store {

using sql::quoteId;


// m_alive is shared with queued notifications; their weak copies expire once this object is gone.
// readSchema runs here, so a failure to describe the table escapes from the constructor.
StoredTable::StoredTable(std::shared_ptr<Engine> engine, const QString &path, const QString &schema)
    : m_engine(std::move(engine)), m_location(path), m_schema(schema), m_alive(std::make_shared<bool>(true))
{
    readSchema();
}

StoredTable::~StoredTable() { *m_alive = false; }

void StoredTable::readSchema()
{
    TableShape shape = m_engine->describe(m_schema, m_location);
    m_table = shape.table;
    m_columns = std::move(shape.columns);
    m_indexes = std::move(shape.indexes);
    m_pk = shape.pk;

    // Parameters follow column order and rowid takes the next one: for columns A,B the insert
    // reads INSERT INTO s."t"("A","B",rowid) VALUES(?1,?2,?3).
    QStringList cols, params;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        cols << quoteId(m_columns[i].name);
        params << QStringLiteral("?%1").arg(i + 1);
    }
    m_recordColumns = cols.join(u',');
    m_fetch = prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?1").arg(cols.join(u','), qualifiedTable()));
    m_insert = prepare(QStringLiteral("INSERT INTO %1(%2,rowid) VALUES(%3,?%4)")
                           .arg(qualifiedTable(), cols.join(u','), params.join(u','))
                           .arg(m_columns.size() + 1));
    // coalesce yields 0 for an empty table, so with a high-water mark of 0 the first record gets
    // row id 1.
    m_maxRowid = prepare(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(qualifiedTable()));
    m_delete = prepare(QStringLiteral("DELETE FROM %1 WHERE rowid=?1").arg(qualifiedTable()));
}

QVariant StoredTable::toStore(size_t column, const QVariant &value) const
{
    // Only columns marked password are sent in the engine's stored form; an index past the last
    // column passes the value through unchanged.
    return column < m_columns.size() && m_columns[column].password ? m_engine->passwordToStore(value) : value;
}

Statement StoredTable::prepare(const QString &sqlText) { return m_engine->prepare(sqlText, m_location); }

int StoredTable::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name == name)
            return int(i);
    }
    return -1;
}

const IndexInfo *StoredTable::findIndex(const QString &name) const
{
    for (const IndexInfo &i : m_indexes) {
        if (i.name.compare(name, Qt::CaseInsensitive) == 0)
            return &i;
    }
    return nullptr;
}

QString StoredTable::qualifiedTable() const { return m_schema + u'.' + quoteId(m_table); }

QVariant StoredTable::fromStorage(int column, const QVariant &v) const
{
    // A SQL NULL and an empty variant both come back as an invalid QVariant, whatever the column's
    // type.
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (m_columns[size_t(column)].type) {
    case FieldType::Integer:
        return QVariant(qint32(v.toLongLong()));
    case FieldType::DateTime: {
        const QString s = v.toString();
        // A text that is not a full ISO date-time is tried as an ISO date at 00:00; text that fits
        // neither becomes no value.
        QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s, Qt::ISODate), QTime(0, 0));
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::Bytes:
        // A Bytes column read back as text is turned into bytes through cp936::encode.
        return v.typeId() == QMetaType::QByteArray ? v : QVariant(cp936::encode(v.toString()));
    case FieldType::Text:
        return v.typeId() == QMetaType::QString ? v : QVariant(v.toString());
    default:
        return v;
    }
}

// Inside a transaction fetch must read afresh under the write lock, so read-ahead is offered only
// outside one.
bool StoredTable::readsAhead() const { return m_engine->readsAhead() && !m_engine->inTransaction(); }

void StoredTable::keepAhead(qint64 rowid, const Statement &st, int first)
{
    // The kept records are dropped whole once the table's generation has moved on, or once
    // AheadCapacity (4096) of them are held; they are never trimmed one by one.
    if (m_aheadGeneration != m_generation || m_ahead.size() >= AheadCapacity) {
        m_ahead.clear();
        m_aheadGeneration = m_generation;
    }
    // Kept as stored: most of a chunk is never shown, and converting (dates
    // above all) costs more than reading.
    Ahead &a = m_ahead[rowid];
    a.stored.clear();
    a.stored.reserve(m_columns.size());
    for (int i = 0; i < int(m_columns.size()); ++i)
        a.stored.push_back(st.column(first + i));
    a.stamp = st.rowStamp(first, int(m_columns.size()));
}

std::vector<QVariant> StoredTable::fetch(qint64 rowid, quint64 *stamp)
{
    // Inside an action a record is read afresh, under the write lock, so that
    // what the action changes is what is stored.
    if (!m_ahead.empty()) {
        // A stale cache is cleared here. Inside a transaction the cache is only bypassed, so it
        // can serve again after the commit if the generation has not changed.
        if (m_aheadGeneration != m_generation) {
            m_ahead.clear();
        } else if (!m_engine->inTransaction()) {
            const auto it = m_ahead.find(rowid);
            if (it != m_ahead.end()) {
                if (stamp)
                    *stamp = it->second.stamp;
                std::vector<QVariant> values;
                values.reserve(m_columns.size());
                for (int i = 0; i < int(m_columns.size()); ++i)
                    values.push_back(fromStorage(i, it->second.stored[size_t(i)]));
                return values;
            }
        }
    }
    // m_fetch is shared by fetch, fetchStored and verify, so each reset first, before binding, and
    // again once done.
    m_fetch.reset();
    m_fetch.bindInt64(1, rowid);
    std::vector<QVariant> values;
    // When no row matches, the result is empty and *stamp is left as it was.
    if (m_fetch.step()) {
        values.reserve(m_columns.size());
        for (int i = 0; i < int(m_columns.size()); ++i)
            values.push_back(fromStorage(i, m_fetch.column(i)));
        if (stamp)
            *stamp = m_fetch.rowStamp(0, int(m_columns.size()));
    }
    m_fetch.reset();
    return values;
}

std::vector<QVariant> StoredTable::fetchStored(qint64 rowid)
{
    // The values stay unconverted and the read-ahead is never consulted, so the log gets exactly
    // what the file holds.
    m_fetch.reset();
    m_fetch.bindInt64(1, rowid);
    std::vector<QVariant> values;
    if (m_fetch.step()) {
        for (int i = 0; i < int(m_columns.size()); ++i)
            values.push_back(m_fetch.column(i));
    }
    m_fetch.reset();
    return values;
}

void StoredTable::verify(qint64 rowid, quint64 stamp, std::vector<QVariant> *stored)
{
    m_fetch.reset();
    m_fetch.bindInt64(1, rowid);
    const bool found = m_fetch.step();
    const quint64 now = found ? m_fetch.rowStamp(0, int(m_columns.size())) : 0;
    if (found && stored) {
        for (int i = 0; i < int(m_columns.size()); ++i)
            stored->push_back(m_fetch.column(i));
    }
    m_fetch.reset();
    // A missing record or a different fingerprint makes every view re-read and the count be
    // recounted before the Conflict is thrown.
    if (!found || now != stamp) {
        invalidateAll();
        throw Conflict(QStringLiteral("该记录已被其他用户修改或删除,修改没有保存!"));
    }
}

qint64 StoredTable::insert(const std::vector<QVariant> &values)
{
    // composed is true: the new record's values were built from what the views showed, so a change
    // stored meanwhile refuses the insert.
    m_engine->lockTable(*this, true);
    beforeWrite(0);
    // The file's header keeps the highest row id ever given out: after the
    // last records are deleted, their ids still are not handed out again.
    m_maxRowid.reset();
    m_maxRowid.step();
    // With ids 1..5 stored and 4 and 5 deleted, max(rowid) is 3 but the high-water mark is 5, so
    // the new record gets 6.
    const qint64 rowid = std::max(m_maxRowid.columnInt64(0), m_engine->highWater(*this)) + 1;
    m_maxRowid.reset();
    m_insert.reset();
    for (size_t i = 0; i < values.size(); ++i)
        m_insert.bind(int(i + 1), toStore(i, values[i]));
    m_insert.bindInt64(int(values.size() + 1), rowid);
    m_insert.step();
    m_insert.reset();
    // The cached count is adjusted only after it has been counted once; -1 still means count on
    // the next rowCount.
    if (m_rowCount >= 0)
        ++m_rowCount;
    m_engine->raiseHighWater(*this, rowid);
    if (m_engine->logsChanges()) {
        Change c = change(Change::Kind::Insert, rowid);
        c.after = fetchStored(rowid); // with what the file filled in itself
        m_engine->logChange(std::move(c));
    }
    return rowid;
}

Change StoredTable::change(Change::Kind kind, qint64 rowid) const
{
    Change c;
    c.kind = kind;
    c.table = m_table;
    for (const ColumnInfo &col : m_columns)
        c.columns << col.name;
    c.rowid = rowid;
    return c;
}

bool StoredTable::unchangedSince(quint64 readIn, quint64 readAt) const
{
    // transaction() is 0 outside a transaction, so this is false there; inside one, the read must
    // be from this very transaction and the generation must be the same.
    return readIn != 0 && readIn == m_engine->transaction() && readAt == m_generation;
}

void StoredTable::update(qint64 rowid, const std::vector<QVariant> &values, const std::vector<bool> &dirty, quint64 stamp,
                       bool unchanged)
{
    // Each distinct dirty pattern is prepared once. For columns A,B,C with only B dirty the text
    // is UPDATE … SET "B"=?2 WHERE rowid=?4: the parameter numbers keep column positions, so only
    // dirty ones are bound.
    auto it = m_updates.find(dirty);
    if (it == m_updates.end()) {
        QStringList sets;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (dirty[i])
                sets << QStringLiteral("%1=?%2").arg(quoteId(m_columns[i].name)).arg(i + 1);
        }
        const QString text = QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?%3")
                                 .arg(qualifiedTable(), sets.join(u','))
                                 .arg(m_columns.size() + 1);
        it = m_updates.emplace(dirty, prepare(text)).first;
    }
    Statement &st = it->second;
    // An update hands out no row id and changes no count, so it calls beforeWrite and not
    // lockTable, unlike insert and remove.
    m_engine->beginWrite();
    // The check reads the record anyway: the log's copy of it comes with it.
    const bool logged = m_engine->logsChanges();
    Change c = change(Change::Kind::Update, rowid);
    if (!unchanged)
        verify(rowid, stamp, logged ? &c.before : nullptr);
    else if (logged)
        c.before = fetchStored(rowid);
    beforeWrite(rowid);
    st.reset();
    for (size_t i = 0; i < values.size(); ++i) {
        if (dirty[i])
            st.bind(int(i + 1), toStore(i, values[i]));
    }
    st.bindInt64(int(m_columns.size() + 1), rowid);
    st.step();
    st.reset();
    if (logged) {
        // after is built from before with the dirty columns replaced, not read back. When before
        // is empty, the size bound keeps after empty too.
        c.after = c.before;
        for (size_t i = 0; i < values.size() && i < c.after.size(); ++i) {
            if (dirty[i])
                c.after[i] = values[i];
        }
        m_engine->logChange(std::move(c));
    }
}

void StoredTable::remove(qint64 rowid, quint64 stamp, bool unchanged)
{
    // A deletion lowers the count that numbers new records.
    m_engine->lockTable(*this, false);
    const bool logged = m_engine->logsChanges();
    Change c = change(Change::Kind::Delete, rowid);
    if (!unchanged)
        verify(rowid, stamp, logged ? &c.before : nullptr);
    else if (logged)
        c.before = fetchStored(rowid);
    beforeWrite(rowid);
    m_delete.reset();
    m_delete.bindInt64(1, rowid);
    m_delete.step();
    // changes() is 0 when the record was already gone, so the count and the log see only real
    // deletions.
    const qint64 removed = m_delete.changes();
    m_delete.reset();
    if (m_rowCount >= 0)
        m_rowCount -= removed;
    // The last record's id would otherwise be given to the next new record.
    m_engine->raiseHighWater(*this, rowid);
    if (logged && removed > 0)
        m_engine->logChange(std::move(c));
}

void StoredTable::attach(TableObserver *view) { m_views.push_back(view); }

void StoredTable::detach(TableObserver *view) { std::erase(m_views, view); }

void StoredTable::attachSnapshot(TableObserver *snapshot)
{
    // A snapshot is kept once even if attached twice; views are not deduplicated, and detach
    // erases every copy.
    if (std::find(m_snapshots.begin(), m_snapshots.end(), snapshot) == m_snapshots.end())
        m_snapshots.push_back(snapshot);
}

void StoredTable::detachSnapshot(TableObserver *snapshot) { std::erase(m_snapshots, snapshot); }

void StoredTable::beforeWrite(qint64 rowid)
{
    // Any write makes kept records stale. Snapshots get the rowid so they can keep their earlier
    // view: 0 for a new record, -1 for many.
    m_ahead.clear();
    m_engine->writing(*this);
    for (TableObserver *s : m_snapshots)
        s->beforeWrite(rowid);
}

void StoredTable::changedBy(const TableObserver *writer)
{
    // The generation moves even when the writer is the only view, which invalidates the read-ahead
    // and unchangedSince for later checks.
    ++m_generation;
    bool any = false;
    for (TableObserver *v : m_views) {
        if (v != writer) {
            v->tableChanged();
            any = true;
        }
    }
    if (any)
        scheduleNotify();
}

qint64 StoredTable::rowCount()
{
    // Counted lazily, on the first call after construction or after anything set the count back to
    // -1.
    if (m_rowCount < 0) {
        m_rowCount = m_engine->countRecords(*this);
    }
    return m_rowCount;
}

void StoredTable::changedInBulk(qint64 removed)
{
    // A negative count forces a recount; a known count is lowered only when it was already
    // counted.
    if (removed < 0)
        m_rowCount = -1;
    else if (m_rowCount >= 0)
        m_rowCount -= removed;
}

void StoredTable::invalidateAll()
{
    // Another program's commit or a rollback: nothing known holds.
    m_rowCount = -1;
    ++m_generation;
    for (TableObserver *v : m_views)
        v->tableChanged();
    scheduleNotify();
}

// The other datasets re-read once control is back in the event loop (or at
// once, when they are used before that), so a long run of writes through one
// dataset costs nothing in the others.
void StoredTable::scheduleNotify()
{
    // At most one notification is queued at a time. Without an application object nothing is
    // queued and views only get tableChanged.
    if (m_notifyPending || !QCoreApplication::instance())
        return;
    m_notifyPending = true;
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this, alive] {
        if (alive.expired())
            return;
        m_notifyPending = false;
        // catchUp may attach or detach views, so the loop walks a copy and skips any view no
        // longer attached.
        const std::vector<TableObserver *> views = m_views;
        for (TableObserver *v : views) {
            if (std::find(m_views.begin(), m_views.end(), v) != m_views.end())
                v->catchUp();
        }
    }, Qt::QueuedConnection);
}

} // namespace store
