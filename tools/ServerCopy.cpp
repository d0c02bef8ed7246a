/*
 * Copies an office's table files into a server inside one transaction and proves the copy by
 * reading it back. For each file, records go out in row id order through a batch insert while a
 * Tally gathers a record count, a byte total and a fingerprint. The server's rows are then tallied
 * the same way, and any difference throws before copy.finish() is reached. Each table's high-water
 * mark is carried over. The change log file, when present, follows and is checked by entry count
 * and bytes. The optional finish callback runs last, in the same transaction.
 */
#include "tools/ServerCopy.h"

#include "db/SqlGuard.h"
#include "core/Error.h"
#include "db/Engine.h"
#include "db/server/BatchInsert.h"
#include "db/server/Postgres.h"
#include "db/server/ServerLog.h"
#include "office/Schema.h"
#include "tools/CreateTables.h"
#include "db/sqlite/Sqlite.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tools {

namespace sch = store::schema;
using store::sql::quoteId;

namespace {

// What both sides must agree on: the number of records, the bytes of their
// values and a fingerprint of every value in row id order.
struct Tally {
    qint64 records = 0, bytes = 0;
    store::Fingerprint print;

    // Each value is mixed as a one-byte kind ('N', 'B', 'I' or 'T'), then its byte length, then
    // its bytes. The length keeps neighbouring values apart: "ab","c" and "a","bc" give different
    // prints. A null adds nothing to bytes.
    void add(const QVariant &v)
    {
        QByteArray b;
        char kind = 'N';
        if (v.isValid() && !v.isNull()) {
            switch (v.typeId()) {
            case QMetaType::QByteArray:
                kind = 'B';
                b = v.toByteArray();
                break;
            // Int and LongLong both hash as decimal text, so a 32-bit value from one side matches
            // a 64-bit value from the other.
            case QMetaType::LongLong:
            case QMetaType::Int:
                kind = 'I';
                b = QByteArray::number(v.toLongLong());
                break;
            default: {
                kind = 'T';
                // A date reads back from the server with its time of day.
                static const QRegularExpression day(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d)(?:[T ](\\d\\d:\\d\\d:\\d\\d))?$"));
                const QString s = v.toString();
                const auto m = day.match(s);
                // A bare date gets " 00:00:00" appended and a 'T' separator becomes a space, so a
                // date read from the file and the server's timestamp text hash alike. Text that is
                // not of that form is hashed unchanged.
                b = m.hasMatch() ? (m.captured(1) + u' ' + (m.captured(2).isEmpty() ? QStringLiteral("00:00:00") : m.captured(2))).toUtf8()
                                 : s.toUtf8();
            }
            }
        }
        print.mix(&kind, 1);
        const qint64 n = b.size();
        print.mix(&n, sizeof n);
        print.mix(b.constData(), b.size());
        bytes += n;
    }
    bool operator==(const Tally &o) const { return records == o.records && bytes == o.bytes && print.value() == o.print.value(); }
};

QStringList fieldsOf(store::sql::Db &db, const QString &table)
{
    QStringList fields;
    // Column 1 of table_info is the column name, in declared order. Both the copy and the
    // read-back use this order.
    store::sql::Stmt info(db.handle(), QStringLiteral("PRAGMA table_info(%1)").arg(quoteId(table)));
    while (info.step())
        fields << info.column(1).toString();
    return fields;
}

// Writes the records in batches of one statement each.
Tally copyTable(store::sql::Db &db, store::pg::Connection &c, const QString &table, const QStringList &fields)
{
    QStringList cols;
    for (const QString &f : fields)
        cols << quoteId(f);
    // The rowid is column 0 of each row, ahead of the fields.
    store::sql::Stmt rows(db.handle(), QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(cols.join(u','), quoteId(table)));
    Tally tally;
    store::pg::BatchInsert insert(c, quoteId(table), QStringLiteral("rowid,") + cols.join(u','), int(fields.size()) + 1);
    while (rows.step()) {
        insert.add([&](int i) {
            const QVariant v = rows.column(i);
            // Index 0 is the rowid: it is sent but not tallied, because readBack does not select
            // it. This keeps the two tallies column for column.
            if (i > 0)
                tally.add(v);
            return v;
        });
        ++tally.records;
    }
    insert.finish();
    return tally;
}

Tally readBack(store::pg::Connection &c, const QString &table, const QStringList &fields)
{
    QStringList cols;
    for (const QString &f : fields)
        cols << quoteId(f);
    // Ordering by the copied rowid gives the same sequence as the file, so the fingerprints agree
    // only when every row arrived with its own row id.
    const store::pg::Result r = c.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(cols.join(u','), quoteId(table)));
    Tally tally;
    for (int i = 0; i < r.rows(); ++i) {
        for (int col = 0; col < r.columns(); ++col)
            tally.add(r.value(i, col));
        ++tally.records;
    }
    return tally;
}

