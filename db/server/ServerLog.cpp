/*
 * Reads and writes an office's change log on the PostgreSQL server through a Connection.
 * hasChangeLog checks that both the log table and its writer function exist. readChangeLog pages
 * through the table by entry number and maps each login to a user name, reading the account list
 * at most once per call. writeChangeLog and takeBackChangeLog only call the server's own
 * functions, whose names come from cutting the declared signatures.
 */
#include "db/server/ServerLog.h"

#include "db/Statement.h"
#include "db/server/Logins.h"
#include "db/server/Postgres.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace store::pg {

namespace {

QByteArray logTable() { return sql::quoteId(ChangeLogTable).toUtf8(); }

// Keeps what comes before the first parenthesis of a signature such as LogWriter, giving the bare
// function name to call.
QByteArray functionName(const char *signature)
{
    const QByteArray s(signature);
    return s.left(s.indexOf('('));
}

// The user names of the office's accounts: the relation whose password
// column takes verifiers only (where each account is a login of its own).
QStringList accountUsers(Connection &c)
{
    // Looks in the current schema for relations with a 口令 column whose column comment is
    // quillmere:verifier; the regclass text is a name that goes straight into the next query.
    const Result table = c.exec(QStringLiteral(
        "SELECT a.attrelid::regclass::text FROM pg_attribute a JOIN pg_class t ON t.oid = a.attrelid "
        "WHERE t.relnamespace = current_schema()::regnamespace AND a.attname = '口令' "
        "AND col_description(a.attrelid, a.attnum) = 'quillmere:verifier'"));
    QStringList users;
    // No such relation, or more than one, gives an empty list.
    if (table.rows() != 1)
        return users;
    const Result r = c.exec(QStringLiteral("SELECT \"用户名\" FROM %1").arg(table.text(0, 0)));
    for (int i = 0; i < r.rows(); ++i)
        users << r.text(i, 0);
    return users;
}

} // namespace

bool hasChangeLog(Connection &c)
{
    // to_regclass and to_regprocedure answer NULL rather than failing when a name is missing, so
    // an office lacking either the table or the function gets false.
    const Result r = c.exec(QByteArray("SELECT to_regclass(quote_ident(current_schema()) || '.' || quote_ident($1)) IS NOT NULL "
                                       "AND to_regprocedure($2) IS NOT NULL"),
                            {QVariant(ChangeLogTable), QVariant(QString::fromLatin1(LogWriter))});
    return r.rows() == 1 && r.text(0, 0) == QLatin1String("t");
}

void readChangeLog(Connection &c, const QDateTime &since, const std::function<void(StoredEntry &&)> &each)
{
    const QString database = c.exec(QStringLiteral("SELECT current_database()")).text(0, 0);
    QStringList users;
    bool usersRead = false;
    const QByteArray batch = "SELECT \"序号\", floor(extract(epoch FROM \"时间\") * 1000)::bigint, \"登录\", \"电脑\", \"程序\", "
                             "\"操作\", \"撤销\", \"内容\" FROM " + logTable() +
                             " WHERE \"序号\" > $2 AND ($1::bigint IS NULL OR \"时间\" >= 'epoch'::timestamptz + $1::bigint * "
                             "interval '1 millisecond') ORDER BY \"序号\" LIMIT 2000";
    // An invalid since binds NULL to $1, which switches the time condition off.
    const QVariant from = since.isValid() ? QVariant(since.toMSecsSinceEpoch()) : QVariant();
    // Numbers are compared strictly greater than $2, so starting from the lowest qint64 lets the
    // first batch begin at the first entry; each row then advances it, and the next batch starts
    // after the last one seen.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        const Result r = c.exec(batch, {from, QVariant(after)});
        for (int i = 0; i < r.rows(); ++i) {
            StoredEntry e;
            e.id = r.int64(i, 0);
            if (!r.isNull(i, 1))
                e.at = QDateTime::fromMSecsSinceEpoch(r.int64(i, 1));
            e.login = r.text(i, 2);
            e.host = r.text(i, 3);
            e.program = r.text(i, 4);
            e.operation = r.text(i, 5);
            e.undoes = r.isNull(i, 6) ? 0 : r.int64(i, 6);
            e.content = r.text(i, 7);
            // A long user name's login holds its MD5: the accounts say whose it is.
            if (!usersRead && isHashedLogin(database, e.login)) {
                // The accounts are read once, and only when the first hashed login turns up.
                users = accountUsers(c);
                usersRead = true;
            }
            e.login = userOfLogin(database, e.login, users);
            after = e.id;
            each(std::move(e));
        }
        // A short batch means the end; with exactly 2000 entries left, one more query comes back
        // empty and ends the loop.
        if (r.rows() < 2000)
            return;
    }
}

std::vector<StoredEntry> readChangeLog(Connection &c, const QDateTime &since)
{
    std::vector<StoredEntry> out;
    readChangeLog(c, since, [&out](StoredEntry &&e) { out.push_back(std::move(e)); });
    return out;
}

qint64 writeChangeLog(Connection &c, const LogEntry &e)
{
    // Arguments follow LogWriter's order: host, program, operation, undoes (NULL unless positive),
    // encoded changes, login; the single row answered holds the entry's number.
    const Result r = c.run("SELECT " + functionName(LogWriter) + "($1, $2, $3, $4, $5, $6)",
                           {QVariant(e.host), QVariant(e.program), QVariant(e.operation),
                            e.undoes > 0 ? QVariant(e.undoes) : QVariant(), QVariant(encodeChanges(e.changes)), QVariant(e.login)});
    return r.int64(0, 0);
}

void takeBackChangeLog(Connection &c, const std::vector<StoredEntry> &entries)
{
    QJsonArray list;
    for (const StoredEntry &e : entries) {
        // Each entry keeps its number and stamps; an invalid time, or an undoes that is not
        // positive, goes as JSON null, and the whole list is passed as one compact jsonb argument.
        list.append(QJsonObject{
            {QStringLiteral("id"), QJsonValue(e.id)},
            {QStringLiteral("at_ms"), e.at.isValid() ? QJsonValue(e.at.toMSecsSinceEpoch()) : QJsonValue()},
            {QStringLiteral("login"), e.login},
            {QStringLiteral("host"), e.host},
            {QStringLiteral("program"), e.program},
            {QStringLiteral("operation"), e.operation},
            {QStringLiteral("undoes"), e.undoes > 0 ? QJsonValue(e.undoes) : QJsonValue()},
            {QStringLiteral("content"), e.content},
        });
    }
    c.exec("SELECT " + functionName(LogTakeBack) + "($1::jsonb)",
           {QVariant(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)))});
}

} // namespace store::pg
