/*
 * Wraps the SQLite C library for local table files. Db owns one connection handle, and Stmt owns
 * one prepared statement made on such a handle and keeps that handle to read error details. Every
 * failing call ends in fail, which turns SQLite's result code into a user message through describe
 * and throws it as Error. readStoredLog uses Stmt to read a schema's change log table.
 */
#include "db/sqlite/Sqlite.h"

#include "db/EngineTexts.h"
#include "core/Error.h"

#include <QDir>

#include <sqlite3.h>

namespace store::sql {

QString describe(int rc, const QString &sqliteText)
{
    // Masking with 0xff reduces an extended code to its primary one, so SQLITE_CONSTRAINT_UNIQUE
    // lands in the SQLITE_CONSTRAINT case; only that case looks at the low 16 bits, to tell a
    // duplicate key from other broken constraints.
    switch (rc & 0xff) {
    case SQLITE_READONLY:
        return texts::readOnly();
    case SQLITE_FULL:
        return texts::diskFull();
    case SQLITE_IOERR:
        return QStringLiteral("读写表文件时发生输入输出错误");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("表文件已损坏或不是有效的数据表");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return texts::filesInUse();
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开表文件");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return texts::noAccess();
    case SQLITE_CONSTRAINT:
        if ((rc & 0xffff) == SQLITE_CONSTRAINT_UNIQUE || (rc & 0xffff) == SQLITE_CONSTRAINT_PRIMARYKEY)
            return texts::duplicateKey();
        return texts::constraintBroken();
    default:
        return QStringLiteral("数据库引擎错误: %1").arg(sqliteText);
    }
}

void fail(sqlite3 *db, int rc, const QString &what)
{
    // With a handle, its extended code and message are used, and an extended code of 0 falls back
    // to rc; without one, only rc is known, described by sqlite3_errstr.
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    QString text = describe(ext ? ext : rc, msg);
    if (!what.isEmpty())
        text = what + QStringLiteral(": ") + text;
    throw Error(text);
}

Db::~Db() { close(); }

void Db::open(const QString &path, bool create)
{
    // Any handle already open is closed first, so open may be called again on the same Db.
    close();
    // NOMUTEX means SQLite does not serialize use of this handle, so it must not be used from two
    // threads at once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails; its message is read before it is
    // closed, and m_db is cleared so close() leaves it alone.
    if (rc != SQLITE_OK) {
        sqlite3 *db = m_db;
        QString text = describe(rc, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
        sqlite3_close(db);
        m_db = nullptr;
        throw Error(path + QStringLiteral(": ") + text);
    }
    // Later calls then return extended codes, which describe needs to tell unique and primary key
    // violations apart.
    sqlite3_extended_result_codes(m_db, 1);
}

void Db::close()
{
    if (m_db) {
        // sqlite3_close_v2 defers the real close while statements are still unfinalized, so
        // closing before a Stmt is destroyed does not fail.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Db::exec(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (err)
        sqlite3_free(err);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

QString Db::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

bool isDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

QString damagedText(const QString &path)
{
    return QStringLiteral("表文件 '%1' 已损坏或不是有效的数据表").arg(QDir::toNativeSeparators(path));
}

void failDamaged(const QString &path) { throw Error(damagedText(path)); }

Stmt::Stmt(sqlite3 *db, const QString &sql, const QString &label) : m_db(db), m_label(label)
{
    const QByteArray text = sql.toUtf8();
    // Passing the byte length spares SQLite a search for the terminator; PERSISTENT marks the
    // statement as one kept and reused.
    const int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &m_st, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc);
}

Stmt &Stmt::operator=(Stmt &&o) noexcept
{
    // The old statement is finalized first; clearing the other's pointer stops its destructor from
    // finalizing the statement now owned here.
    if (this != &o) {
        if (m_st)
            sqlite3_finalize(m_st);
        m_st = o.m_st;
        m_db = o.m_db;
        m_label = std::move(o.m_label);
        o.m_st = nullptr;
    }
    return *this;
}

Stmt::~Stmt()
{
    if (m_st)
        sqlite3_finalize(m_st);
}

void Stmt::reset()
{
    sqlite3_reset(m_st);
    // After this every parameter is NULL again, so a parameter left unbound on reuse keeps no old
    // value.
    sqlite3_clear_bindings(m_st);
}

void Stmt::bind(int i, const QVariant &v)
{
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(m_st, i);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_st, i, v.toLongLong());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local array is freed when
            // the case ends.
            rc = sqlite3_bind_blob(m_st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            // A time of exactly midnight binds as the date alone, yyyy-MM-dd; any other time binds
            // as yyyy-MM-dd hh:mm:ss, without milliseconds or zone.
            const QString s = dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate)
                                                        : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            const QByteArray u = s.toUtf8();
            rc = sqlite3_bind_text(m_st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

void Stmt::bindInt64(int i, qint64 v)
{
    const int rc = sqlite3_bind_int64(m_st, i, v);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

bool Stmt::step()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Resetting lets the statement be stepped again after the error; a damaged file under a
    // labelled statement is reported with that label, and every other error goes through fail.
    sqlite3_reset(m_st);
    if (isDamage(sqlite3_extended_errcode(m_db)) && !m_label.isEmpty())
        failDamaged(m_label);
    fail(m_db, rc);
}

quint64 Stmt::rowStamp(int firstColumn, int count) const
{
    // Over each column's type and bytes.
    Fingerprint h;
    auto mix = [&h](const void *data, int n) { h.mix(data, n); };
    // Each column mixes its storage type first, so a NULL and an empty text differ; text and blob
    // also mix their byte count, so columns ab then c stamp differently from a then bc.
    for (int i = firstColumn; i < firstColumn + count; ++i) {
        const int type = sqlite3_column_type(m_st, i);
        mix(&type, int(sizeof type));
        switch (type) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(m_st, i);
            mix(&v, int(sizeof v));
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(m_st, i);
            mix(&v, int(sizeof v));
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void *p = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(m_st, i))
                                                : sqlite3_column_blob(m_st, i);
            const int n = sqlite3_column_bytes(m_st, i);
            mix(&n, int(sizeof n));
            if (p)
                mix(p, n);
            break;
        }
        default:
            break;
        }
    }
    return h.value();
}

int Stmt::columnCount() const { return sqlite3_column_count(m_st); }

QVariant Stmt::column(int i) const
{
    switch (sqlite3_column_type(m_st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_st, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_st, i)),
                                          sqlite3_column_bytes(m_st, i)));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_st, i);
        // A zero-length blob gives a null pointer here, which yields an empty array.
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_st, i)));
    }
    default:
        return QVariant();
    }
}

