/*
 * Creates a new office's tables, either on a server or as SQLite files in a data directory. On a
 * server, createServerTables checks every table name first, then adds the catalogue if it is
 * missing, runs each file's server statements, and calls createServerLog when there is no change
 * log; all of this happens in the caller's transaction. createServerLog builds the log table, an
 * index on its time, and two SECURITY DEFINER functions whose bodies dollarQuoted wraps. On disk,
 * createDataDirectory checks every file path before createTableFile makes each file in a
 * transaction of its own.
 */
#include "tools/CreateTables.h"

#include "db/SqlGuard.h"
#include "core/Error.h"
#include "db/server/Postgres.h"
#include "db/server/ServerLog.h"
#include "db/sqlite/Sqlite.h"
#include "office/Schema.h"

#include <QDir>
#include <QFileInfo>

namespace tools {

using store::Error;
namespace pg = store::pg;
namespace sql = store::sql;
using namespace store::schema;

// The six tables on a server, in the caller's transaction; refuses (creating
// nothing) when one of them is there already.
void createServerTables(pg::Connection &c)
{
    // to_regclass returns null when the quoted, schema-qualified name names no relation, so a view
    // of that name also counts as present; the name is bound as $1.
    auto exists = [&c](const QString &table) {
        const pg::Result r = c.exec(QByteArray("SELECT to_regclass(quote_ident(current_schema()) || '.' || quote_ident($1))"),
                                    {QVariant(table)});
        return !r.isNull(0, 0);
    };
    auto exec = [&c](const QString &statement) { c.exec(statement); };
    // Every name is checked before the first statement runs, so a refusal creates nothing at all.
    for (const QString &f : fileNames()) {
        const QString t = QFileInfo(f).completeBaseName();
        if (exists(t))
            throw Error(QStringLiteral("表 '%1' 已经存在").arg(t));
    }
    if (!exists(QStringLiteral("quillmere_tables")))
        exec(serverCatalog());
    for (const QString &f : fileNames()) {
        for (const QString &statement : serverStatements(f))
            exec(statement);
    }
    if (!pg::hasChangeLog(c))
        createServerLog(c);
}

QString dollarQuoted(const QString &body)
{
    QString tag = QStringLiteral("$q$");
    // Picks a tag that does not occur in the body: '$q$', then '$q1$', '$q2$' and so on. A body
    // containing both '$q$' and '$q1$' is wrapped in '$q2$', so the body can never close the
    // quoted string early.
    for (int n = 1; body.contains(tag); ++n)
        tag = QStringLiteral("$q%1$").arg(n);
    return tag + body + tag;
}

void createServerLog(pg::Connection &c)
{
    // The current schema, quoted, is fixed in each function's search_path, so the definer
    // functions find the log table in this schema, with pg_temp searched last.
    const QString schema = sql::quoteId(c.exec(QStringLiteral("SELECT current_schema()")).text(0, 0));
    const QString log = sql::quoteId(store::ChangeLogTable);
    auto exec = [&c](const QString &statement) { c.exec(statement); };
    // The number and the time are the server's; nothing is required of the
    // other fields, which the entries brought back from files fill as they had them.
    exec(QStringLiteral("CREATE TABLE %1(\"序号\" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, \"时间\" timestamptz, "
                        "\"登录\" text, \"电脑\" text, \"程序\" text, \"操作\" text, \"撤销\" bigint, \"内容\" text)").arg(log));
    exec(QStringLiteral("CREATE INDEX %1 ON %2(\"时间\")").arg(sql::quoteId(store::ChangeLogTable + QStringLiteral("_时间")), log));
    const QString definer = QStringLiteral("SECURITY DEFINER SET search_path = %1, pg_temp").arg(schema);
    // The login is the session's: a SET ROLE does not change it, and only
    // the server's superuser could. Where every PC shares one login (no
    // group of the office's), that login owns the tables and could write
    // anything there anyway: the account the program names is kept.
    const QString admins = QStringLiteral("replace(replace(current_database(), chr(92), chr(92) || chr(92)), '.', chr(92) || '.') || ':admin'");
    // Inserts one entry stamped with clock_timestamp() and returns its 序号. claimed_login is used
    // only when no such admin role exists, and it falls back to the session user when it is null.
    // An undoes value that names no existing entry raises QM006.
    exec(QStringLiteral("CREATE FUNCTION quillmere_log_change(host text, program text, operation text, undoes bigint, content text, "
                        "claimed_login text) RETURNS bigint LANGUAGE plpgsql %1 AS %2")
             .arg(definer,
                  dollarQuoted(QStringLiteral(
                                   "DECLARE who text := session_user; made bigint; BEGIN "
                                   "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %2) THEN "
                                   "who := coalesce(claimed_login, session_user); END IF; "
                                   "IF undoes IS NOT NULL AND NOT EXISTS (SELECT 1 FROM %1 WHERE \"序号\" = undoes) THEN "
                                   "RAISE EXCEPTION '变更记录中没有第 % 项', undoes USING ERRCODE = 'QM006'; END IF; "
                                   "INSERT INTO %1(\"时间\", \"登录\", \"电脑\", \"程序\", \"操作\", \"撤销\", \"内容\") "
                                   "VALUES (clock_timestamp(), who, host, program, operation, undoes, content) RETURNING \"序号\" INTO made; "
                                   "RETURN made; END")
                                   .arg(log, admins))));
    // A lost log (a new server, one emptied) takes a backup's entries back
    // as they were stamped, before anything else is written to it.
    exec(QStringLiteral("CREATE FUNCTION quillmere_log_taken_back(entries jsonb) RETURNS bigint LANGUAGE plpgsql %1 AS %2")
             .arg(definer,
                  dollarQuoted(QStringLiteral(
                                   "DECLARE n bigint; BEGIN LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE; "
                                   "IF EXISTS (SELECT 1 FROM %1) THEN "
                                   "RAISE EXCEPTION '变更记录中已经有记录,不能再放入备份中的记录' USING ERRCODE = 'QM007'; END IF; "
                                   "INSERT INTO %1(\"序号\", \"时间\", \"登录\", \"电脑\", \"程序\", \"操作\", \"撤销\", \"内容\") "
                                   "OVERRIDING SYSTEM VALUE SELECT e.id, 'epoch'::timestamptz + e.at_ms * interval '1 millisecond', "
                                   "e.login, e.host, e.program, e.operation, e.undoes, e.content FROM jsonb_to_recordset(entries) "
                                   "AS e(id bigint, at_ms bigint, login text, host text, program text, operation text, undoes bigint, "
                                   "content text) ORDER BY e.id; "
                                   "GET DIAGNOSTICS n = ROW_COUNT; "
                                   "IF n > 0 THEN PERFORM setval(pg_get_serial_sequence(%2, '序号'), (SELECT max(\"序号\") FROM %1)); END IF; "
                                   "RETURN n; END")
                                   .arg(log, QStringLiteral("'") + QString(log).replace(u'\'', QStringLiteral("''")) + u'\''))));
    // Both functions lose the default PUBLIC right to execute; their names are taken as
    // pg::LogWriter and pg::LogTakeBack give them.
    for (const char *f : {pg::LogWriter, pg::LogTakeBack})
        exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC").arg(QString::fromLatin1(f)));
}

void createTableFile(const QString &dir, const QString &fileName)
{
    const QString path = QDir(dir).filePath(fileName);
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("表文件 '%1' 已经存在").arg(QDir::toNativeSeparators(path)));
    sql::Db db;
    db.open(path, true);
    // In rollback journal mode a write transaction keeps a -journal file next to the table file
    // and deletes it at commit.
    db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // All of the file's create statements run in one transaction, which finish() commits.
    store::SqlGuard create = store::SqlGuard::transaction([&db](const QString &sql) { db.exec(sql); });
    for (const QString &s : createStatements(fileName))
        db.exec(s);
    create.finish();
}

void createDataDirectory(const QString &dir)
{
    // mkpath also succeeds for a directory that already exists. Every table file path in it is
    // then checked before any file is created.
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("无法创建目录 '%1'").arg(QDir::toNativeSeparators(dir)));
    for (const QString &f : fileNames()) {
        if (QFileInfo::exists(QDir(dir).filePath(f)))
            throw Error(QStringLiteral("表文件 '%1' 已经存在").arg(QDir::toNativeSeparators(QDir(dir).filePath(f))));
    }
    for (const QString &f : fileNames())
        createTableFile(dir, f);
}

} // namespace tools