// The entries of the files' change log, as stored there.
std::vector<store::pg::StoredEntry> filesLog(const QString &path)
{
    store::sql::Db db;
    db.open(path, false);
    return store::sql::readStoredLog(db.handle(), QStringLiteral("main"));
}

// Brings the files' change log over: every entry with its number and stamps.
QString copyLog(const QString &dir, store::pg::Connection &c)
{
    const QString path = QDir(dir).filePath(store::ChangeLogFile);
    // With no log file the result is empty, and the caller adds no report line.
    if (!QFileInfo(path).isFile())
        return QString();
    const std::vector<store::pg::StoredEntry> entries = filesLog(path);
    qint64 bytes = 0;
    for (const store::pg::StoredEntry &e : entries)
        bytes += e.content.toUtf8().size();
    store::pg::takeBackChangeLog(c, entries);
    const store::pg::Result arrived = c.exec(QStringLiteral("SELECT count(*), coalesce(sum(octet_length(\"内容\")), 0) FROM %1")
                                                 .arg(quoteId(store::ChangeLogTable)));
    // Only count and total bytes are compared here; the entries themselves are not fingerprinted.
    if (arrived.int64(0, 0) != qint64(entries.size()) || arrived.int64(0, 1) != bytes)
        throw store::Error(QStringLiteral("变更记录没有完整地复制到服务器: %1 项 %2 字节, 到达 %3 项 %4 字节")
                               .arg(entries.size()).arg(bytes).arg(arrived.int64(0, 0)).arg(arrived.int64(0, 1)));
    return QStringLiteral("%1: %2 entries, %3 bytes").arg(store::ChangeLogTable).arg(entries.size()).arg(bytes);
}

} // namespace

QStringList copyToServer(const QString &dir, const QString &conninfo, const std::function<void(store::pg::Connection &)> &finish)
{
    store::pg::Connection c(conninfo);
    QStringList report;
    // Every statement goes through c.exec inside this guard. A throw anywhere below skips
    // copy.finish() at the end.
    store::SqlGuard copy = store::SqlGuard::transaction([&c](const QString &sql) { c.exec(sql); });
    {
        // This refuses before anything is copied when any of the six tables already exists on the
        // server.
        tools::createServerTables(c);
        for (const QString &file : sch::fileNames()) {
            const QString path = store::Engine::resolveFile(dir, file);
            const QString table = QFileInfo(file).completeBaseName();
            store::sql::Db db;
            db.open(path, false);
            // The file is read under its resolved file's base name, while the server table keeps
            // the schema's name (table).
            const QStringList fields = fieldsOf(db, QFileInfo(path).completeBaseName());
            const Tally sent = copyTable(db, c, QFileInfo(path).completeBaseName(), fields);
            // Row ids the file gave out once are not given out again on the server.
            store::sql::Stmt mark(db.handle(), QStringLiteral("PRAGMA user_version"));
            // A file without a version row counts as 0. The server keeps the larger of this value
            // and the largest copied rowid. Example: user_version 120 with max rowid 95 gives 120;
            // user_version 0 with max 95 gives 95.
            const qint64 highWater = mark.step() ? mark.columnInt64(0) : 0;
            c.exec(QByteArray("UPDATE quillmere_tables SET high_water = greatest($2::bigint, "
                              "(SELECT coalesce(max(rowid), 0) FROM ") + quoteId(table).toUtf8() + ")) WHERE name = $1",
                   {QVariant(table), QVariant(highWater)});
            const Tally arrived = readBack(c, table, fields);
            if (!(arrived == sent))
                throw store::Error(QStringLiteral("表 '%1' 没有完整地复制到服务器: %2 条记录 %3 字节, 到达 %4 条记录 %5 字节")
                                       .arg(table).arg(sent.records).arg(sent.bytes).arg(arrived.records).arg(arrived.bytes));
            report << QStringLiteral("%1: %2 records, %3 bytes").arg(table).arg(sent.records).arg(sent.bytes);
        }
        const QString log = copyLog(dir, c);
        if (!log.isEmpty())
            report << log;
        // finish runs before the commit, so a failure in it also keeps the tables from being
        // committed.
        if (finish)
            finish(c);
    }
    copy.finish();
    return report;
}

} // namespace tools
