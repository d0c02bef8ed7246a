/*
 * Manages a single SQLite connection: the first table file located becomes its main database,
 * later files are attached as f1, f2 and so on, and the change log file is attached as qmlog
 * before the first write. Each tracked file keeps a prepared data_version statement, which
 * beginWrite and syncExternal compare with the last value seen to find files another connection
 * has committed to. Writes run in one BEGIN IMMEDIATE transaction that commit closes after storing
 * the pending log entries. Any failed or undone transaction invalidates every cached record.
 * Damage codes are traced to the first file failing a quick check.
 */
#include "db/sqlite/SqliteEngine.h"

#include "db/EngineTexts.h"
#include "db/Engines.h"
#include "db/StoredTable.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace store {

using sql::quoteId;

namespace {

// Maps a declared column type to a field type, matched after trimming and upper-casing. For
// example "varchar(40)" gives Text with *size 40, and "TEXT" gives Text with size 0. "DATETIME"
// starts with DATE and gives DateTime. Only exact "INT" or "INTEGER" count as Integer, so "BIGINT"
// falls to Other.
FieldType typeOf(const QString &declared, int *size)
{
    const QString t = declared.trimmed().toUpper();
    *size = 0;
    if (t.startsWith(QLatin1String("VARCHAR")) || t.startsWith(QLatin1String("TEXT")) || t.startsWith(QLatin1String("CHAR"))) {
        const int open = t.indexOf(u'(');
        if (open > 0)
            *size = t.mid(open + 1, t.indexOf(u')') - open - 1).trimmed().toInt();
        return FieldType::Text;
    }
    if (t == QLatin1String("INT") || t == QLatin1String("INTEGER"))
        return FieldType::Integer;
    if (t.startsWith(QLatin1String("DATE")))
        return FieldType::DateTime;
    if (t == QLatin1String("BLOB") || t == QLatin1String("BYTES"))
        return FieldType::Bytes;
    return FieldType::Other;
}

// Adapts sql::Stmt to the engine-neutral statement interface and keeps the change count of its
// last completed run.
class SqliteStatement : public StatementImpl {
public:
    SqliteStatement(sqlite3 *db, const QString &text, const QString &label) : m_db(db), m_st(db, text, label) {}
    void reset() override { m_st.reset(); }
    void bind(int i, const QVariant &v) override { m_st.bind(i, v); }
    bool step() override
    {
        // The count is read only once stepping has finished, straight after the statement's own
        // write, so sqlite3_changes64 reports this statement's rows.
        const bool row = m_st.step();
        if (!row)
            m_changes = sqlite3_changes64(m_db);
        return row;
    }
    QVariant column(int i) const override { return m_st.column(i); }
    qint64 columnInt64(int i) const override { return m_st.columnInt64(i); }
    Held held(int i) const override
    {
        // Reports the storage class of the current row's value rather than a declared type. Floats
        // and blobs both come out as Other.
        switch (sqlite3_column_type(m_st.handle(), i)) {
        case SQLITE_NULL: return Held::Null;
        case SQLITE_INTEGER: return Held::Integer;
        case SQLITE_TEXT: return Held::Text;
        default: return Held::Other;
        }
    }
    QByteArrayView columnUtf8(int i) const override
    {
        // sqlite3_column_text gives null for an SQL NULL, which yields an empty view. The view
        // points into SQLite's buffer and lasts only until the next step or reset.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_st.handle(), i));
        return QByteArrayView(text, text ? sqlite3_column_bytes(m_st.handle(), i) : 0);
    }
    quint64 rowStamp(int firstColumn, int count) const override { return m_st.rowStamp(firstColumn, count); }
    qint64 changes() const override { return m_changes; }
    bool hasParam(int i) const override
    {
        // Looks up a numbered parameter by its text, so i = 3 searches for "?3". An index of 0
        // means the statement has no such parameter.
        return sqlite3_bind_parameter_index(m_st.handle(), QByteArray("?" + QByteArray::number(i)).constData()) > 0;
    }

private:
    sqlite3 *m_db;
    sql::Stmt m_st;
    qint64 m_changes = 0;
};

} // namespace

