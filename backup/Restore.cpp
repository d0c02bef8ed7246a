// Putting a backup's records in place of the current ones, on either engine,
// in one transaction under the write lock, checked before it is committed.
#include "backup/Backup.h"

#include "backup/Records.h"
#include "db/Engine.h"
#include "db/Engines.h"
#include "db/server/BatchInsert.h"
#include "db/server/Logins.h"
#include "db/server/Postgres.h"
#include "db/server/ServerEngine.h"
#include "db/server/ServerLog.h"
#include "db/sqlite/Sqlite.h"
#include "office/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QSet>

#include <sqlite3.h>

#include <limits>
#include <set>

namespace backup {

using detail::Db;
using detail::Print;
using detail::Steps;
using detail::Table;
using detail::tables;
using store::sql::quoteId;

namespace {

QString mismatch(const QString &table)
{
    return QStringLiteral("恢复后表 '%1' 的记录与备份不符,恢复已撤销,数据没有改变").arg(table);
}

// The row ids whose self-numbered field the backup holds empty: storing
// them fills it, so it is emptied again afterwards.
std::vector<qint64> emptyNumbers(Db &db, const QString &schema, const Table &t)
{
    std::vector<qint64> ids;
    if (t.autoNumber.isEmpty())
        return ids;
    store::sql::Stmt st(db.handle(), QStringLiteral("SELECT rowid FROM %1.%2 WHERE %3 IS NULL").arg(schema, quoteId(t.name), quoteId(t.autoNumber)));
    while (st.step())
        ids.push_back(st.columnInt64(0));
    return ids;
}

bool isAccounts(const Table &t) { return t.file == store::schema::AccountFile; }

// A backup of a server where each account is a login of its own holds the
// accounts without passwords: on files they would open every account.
bool holdsNoPasswords(Db &backupDb, const Info &info)
{
    return info.engine == QLatin1String("server") &&
           backupDb.scalar(QStringLiteral("SELECT count(*) FROM main.%1 WHERE \"口令\" IS NOT NULL AND length(\"口令\") > 0")
                               .arg(quoteId(QFileInfo(store::schema::AccountFile).completeBaseName()))) == 0;
}

// The log's entry of a restore: every table it put in place replaced.
store::LogEntry restoreEntry(const Info &info, bool keptAccounts)
{
    store::LogEntry e;
    e.at = QDateTime::currentDateTime();
    e.login = store::logLogin();
    e.host = QSysInfo::machineHostName();
    e.program = store::logProgram();
    e.operation = restoreOperation(info);
    for (const Table &t : tables()) {
        if (keptAccounts && isAccounts(t))
            continue;
        store::Change c;
        c.kind = store::Change::Kind::Replace;
        c.table = t.name;
        c.columns = t.fields;
        e.changes.push_back(std::move(c));
    }
    return e;
}

void restoreFiles(const QString &dir, int busyTimeout, const QString &file, const Info &info, Steps &steps)
{
    bool keepAccounts = false;
    {
        Db backupDb(file, Db::ReadOnly);
        keepAccounts = holdsNoPasswords(backupDb, info);
    }
    // The first table file is the connection's main database: a commit over
    // attached files is atomic only with a real main file and a rollback journal.
    Db db(store::Engine::resolveFile(dir, tables().front().file), Db::ReadWrite);
    sqlite3_busy_timeout(db.handle(), busyTimeout);
    QStringList schemas{QStringLiteral("main")};
    for (size_t i = 1; i < tables().size(); ++i) {
        schemas << QStringLiteral("s%1").arg(i);
        db.attach(store::Engine::resolveFile(dir, tables()[i].file), schemas.back());
    }
    db.attach(file, QStringLiteral("b"));
    // The change log beside the files, made where there is none yet: it
    // takes the restore's entry in the same transaction.
    const QString logFile = QDir(dir).filePath(store::ChangeLogFile);
    const QString log = QStringLiteral("lg.") + quoteId(store::ChangeLogTable);
    const QString logColumns = QString::fromUtf8(store::ChangeLogColumns);
    if (!QFileInfo::exists(logFile)) {
        Db made(logFile, Db::Create);
        made.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        made.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2)").arg(quoteId(store::ChangeLogTable), logColumns));
        QFile::setPermissions(logFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    db.attach(logFile, QStringLiteral("lg"));
    schemas << QStringLiteral("lg");
    for (const QString &s : schemas)
        db.exec(QStringLiteral("PRAGMA %1.journal_mode=DELETE; PRAGMA %1.synchronous=FULL").arg(s));
    schemas.removeLast();
    // The files' write lock, as every writing action of the program takes it.
    try {
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const store::Error &) {
        throw store::Error(QStringLiteral("数据正被其他程序修改,请稍后再恢复"));
    }
    qint64 done = 0;
    for (size_t i = 0; i < tables().size(); ++i) {
        const Table &t = tables()[i];
        const QString s = schemas[int(i)];
        const QString table = s + u'.' + quoteId(t.name);
        if (keepAccounts && isAccounts(t)) {
            done += info.tables[i].records;
            steps.at(done);
            continue;
        }
        db.exec(QStringLiteral("DELETE FROM %1").arg(table));
        const qint64 chunk = 20000;
        store::sql::Stmt copy(db.handle(), QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM b.%3 WHERE rowid > ?1 ORDER BY rowid LIMIT %4")
                                               .arg(table, t.columns(), quoteId(t.name))
                                               .arg(chunk));
        store::sql::Stmt last(db.handle(), QStringLiteral("SELECT max(rowid) FROM %1").arg(table));
        qint64 after = std::numeric_limits<qint64>::min();
        for (;;) {
            copy.reset();
            copy.bindInt64(1, after);
            copy.step();
            const qint64 n = sqlite3_changes64(db.handle());
            done += n;
            steps.at(done);
            if (n < chunk)
                break;
            last.reset();
            last.step();
            after = last.columnInt64(0);
        }
        if (!t.autoNumber.isEmpty())
            db.exec(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE rowid IN (SELECT rowid FROM b.%3 WHERE %2 IS NULL)")
                        .arg(table, quoteId(t.autoNumber), quoteId(t.name)));
        // Row ids given out once are never given out again: the mark only rises.
        const qint64 mark = std::max(db.scalar(QStringLiteral("PRAGMA %1.user_version").arg(s)), info.tables[i].highWater);
        if (mark <= std::numeric_limits<qint32>::max())
            db.exec(QStringLiteral("PRAGMA %1.user_version = %2").arg(s).arg(mark));
        Print print;
        const qint64 n = detail::printTable(db, s, t, print, {});
        if (n != info.tables[i].records || print.text() != info.tables[i].fingerprint)
            throw store::Error(mismatch(t.name));
    }
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2)").arg(log, logColumns));
    const bool backupHasLog =
        db.scalar(QStringLiteral("SELECT count(*) FROM b.sqlite_master WHERE name = '%1'").arg(store::ChangeLogTable)) > 0;
    if (backupHasLog && db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(log)) == 0)
        db.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM b.%2 ORDER BY rowid").arg(log, quoteId(store::ChangeLogTable)));
    store::sql::Stmt entry(db.handle(), QStringLiteral("INSERT INTO %1(\"时间\", \"登录\", \"电脑\", \"程序\", \"操作\", \"内容\") "
                                                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6)").arg(log));
    const store::LogEntry e = restoreEntry(info, keepAccounts);
    entry.bind(1, e.at.toString(Qt::ISODateWithMs));
    entry.bind(2, e.login);
    entry.bind(3, e.host);
    entry.bind(4, e.program);
    entry.bind(5, e.operation);
    entry.bind(6, store::encodeChanges(e.changes));
    entry.step();
    detail::stage(QStringLiteral("restore-written"));
    db.exec(QStringLiteral("COMMIT"));
}

// The backup's accounts onto a server where each is a login of its own,
// through the account view: the accounts there now stay as they are; the
// others are added, with their password's verifier only where the backup
// is of files (which keep the passwords the accounts chose). Returns the
// accounts added without a login.
QStringList restoreAccounts(store::pg::Connection &c, Db &backupDb, const Table &t, const Info &info, const TableInfo &was)
{
    const QString table = quoteId(t.name);
    QSet<QString> present;
    std::set<qint64> ids;
    const store::pg::Result now = c.exec(QStringLiteral("SELECT \"用户名\", rowid FROM %1").arg(table));
    for (int i = 0; i < now.rows(); ++i) {
        present << now.text(i, 0);
        ids.insert(now.int64(i, 1));
    }
    qint64 next = std::max(was.highWater, ids.empty() ? 0 : *ids.rbegin());
    store::sql::Stmt rows(backupDb.handle(), QStringLiteral("SELECT \"用户名\", \"口令\", \"权限\", \"Id\", rowid FROM main.%1 ORDER BY rowid").arg(table));
    std::vector<std::vector<QVariant>> backupRows;
    while (rows.step()) {
        backupRows.push_back({rows.column(0), rows.column(1), rows.column(2), rows.column(3), rows.column(4)});
        next = std::max(next, backupRows.back()[4].toLongLong());
    }
    const bool passwords = info.engine == QLatin1String("files");
    QStringList withoutLogin;
    for (std::vector<QVariant> &row : backupRows) {
        const QString name = row[0].toString();
        if (name.isEmpty() || present.contains(name))
            continue;
        const QByteArray stored = row[1].toByteArray();
        row[1] = passwords && !stored.isEmpty() ? QVariant(store::pg::verifierOfStored(c, stored)) : QVariant();
        if (ids.count(row[4].toLongLong()))
            row[4] = ++next;
        ids.insert(row[4].toLongLong());
        c.exec(QByteArray("INSERT INTO ") + table.toUtf8() + "(\"用户名\", \"口令\", \"权限\", \"Id\", rowid) VALUES ($1, $2, $3, $4, $5)",
               row);
        present << name;
        if (row[1].isNull())
            withoutLogin << name;
    }
    // Every account of the backup is there now.
    QStringList named;
    for (const std::vector<QVariant> &row : backupRows) {
        if (!row[0].toString().isEmpty() && !named.contains(row[0].toString()))
            named << row[0].toString();
    }
    const store::pg::Result found = c.exec(QByteArray("SELECT count(DISTINCT \"用户名\") FROM ") + table.toUtf8() +
                                               " WHERE \"用户名\" = ANY(string_to_array($1, chr(1)))",
                                           {QVariant(named.join(QChar(1)))});
    if (found.int64(0, 0) != named.size())
        throw store::Error(mismatch(t.name));
    return withoutLogin;
}

// The entries of the backup's change log (none: it carries no log).
std::vector<store::pg::StoredEntry> backupLog(Db &backupDb) { return store::sql::readStoredLog(backupDb.handle(), QStringLiteral("main")); }

QStringList restoreServer(const Place &place, const QString &file, const Info &info, Steps &steps)
{
    Db backupDb(file, Db::ReadOnly);
    store::pg::Connection c(place.server, place.serverLogin(), place.serverPassword());
    const bool personal = store::pg::hasPersonalLogins(c);
    if (personal && !store::pg::takesVerifiers(c, QFileInfo(store::schema::AccountFile).completeBaseName()))
        throw Refused(QStringLiteral("没有恢复:数据库服务器上的帐户还是本系统较早的做法,请系统管理员先用超级用户运行 "
                                     "quillmere-initdb --server \"dbname=%1\" --upgrade").arg(store::pg::databaseOf(place.server)));
    QStringList withoutLogin;
    c.exec(QStringLiteral("SET lock_timeout = %1").arg(place.busyTimeout));
    c.exec(QStringLiteral("BEGIN"));
    try {
        c.exec(QString::fromLatin1(store::OfficeWriteLock));
    } catch (const store::Error &) {
        throw store::Error(QStringLiteral("数据正被其他用户修改,请稍后再恢复"));
    }
    qint64 done = 0;
    for (size_t i = 0; i < tables().size(); ++i) {
        const Table &t = tables()[i];
        const QString table = quoteId(t.name);
        if (personal && isAccounts(t)) {
            withoutLogin = restoreAccounts(c, backupDb, t, info, info.tables[i]);
            done += info.tables[i].records;
            steps.at(done);
            c.exec(QByteArray("UPDATE quillmere_tables SET version = version + 1, high_water = greatest(high_water, $2::bigint, "
                              "(SELECT coalesce(max(rowid), 0) FROM ") + table.toUtf8() + ")) WHERE name = $1",
                   {QVariant(t.name), QVariant(info.tables[i].highWater)});
            continue;
        }
        c.exec(QStringLiteral("DELETE FROM %1").arg(table));
        store::sql::Stmt rows(backupDb.handle(), QStringLiteral("SELECT %1 FROM main.%2 ORDER BY rowid").arg(t.columns(), table));
        // Row ids given out across tables: the steps count every table's.
        const qint64 before = done;
        store::pg::BatchInsert insert(c, table, t.columns(), t.width(), [&](qint64 n) {
            done = before + n;
            steps.at(done);
        });
        while (rows.step())
            insert.add([&](int col) { return rows.column(col); });
        insert.finish();
        const std::vector<qint64> empty = emptyNumbers(backupDb, QStringLiteral("main"), t);
        if (!empty.empty()) {
            QStringList ids;
            for (qint64 id : empty)
                ids << QString::number(id);
            c.exec(QByteArray("UPDATE ") + table.toUtf8() + " SET " + quoteId(t.autoNumber).toUtf8() +
                       " = NULL WHERE rowid = ANY(string_to_array($1, ',')::bigint[])",
                   {QVariant(ids.join(u','))});
        }
        // The other programs compare the versions with what they saw, and
        // read their views again; row ids given out once stay given out.
        c.exec(QByteArray("UPDATE quillmere_tables SET version = version + 1, high_water = greatest(high_water, $2::bigint, "
                          "(SELECT coalesce(max(rowid), 0) FROM ") + table.toUtf8() + ")) WHERE name = $1",
               {QVariant(t.name), QVariant(info.tables[i].highWater)});
        Print print;
        qint64 n = 0;
        detail::readServerTable(c, t, [&](const std::vector<QVariant> &row) {
            for (const QVariant &v : row)
                print.add(v);
            ++n;
        });
        const store::pg::Result counted = c.exec(QByteArray("SELECT records FROM quillmere_tables WHERE name = $1"), {QVariant(t.name)});
        if (n != info.tables[i].records || print.text() != info.tables[i].fingerprint || counted.rows() != 1 ||
            counted.int64(0, 0) != n)
            throw store::Error(mismatch(t.name));
    }
    // The log is kept and takes the restore's entry, written through the
    // server's function like every other; a log lost since the backup (an
    // empty one) takes the backup's entries back first.
    if (store::pg::hasChangeLog(c)) {
        const QString log = quoteId(store::ChangeLogTable);
        if (c.exec(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM %1)").arg(log)).text(0, 0) == QLatin1String("t")) {
            const std::vector<store::pg::StoredEntry> entries = backupLog(backupDb);
            if (!entries.empty())
                store::pg::takeBackChangeLog(c, entries);
        }
        store::pg::writeChangeLog(c, restoreEntry(info, personal));
    }
    detail::stage(QStringLiteral("restore-written"));
    c.exec(QStringLiteral("COMMIT"));
    store::ServerEngine::tell(c);
    return withoutLogin;
}

} // namespace

QString restoreOperation(const Info &backup)
{
    return QStringLiteral("恢复数据 (%1 的备份)").arg(backup.takenAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString withoutLoginText(const QStringList &accounts)
{
    return QStringLiteral("这些帐户在数据库服务器上没有登录名,还不能登录:%1。请管理员在系统帐户管理中删除后重新添加,并设置口令。")
        .arg(accounts.join(QStringLiteral(", ")));
}

QStringList restore(const Place &place, const QString &file, const ProgressFn &progress)
{
    const Info info = describe(file);
    qint64 total = 0;
    for (const TableInfo &t : info.tables)
        total += t.records;
    Steps steps(progress, QStringLiteral("恢复已取消,数据没有改变"));
    steps.setTotal(total);
    try {
        if (place.server.isEmpty()) {
            restoreFiles(place.dataDir, place.busyTimeout, file, info, steps);
            return {};
        }
        return restoreServer(place, file, info, steps);
    } catch (const Cancelled &) {
        throw;
    } catch (const store::TransactionLost &) {
        // The server went away: the user is told what the engine knows.
        throw;
    } catch (const store::Error &e) {
        // Everything is written in one transaction, undone with the failure.
        if (e.text().contains(QStringLiteral("数据没有改变")))
            throw;
        throw store::Error(QStringLiteral("%1\n恢复已撤销,数据没有改变。").arg(e.text()));
    }
}

} // namespace backup