qint64 Stmt::columnInt64(int i) const { return sqlite3_column_int64(m_st, i); }

QString Stmt::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_st, i)); }

std::vector<StoredLogEntry> readStoredLog(sqlite3 *db, const QString &schema, const QDateTime &since)
{
    std::vector<StoredLogEntry> out;
    // If the schema has no change log table, an empty list is returned rather than an error.
    Stmt has(db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name = ?1").arg(quoteId(schema)));
    has.bind(1, ChangeLogTable);
    if (!has.step() || has.columnInt64(0) == 0)
        return out;
    // When since is valid, it is compared as ISO text with milliseconds against 时间; an invalid
    // since drops the WHERE clause, so ?1 is never bound.
    Stmt st(db, QStringLiteral("SELECT \"序号\", \"时间\", \"登录\", \"电脑\", \"程序\", \"操作\", \"撤销\", \"内容\" "
                               "FROM %1.%2 %3 ORDER BY \"序号\"")
                    .arg(quoteId(schema), quoteId(ChangeLogTable),
                         since.isValid() ? QStringLiteral("WHERE \"时间\" >= ?1") : QString()));
    if (since.isValid())
        st.bind(1, since.toString(Qt::ISODateWithMs));
    while (st.step()) {
        StoredLogEntry e;
        e.id = st.columnInt64(0);
        // A 时间 that does not parse leaves e.at invalid, and a NULL 撤销 reads as 0.
        e.at = QDateTime::fromString(st.column(1).toString(), Qt::ISODateWithMs);
        e.login = st.column(2).toString();
        e.host = st.column(3).toString();
        e.program = st.column(4).toString();
        e.operation = st.column(5).toString();
        e.undoes = st.column(6).toLongLong();
        e.content = st.column(7).toString();
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace store::sql