SqliteEngine::SqliteEngine(const QString &dir) : m_dir(dir) {}

SqliteEngine::~SqliteEngine()
{
    // An action still running when the program ends this way did not
    // finish: nothing of it is stored.
    if (m_inTxn && m_db.isOpen() && !sqlite3_get_autocommit(m_db.handle()))
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    // Members are destroyed in reverse order of declaration, and m_db is declared after
    // m_attached, so without this line the connection would close first.
    m_attached.clear(); // their statements go before the connection
}

// Our flag says a transaction is running, yet SQLite is back in autocommit mode: it has rolled
// back on its own.
bool SqliteEngine::transactionGone()
{
    if (!m_inTxn || !sqlite3_get_autocommit(m_db.handle()))
        return false;
    // SQLite undid the transaction by itself (a full disk, an I/O error):
    // the action's earlier writes are gone, and what it would write next
    // must not be stored on its own.
    setInTransaction(false);
    invalidateEverything();
    return true;
}

void SqliteEngine::configure(const QString &schema)
{
    // A rollback journal (not WAL) keeps a commit over several attached files
    // atomic; full synchronisation makes a commit survive a power cut.
    m_db.exec(QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(schema));
    m_db.exec(QStringLiteral("PRAGMA %1.synchronous=FULL").arg(schema));
}

// Returns the canonical path and its schema, opening or attaching the file only the first time.
// For example, "a.db" becomes main, then "b.db" becomes f1 and "c.db" becomes f2.
QString SqliteEngine::locate(const QString &path, QString *schemaOut)
{
    QFileInfo fi(path);
    // A relative path keeps only its file name, which is looked up in the engine's directory.
    QString dir = fi.isAbsolute() ? fi.absolutePath() : m_dir;
    const QString full = resolveFile(dir, fi.fileName());
    QString schema = m_schemas.value(full);
    if (schema.isEmpty()) {
        if (!m_hasMain) {
            // The first file becomes the connection's main database: a commit
            // spanning attached files is atomic only with a real main file.
            m_db.open(full, false);
            sqlite3_busy_timeout(m_db.handle(), engineBusyTimeout());
            schema = QStringLiteral("main");
            try {
                configure(schema);
            } catch (const Error &) {
                m_db.close();
                // The connection is closed and m_hasMain stays false, so the next file located is
                // tried again as main.
                throw Error(QStringLiteral("'%1' 不是有效的数据表文件").arg(QDir::toNativeSeparators(full)));
            }
            m_hasMain = true;
            track(schema, full);
        } else {
            if (m_inTxn)
                commit(); // an attachment cannot happen inside a transaction
            // The counter moves on even when the attach later fails, so schema names are never
            // reused.
            schema = QStringLiteral("f%1").arg(m_nextSchema++);
            sql::Stmt st(m_db.handle(), QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema));
            st.bind(1, full);
            st.step();
            try {
                configure(schema);
            } catch (const Error &) {
                // Nothing is put in m_schemas, so a later locate of the same file attaches it
                // again under a fresh name.
                m_db.exec(QStringLiteral("DETACH DATABASE %1").arg(schema));
                throw Error(QStringLiteral("'%1' 不是有效的数据表文件").arg(QDir::toNativeSeparators(full)));
            }
            track(schema, full);
        }
        m_schemas.insert(full, schema);
    }
    *schemaOut = schema;
    return full;
}

// The order matters. attachLog runs before BEGIN because ATTACH cannot run inside a transaction.
// The data versions are compared only once the write lock is held. If any file changed since it
// was last seen, the transaction is dropped and those files are invalidated. Because changedFiles
// has recorded the new versions, a retry succeeds unless another commit lands again.
void SqliteEngine::beginWrite()
{
    if (transactionGone())
        throw TransactionLost(QStringLiteral("数据库引擎撤销了本次操作的修改,操作没有保存"));
    if (m_inTxn)
        return;
    attachLog();
    // IMMEDIATE takes the write lock of every attached file now, so two
    // programs' actions never interleave their writes.
    const int rc = sqlite3_exec(m_db.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw Error(failureText(sqlite3_extended_errcode(m_db.handle()), m_db.lastError()));
    setInTransaction(true);
    ++m_txnSerial;
    const QStringList changed = changedFiles();
    if (changed.isEmpty())
        return;
    sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    setInTransaction(false);
    for (const QString &path : changed)
        invalidate(path);
    throw Conflict(texts::storedMeanwhile());
}

// If SQLite has already undone the transaction, ROLLBACK is skipped. Either way every cache is
// dropped, since the action's writes are gone.
void SqliteEngine::rollback()
{
    if (!m_inTxn)
        return;
    if (!sqlite3_get_autocommit(m_db.handle()))
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    setInTransaction(false);
    invalidateEverything();
}

// The data_version statement lives as long as the file stays attached. It is stepped once for a
// baseline, then reset so it holds no read lock. path serves as the label in a damaged-file error.
void SqliteEngine::track(const QString &schema, const QString &path)
{
    Attached a;
    a.path = path;
    a.version = sql::Stmt(m_db.handle(), QStringLiteral("PRAGMA %1.data_version").arg(schema), path);
    auto &slot = m_attached[schema] = std::move(a);
    slot.version.step();
    slot.seen = slot.version.columnInt64(0);
    slot.version.reset();
}

// A step that yields no row keeps the old value, so the file counts as unchanged. data_version
// moves only on other connections' commits, never this connection's.
QStringList SqliteEngine::changedFiles()
{
    QStringList changed;
    for (auto &entry : m_attached) {
        Attached &a = entry.second;
        a.version.reset();
        const bool row = a.version.step();
        const qint64 now = row ? a.version.columnInt64(0) : a.seen;
        a.version.reset(); // a statement left open would hold the file's read lock
        if (now != a.seen) {
            a.seen = now;
            changed << a.path;
        }
    }
    return changed;
}

// Does nothing inside a transaction, where beginWrite has already compared the versions under the
// lock. The argument is not used.
void SqliteEngine::syncExternal(bool)
{
    if (m_inTxn || !m_db.isOpen())
        return;
    for (const QString &path : changedFiles())
        invalidate(path);
}

// quick_check(1) returns at most one row. Any answer other than "ok", or an error preparing or
// stepping, marks the file. Files are checked in map order of schema name, and qmlog is never
// checked because it is not tracked.
QString SqliteEngine::damagedFile()
{
    for (auto &entry : m_attached) {
        try {
            sql::Stmt check(m_db.handle(), QStringLiteral("PRAGMA %1.quick_check(1)").arg(entry.first));
            if (!check.step() || check.column(0).toString() != QLatin1String("ok"))
                return entry.second.path;
        } catch (const Error &) {
            return entry.second.path;
        }
    }
    return QString();
}

QString SqliteEngine::failureText(int code, const QString &message)
{
    if (sql::isDamage(code)) {
        const QString damaged = damagedFile();
        if (!damaged.isEmpty())
            return sql::damagedText(damaged);
    }
    return sql::describe(code, message);
}

// Pending log entries are written inside the same transaction, so the log and the records commit
// or fail together.
void SqliteEngine::commit()
{
    if (transactionGone())
        throw TransactionLost(texts::saveFailed(QStringLiteral("数据库引擎撤销了本次操作的修改")));
    if (!m_inTxn)
        return;
    try {
        writePendingLog();
    } catch (const Error &e) {
        if (!sqlite3_get_autocommit(m_db.handle()))
            sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        setInTransaction(false);
        invalidateEverything();
        throw Error(texts::saveFailed(e.text()));
    }
    // A commit hook that returns nonzero turns the COMMIT into a rollback, driving the failure
    // path below. The hook is removed straight after the COMMIT.
    if (takeCommitFailureForTesting()) {
        sqlite3_commit_hook(m_db.handle(), [](void *) { return 1; }, nullptr);
    }
    const int rc = sqlite3_exec(m_db.handle(), "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_commit_hook(m_db.handle(), nullptr, nullptr);
    if (rc == SQLITE_OK) {
        setInTransaction(false);
        return;
    }
    // The code and message are read before ROLLBACK, which would overwrite them.
    const int code = sqlite3_extended_errcode(m_db.handle());
    const QString message = m_db.lastError();
    if (!sqlite3_get_autocommit(m_db.handle()))
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    setInTransaction(false);
    // What the windows show must be what is stored.
    invalidateEverything();
    throw Error(texts::saveFailed(failureText(code, message)));
}

// Accepts only a file holding one user table whose name equals the file's base name, ignoring
// case. For example, "Orders.db" may hold "orders". In table_info, column 1 is the name, 2 the
// declared type, 3 notnull and 5 the key position. Only position 1 sets pk, so any later columns
// of a composite key are ignored.
TableShape SqliteEngine::describe(const QString &m_schema, const QString &m_path)
{
    sqlite3 *db = m_db.handle();
    TableShape shape;
    QStringList tables;
    try {
        sql::Stmt st(db, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'").arg(m_schema));
        while (st.step())
            tables << st.column(0).toString();
    } catch (const Error &) {
        throw Error(QStringLiteral("'%1' 不是有效的数据表文件").arg(QDir::toNativeSeparators(m_path)));
    }
    // One table, named after its file: anything else is not a table of ours.
    if (tables.size() != 1 || tables.first().compare(QFileInfo(m_path).completeBaseName(), Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("'%1' 不是有效的数据表文件").arg(QDir::toNativeSeparators(m_path)));
    shape.table = tables.first();

    sql::Stmt info(db, QStringLiteral("PRAGMA %1.table_info(%2)").arg(m_schema, quoteId(shape.table)));
    while (info.step()) {
        ColumnInfo c;
        c.name = info.column(1).toString();
        c.type = typeOf(info.column(2).toString(), &c.size);
        c.notNull = info.column(3).toInt() != 0;
        if (info.column(5).toInt() == 1)
            shape.pk = int(shape.columns.size());
        shape.columns.push_back(c);
    }
    sql::Stmt idx(db, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='index' AND tbl_name=?1").arg(m_schema));
    idx.bind(1, shape.table);
    QStringList names;
    while (idx.step())
        names << idx.column(0).toString();
    for (const QString &name : names) {
        sql::Stmt xi(db, QStringLiteral("PRAGMA %1.index_xinfo(%2)").arg(m_schema, quoteId(name)));
        while (xi.step()) {
            // In index_xinfo, column 5 flags key columns and column 1 is negative for the rowid or
            // an expression. Only the first named key column is kept, together with whether its
            // collation is NOCASE. If that name matches no column, ii.column keeps its default.
            if (xi.column(5).toInt() != 1 || xi.column(1).toInt() < 0)
                continue; // only the first key column matters here
            IndexInfo ii;
            ii.name = name;
            const QString column = xi.column(2).toString();
            for (size_t i = 0; i < shape.columns.size(); ++i) {
                if (shape.columns[i].name == column)
                    ii.column = int(i);
            }
            ii.noCase = xi.column(4).toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0;
            shape.indexes.push_back(ii);
            break;
        }
    }
    return shape;
}

Statement SqliteEngine::prepare(const QString &sqlText, const QString &label)
{
    return Statement(std::make_unique<SqliteStatement>(m_db.handle(), sqlText, label));
}

void SqliteEngine::exec(const QString &sqlText) { m_db.exec(sqlText); }

qint64 SqliteEngine::highWater(const StoredTable &file)
{
    // The file's header field, which only the program writes.
    sql::Stmt st(m_db.handle(), QStringLiteral("PRAGMA %1.user_version").arg(file.schema()), file.location());
    return st.step() ? st.columnInt64(0) : 0;
}

void SqliteEngine::raiseHighWater(const StoredTable &file, qint64 rowid)
{
    // The stored mark only ever rises: rowid 5 against a stored 7 changes nothing.
    if (rowid > std::numeric_limits<qint32>::max())
        return; // the header field holds 32 bits; max(rowid) still covers such a table
    if (rowid <= highWater(file))
        return;
    sql::Stmt set(m_db.handle(), QStringLiteral("PRAGMA %1.user_version = %2").arg(file.schema()).arg(rowid), file.location());
    set.step();
}

namespace {

// "%" any run, "_" one character, everything else literal and case-sensitive:
// the same pattern as a GLOB, with GLOB's own wildcards escaped.
QString likeToGlob(const QString &like)
{
    // Each character maps on its own. For example, "a_b%*" becomes "a?b*[*]", with the literal
    // star wrapped in brackets.
    QString out;
    for (const QChar c : like) {
        if (c == u'%')
            out += u'*';
        else if (c == u'_')
            out += u'?';
        else if (c == u'*' || c == u'?' || c == u'[')
            out += u'[' + QString(c) + u']';
        else
            out += c;
    }
    return out;
}

} // namespace

// The condition always uses parameter 1, so the caller must bind *bound at index 1.
QString SqliteEngine::likeCondition(const QString &field, const QString &like, QVariant *bound) const
{
    *bound = likeToGlob(like);
    return field + QStringLiteral(" GLOB ?1");
}

} // namespace store

namespace store {

// Needs a main database first, because attaching requires an open connection. A missing log file
// is created through a separate short-lived connection.
void SqliteEngine::attachLog()
{
    if (m_logAttached || !m_hasMain)
        return;
    const QString path = QDir(m_dir).filePath(ChangeLogFile);
    if (!QFileInfo::exists(path)) {
        // The tables' connection opens only files that are there.
        sql::Db made;
        made.open(path, true);
        made.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        made.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\"(%2)").arg(ChangeLogTable, QString::fromUtf8(ChangeLogColumns)));
    }
    sql::Stmt st(m_db.handle(), QStringLiteral("ATTACH DATABASE ?1 AS qmlog"));
    st.bind(1, path);
    st.step();
    st = sql::Stmt();
    try {
        configure(QStringLiteral("qmlog"));
        m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS qmlog.\"%1\"(%2)").arg(ChangeLogTable, QString::fromUtf8(ChangeLogColumns)));
    } catch (const Error &) {
        // A full disk, say: the next action attaches it afresh.
        sqlite3_exec(m_db.handle(), "DETACH DATABASE qmlog", nullptr, nullptr, nullptr);
        // The error is rethrown with m_logAttached still false, so the next beginWrite tries
        // again.
        throw;
    }
    m_logAttached = true;
    // Made by this program: only its writer may read what it holds.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// The time is stored as ISO text with milliseconds. An undoes value of 0 or less is stored as
// NULL. The changes are encoded into the last column.
void SqliteEngine::writeLog(const LogEntry &e)
{
    if (!m_logAttached)
        return; // no write has begun: nothing to log
    sql::Stmt st(m_db.handle(),
                 QStringLiteral("INSERT INTO qmlog.\"%1\"(\"时间\", \"登录\", \"电脑\", \"程序\", \"操作\", \"撤销\", \"内容\") "
                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)").arg(ChangeLogTable),
                 ChangeLogFile);
    st.bind(1, e.at.toString(Qt::ISODateWithMs));
    st.bind(2, e.login);
    st.bind(3, e.host);
    st.bind(4, e.program);
    st.bind(5, e.operation);
    st.bind(6, e.undoes > 0 ? QVariant(e.undoes) : QVariant());
    st.bind(7, encodeChanges(e.changes));
    st.step();
}

// Reads through a separate connection to the log file as main, so it works whether or not qmlog is
// attached. A missing file yields an empty list.
std::vector<LogEntry> SqliteEngine::readLog(const QDateTime &since)
{
    std::vector<LogEntry> out;
    const QString path = QDir(m_dir).filePath(ChangeLogFile);
    if (!QFileInfo::exists(path))
        return out;
    sql::Db db;
    db.open(path, false);
    sqlite3_busy_timeout(db.handle(), engineBusyTimeout());
    for (StoredLogEntry &stored : sql::readStoredLog(db.handle(), QStringLiteral("main"), since))
        out.push_back(decodeEntry(std::move(stored)));
    return out;
}

} // namespace store
