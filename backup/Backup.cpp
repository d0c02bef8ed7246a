// Writing a backup file and reading what it says of itself.
#include "backup/Backup.h"

#include "backup/Folder.h"
#include "backup/Records.h"
#include "core/Error.h"
#include "db/Engine.h"
#include "db/Engines.h"
#include "db/server/Logins.h"
#include "db/server/Postgres.h"
#include "db/server/ServerLog.h"
#include "db/EngineTexts.h"
#include "db/sqlite/Sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sqlite3.h>

#include <limits>
#include <map>
#include <memory>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace backup {

using detail::Db;
using detail::Print;
using detail::Steps;
using detail::Table;
using detail::tables;
using store::sql::quoteId;

// A linear search by name. A table not listed returns 0, the same as an empty one.
qint64 Info::records(const QString &table) const
{
    for (const TableInfo &t : tables) {
        if (t.table == table)
            return t.records;
    }
    return 0;
}

QString Info::engineText() const
{
    // Any engine value other than "server", including an empty one, reads as the files.
    return engine == QLatin1String("server") ? QStringLiteral("服务器") : QStringLiteral("文件");
}

// Reads the engine settings once, so a backup can then run on its own with nothing but this value.
// The login user and password are taken only when a server is set; for files they stay empty.
Place placeOf(const QString &dataDir)
{
    Place place;
    place.dataDir = dataDir;
    place.server = store::engineServer();
    place.busyTimeout = store::engineBusyTimeout();
    place.folder = folderFor(dataDir);
    if (!place.server.isEmpty()) {
        place.user = store::engineLoginUser();
        place.password = store::engineLoginPassword();
    }
    return place;
}

// An empty user means the connection string's own login. Otherwise the role is derived from the
// database named in the server string together with the user.
QString Place::serverLogin() const { return user.isEmpty() ? QString() : store::pg::loginRole(store::pg::databaseOf(server), user); }

QString Place::serverPassword() const { return user.isEmpty() ? QString() : store::pg::serverPassword(password); }

namespace {

// Written as the backup's "program" value.
const QString Program = QStringLiteral("Quillmere");

// Makes the two description tables, then one table per entry of tables(), in that order. The
// fields and types are parallel lists indexed together. This must run inside the copy's
// transaction, before any record is inserted.
void createLayout(Db &out)
{
    out.exec(QStringLiteral("CREATE TABLE quillmere_backup(name TEXT PRIMARY KEY, value)"));
    out.exec(QStringLiteral("CREATE TABLE quillmere_backup_tables(position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                            "records INTEGER NOT NULL, high_water INTEGER NOT NULL, fingerprint TEXT NOT NULL)"));
    for (const Table &t : tables()) {
        // The fields and declared types of the table files, so that a value
        // keeps the form it has there and SQLite can copy whole records.
        QStringList cols;
        for (int i = 0; i < t.fields.size(); ++i)
            cols << quoteId(t.fields[i]) + u' ' + t.types[i];
        out.exec(QStringLiteral("CREATE TABLE %1(%2)").arg(quoteId(t.name), cols.join(QStringLiteral(", "))));
    }
}

void writeDescription(Db &out, const Info &info)
{
    // One prepared statement is reset and rebound for each value, rather than preparing a new
    // statement per value.
    store::sql::Stmt put(out.handle(), QStringLiteral("INSERT INTO quillmere_backup(name, value) VALUES(?1, ?2)"));
    const std::vector<std::pair<QString, QVariant>> values = {
        {QStringLiteral("format"), qlonglong(info.format)},
        {QStringLiteral("program"), info.program},
        {QStringLiteral("engine"), info.engine},
        {QStringLiteral("reason"), info.reason},
        {QStringLiteral("taken_at"), info.takenAt.toString(Qt::ISODateWithMs)},
        {QStringLiteral("took_ms"), qlonglong(info.tookMs)},
        {QStringLiteral("fingerprint"), info.fingerprint},
        {QStringLiteral("log_entries"), qlonglong(info.logEntries)},
    };
    for (const auto &[name, value] : values) {
        put.reset();
        put.bind(1, name);
        put.bind(2, value);
        put.step();
    }
    store::sql::Stmt table(out.handle(), QStringLiteral("INSERT INTO quillmere_backup_tables VALUES(?1, ?2, ?3, ?4, ?5)"));
    for (size_t i = 0; i < info.tables.size(); ++i) {
        const TableInfo &t = info.tables[i];
        table.reset();
        // Positions are numbered from 1 in the tables' order; describeOpen reads them back ordered
        // by position.
        table.bind(1, qlonglong(i + 1));
        table.bind(2, t.table);
        table.bind(3, qlonglong(t.records));
        table.bind(4, qlonglong(t.highWater));
        table.bind(5, t.fingerprint);
        table.step();
    }
}

// The overall fingerprint is built from each table's name, record count and print, in table order;
// verify recomputes it the same way.
void finishPrints(Info &info)
{
    std::vector<QString> names, prints;
    std::vector<qint64> records;
    for (const TableInfo &t : info.tables) {
        names.push_back(t.table);
        records.push_back(t.records);
        prints.push_back(t.fingerprint);
    }
    info.fingerprint = detail::overallPrint(names, records, prints);
}

// The fingerprint of the records a copy reads, added row by row.
struct PrintRow {
    Print *print;
    qint64 rows;
};

// An SQLite function called once for each row the copy selects, with all of that row's columns. It
// adds each value to the print and counts the row. It returns 1 so that the WHERE clause keeps
// every row.
void printRow(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    auto *row = static_cast<PrintRow *>(sqlite3_user_data(context));
    for (int i = 0; i < argc; ++i)
        row->print->add(argv[i]);
    ++row->rows;
    sqlite3_result_int(context, 1);
}

// Keeps the windows painting and takes a cancel while one statement runs.
struct Interrupt {
    Steps *steps;
    qint64 done;
    const qint64 *rows = nullptr; // what the statement has done so far
    bool cancelled = false;
};

// SQLite's progress handler. It reports the rows done so far to steps.at, which throws Cancelled
// when the user cancels. The exception is caught here so that it never passes through SQLite's own
// frames. Returning 1 makes SQLite abort the statement with an error; copyFiles then uses the flag
// to turn that error back into Cancelled.
int interruptCheck(void *p)
{
    auto *i = static_cast<Interrupt *>(p);
    try {
        i->steps->at(i->done + (i->rows ? *i->rows : 0));
    } catch (const Cancelled &) {
        i->cancelled = true;
        return 1;
    }
    return 0;
}

// The six files attached to the backup's connection, read in one
// transaction: each file's read lock is taken at the start and held to the
// end, so a program writing meanwhile waits, and the copy is one moment.
// Without copy the records are only read for their fingerprints.
void copyFiles(Db &out, const QString &dir, Info &info, Steps &steps, bool copy)
{
    QStringList schemas;
    for (const Table &t : tables()) {
        // The schemas are named s1, s2, and so on, in the order of tables(), so schemas[i] always
        // belongs to tables()[i].
        const QString schema = QStringLiteral("s%1").arg(schemas.size() + 1);
        out.attach(store::Engine::resolveFile(dir, t.file), schema);
        schemas << schema;
    }
    // The change log, read in the same transaction as the records.
    const QString logFile = QDir(dir).filePath(store::ChangeLogFile);
    // The log is carried only when copying and only when its file exists; otherwise
    // info.logEntries stays -1.
    const bool withLog = copy && QFileInfo(logFile).isFile();
    if (withLog)
        out.attach(logFile, QStringLiteral("slog"));
    // When copying, this transaction stays open for the caller (take), which writes the
    // description and commits. When only reading, it is committed at the end of this function.
    out.exec(QStringLiteral("BEGIN"));
    if (copy)
        createLayout(out);
    // The records are counted inside the transaction, so the total matches what is read next. It
    // serves only as the progress total.
    qint64 total = 0;
    for (size_t i = 0; i < tables().size(); ++i)
        total += out.scalar(QStringLiteral("SELECT count(*) FROM %1.%2").arg(schemas[int(i)], quoteId(tables()[i].name)));
    steps.setTotal(total);
    qint64 done = 0;
    for (size_t i = 0; i < tables().size(); ++i) {
        const Table &t = tables()[i];
        const QString schema = schemas[int(i)];
        Print print;
        qint64 records = 0;
        if (copy) {
            // One pass: each record is added to the fingerprint as it is
            // copied. The row ids are named: a copy of whole records would
            // number them anew, and the gaps that deletions left are part of
            // the records.
            PrintRow row{&print, 0};
            const QString statement = QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM %3.%1 WHERE qm_print(%2) ORDER BY rowid")
                                          .arg(quoteId(t.name), t.columns(), schema);
            // Registered anew for each table, pointing at that table's row counter.
            // SQLITE_DIRECTONLY lets it be called only from top-level SQL, not from triggers or
            // views.
            sqlite3_create_function_v2(out.handle(), "qm_print", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &row, printRow, nullptr, nullptr, nullptr);
            Interrupt interrupt{&steps, done, &row.rows};
            // Called every 100000 virtual-machine steps, so the windows keep painting and a cancel
            // is seen during one long statement.
            sqlite3_progress_handler(out.handle(), 100000, interruptCheck, &interrupt);
            try {
                out.exec(statement);
            } catch (const store::Error &) {
                // The handler is removed on both paths, so it never points at this table's
                // Interrupt once the table is done.
                sqlite3_progress_handler(out.handle(), 0, nullptr, nullptr);
                if (interrupt.cancelled)
                    throw Cancelled(QStringLiteral("备份已取消"));
                throw;
            }
            sqlite3_progress_handler(out.handle(), 0, nullptr, nullptr);
            records = row.rows;
            // The rows inserted must equal the rows that passed through the print. Otherwise the
            // fingerprint would describe records the file does not hold.
            if (sqlite3_changes64(out.handle()) != records)
                throw store::Error(QStringLiteral("表 '%1' 没有完整地复制到备份文件").arg(t.name));
        } else {
            // The fingerprint-only pass: printTable reads the table and reports its progress
            // relative to the rows already done.
            records = detail::printTable(out, schema, t, print, [&](qint64 n) { steps.at(done + n); });
        }
        done += records;
        steps.at(done);
        TableInfo ti;
        ti.table = t.name;
        ti.records = records;
        // The high-water mark is the attached file's user_version.
        ti.highWater = out.scalar(QStringLiteral("PRAGMA %1.user_version").arg(schema));
        ti.fingerprint = print.text();
        info.tables.push_back(ti);
    }
    if (withLog) {
        const QString log = quoteId(store::ChangeLogTable);
        // The log table is made whenever the log file exists, even if the file lacks the table, in
        // which case the backup carries 0 entries.
        out.exec(QStringLiteral("CREATE TABLE main.%1(%2)").arg(log, QString::fromUtf8(store::ChangeLogColumns)));
        if (out.scalar(QStringLiteral("SELECT count(*) FROM slog.sqlite_master WHERE name = '%1'").arg(store::ChangeLogTable)) > 0)
            out.exec(QStringLiteral("INSERT INTO main.%1 SELECT * FROM slog.%1 ORDER BY rowid").arg(log));
        info.logEntries = out.scalar(QStringLiteral("SELECT count(*) FROM main.%1").arg(log));
    }
    // Only the read-only pass ends its transaction here; a copy's transaction is committed by
    // take.
    if (!copy)
        out.exec(QStringLiteral("COMMIT"));
}

// One snapshot of the server's tables: repeatable read, read only.
void copyServer(Db *out, const Place &place, Info &info, Steps &steps)
{
    // With out null, the records are only read for their fingerprints and nothing is written. The
    // server's transaction is committed only at the end of the function.
    store::pg::Connection c(place.server, place.serverLogin(), place.serverPassword());
    c.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    std::map<QString, std::pair<qint64, qint64>> catalogue; // name -> (high water, records)
    const store::pg::Result cat = c.exec(QStringLiteral("SELECT name, high_water, records FROM quillmere_tables"));
    qint64 total = 0;
    for (int i = 0; i < cat.rows(); ++i) {
        catalogue[cat.text(i, 0)] = {cat.int64(i, 1), cat.int64(i, 2)};
        // The total comes from the catalogue's counts and is used only for progress; each table's
        // records are counted as they are read.
        total += cat.int64(i, 2);
    }
    steps.setTotal(total);
    qint64 done = 0;
    for (const Table &t : tables()) {
        Print print;
        QStringList marks;
        // One placeholder per field; for a width of 3 this gives "?1,?2,?3".
        for (int i = 1; i <= t.width(); ++i)
            marks << QStringLiteral("?%1").arg(i);
        std::unique_ptr<store::sql::Stmt> insert;
        if (out)
            insert = std::make_unique<store::sql::Stmt>(
                out->handle(), QStringLiteral("INSERT INTO main.%1(%2) VALUES(%3)").arg(quoteId(t.name), t.columns(), marks.join(u',')));
        qint64 copied = 0;
        detail::readServerTable(c, t, [&](const std::vector<QVariant> &row) {
            if (insert)
                insert->reset();
            for (size_t i = 0; i < row.size(); ++i) {
                if (insert)
                    insert->bind(int(i) + 1, row[i]);
                print.add(row[i]);
            }
            if (insert)
                insert->step();
            ++copied;
            // Progress is reported every 4096 rows across all tables, not per table.
            if (++done % 4096 == 0)
                steps.at(done);
        });
        const auto hw = catalogue.find(t.name);
        // A table missing from the catalogue is refused only after it has been read, and before
        // its entry is recorded.
        if (hw == catalogue.end())
            throw store::Error(QStringLiteral("数据库服务器 '%1' 上找不到表 '%2'").arg(c.server(), t.name));
        TableInfo ti;
        ti.table = t.name;
        ti.records = copied;
        ti.highWater = hw->second.first;
        ti.fingerprint = print.text();
        info.tables.push_back(ti);
    }
    // The change log, read in the same snapshot as the records, in the form
    // the files keep it: each entry's account and its local time.
    if (out && store::pg::hasChangeLog(c)) {
        const QString log = quoteId(store::ChangeLogTable);
        out->exec(QStringLiteral("CREATE TABLE main.%1(%2)").arg(log, QString::fromUtf8(store::ChangeLogColumns)));
        store::sql::Stmt put(out->handle(), QStringLiteral("INSERT INTO main.%1 VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)").arg(log));
        qint64 entries = 0;
        store::pg::readChangeLog(c, QDateTime(), [&](store::pg::StoredEntry &&e) {
            put.reset();
            put.bind(1, qlonglong(e.id));
            // An invalid time is stored as NULL; otherwise it is stored as ISO text with
            // milliseconds.
            put.bind(2, e.at.isValid() ? QVariant(e.at.toString(Qt::ISODateWithMs)) : QVariant());
            put.bind(3, e.login);
            put.bind(4, e.host);
            put.bind(5, e.program);
            put.bind(6, e.operation);
            // An undoes value of 0 or less is stored as NULL.
            put.bind(7, e.undoes > 0 ? QVariant(qlonglong(e.undoes)) : QVariant());
            put.bind(8, e.content);
            put.step();
            ++entries;
        });
        info.logEntries = entries;
    }
    c.exec(QStringLiteral("COMMIT"));
}

// On systems other than Windows, syncs the folder itself so that the rename's new entry reaches
// the disk. If the folder cannot be opened, this is silently skipped.
void syncDirectory(const QString &dir)
{
#ifdef Q_OS_WIN
    // NTFS keeps a folder's entries in its journal: the files' own flushes
    // are what a backup has to wait for.
    Q_UNUSED(dir);
#else
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

std::map<QString, QVariant> readValues(Db &db)
{
    std::map<QString, QVariant> values;
    store::sql::Stmt st(db.handle(), QStringLiteral("SELECT name, value FROM quillmere_backup"));
    // The name column is the table's primary key, so each name appears once.
    while (st.step())
        values[st.column(0).toString()] = st.column(1);
    return values;
}

// Used for a file that has no backup description or does not match the six tables.
QString notBackup(const QString &file)
{
    return QStringLiteral("'%1' 不是本系统的备份文件").arg(detail::fileText(file));
}

// Used for a backup whose description or records cannot be read.
QString damaged(const QString &file)
{
    return QStringLiteral("备份文件 '%1' 已损坏,不能使用").arg(detail::fileText(file));
}

// Checks in order: the catalogue is readable, the description table exists, the format is present
// and in range, the table list can be read, and the tables match tables() by count and name in
// order. Each failure is Refused.
Info describeOpen(Db &db, const QString &file)
{
    Info info;
    info.path = file;
    std::map<QString, QVariant> values;
    qint64 described = 0;
    try {
        described = db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'quillmere_backup'"));
    } catch (const store::Error &) {
        // An SQLite file whose catalogue cannot be read is a damaged one.
        QFile f(file);
        // Only the 16-byte SQLite header decides between a damaged SQLite file and a file that is
        // not SQLite at all.
        const bool sqlite = f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
        throw Refused(sqlite ? damaged(file) : notBackup(file));
    }
    if (described == 0)
        throw Refused(notBackup(file));
    try {
        values = readValues(db);
    } catch (const store::Error &) {
        throw Refused(damaged(file));
    }
    if (!values.count(QStringLiteral("format")))
        throw Refused(notBackup(file));
    info.format = values[QStringLiteral("format")].toInt();
    // A format of 2 or more is refused with the version text. A value that does not read as a
    // number converts to 0 and is refused by the next check.
    if (info.format > Format)
        throw Refused(QStringLiteral("备份文件 '%1' 来自较新版本的程序(格式 %2),本程序只能使用格式 %3 及以前的备份")
                          .arg(detail::fileText(file))
                          .arg(info.format)
                          .arg(Format));
    if (info.format < 1)
        throw Refused(notBackup(file));
    info.program = values[QStringLiteral("program")].toString();
    info.engine = values[QStringLiteral("engine")].toString();
    info.reason = values[QStringLiteral("reason")].toString();
    // Parsed in the written ISO form, then converted to local time.
    info.takenAt = QDateTime::fromString(values[QStringLiteral("taken_at")].toString(), Qt::ISODateWithMs).toLocalTime();
    info.tookMs = values[QStringLiteral("took_ms")].toLongLong();
    info.fingerprint = values[QStringLiteral("fingerprint")].toString();
    // Files without this value keep logEntries at -1, which makes verify skip the log check.
    if (values.count(QStringLiteral("log_entries")))
        info.logEntries = values[QStringLiteral("log_entries")].toLongLong();
    try {
        store::sql::Stmt st(db.handle(), QStringLiteral("SELECT name, records, high_water, fingerprint FROM quillmere_backup_tables ORDER BY position"));
        while (st.step())
            info.tables.push_back({st.column(0).toString(), st.columnInt64(1), st.columnInt64(2), st.column(3).toString()});
    } catch (const store::Error &) {
        throw Refused(damaged(file));
    }
    if (info.tables.size() != tables().size())
        throw Refused(notBackup(file));
    for (size_t i = 0; i < tables().size(); ++i) {
        if (info.tables[i].table != tables()[i].name)
            throw Refused(notBackup(file));
    }
    return info;
}

Db openBackup(const QString &file)
{
    // Missing and unreadable files get their own FileError text; a file that SQLite cannot open as
    // a database is refused as not a backup.
    if (!QFileInfo(file).isFile())
        throw FileError(QStringLiteral("找不到备份文件 '%1'").arg(detail::fileText(file)));
    if (!QFileInfo(file).isReadable())
        throw FileError(QStringLiteral("无法读取备份文件 '%1'").arg(detail::fileText(file)));
    try {
        return Db(file, Db::ReadOnly);
    } catch (const FileError &) {
        throw Refused(notBackup(file));
    }
}

} // namespace

Info describe(const QString &file)
{
    Db db = openBackup(file);
    return describeOpen(db, file);
}

// Reads every record again and compares, in order: each table's count and print with its
// description, then the overall fingerprint, then the log's entry count. The progress total is the
// sum of the described record counts.
Info verify(const QString &file, const ProgressFn &progress)
{
    Db db = openBackup(file);
    Info info = describeOpen(db, file);
    Steps steps(progress, QStringLiteral("检查已取消"));
    qint64 total = 0;
    for (const TableInfo &t : info.tables)
        total += t.records;
    steps.setTotal(total);
    qint64 done = 0;
    std::vector<QString> names, prints;
    std::vector<qint64> records;
    for (size_t i = 0; i < tables().size(); ++i) {
        const Table &t = tables()[i];
        Print print;
        qint64 n = 0;
        try {
            n = detail::printTable(db, QStringLiteral("main"), t, print, [&](qint64 at) { steps.at(done + at); });
        } catch (const store::Error &) {
            throw Refused(damaged(file));
        }
        done += n;
        if (n != info.tables[i].records || print.text() != info.tables[i].fingerprint)
            throw Refused(QStringLiteral("备份文件 '%1' 中表 '%2' 的记录与备份时的指纹不符,文件已被修改或损坏")
                              .arg(detail::fileText(file), t.name));
        names.push_back(t.name);
        records.push_back(n);
        prints.push_back(print.text());
    }
    if (detail::overallPrint(names, records, prints) != info.fingerprint)
        throw Refused(QStringLiteral("备份文件 '%1' 的说明与其记录不符,文件已被修改或损坏").arg(detail::fileText(file)));
    if (info.logEntries >= 0) {
        qint64 entries = -1;
        try {
            // A log table that cannot be read leaves entries at -1, which cannot equal a
            // logEntries of 0 or more, so the file is refused.
            entries = db.scalar(QStringLiteral("SELECT count(*) FROM main.%1").arg(quoteId(store::ChangeLogTable)));
        } catch (const store::Error &) {
        }
        if (entries != info.logEntries)
            throw Refused(QStringLiteral("备份文件 '%1' 中的变更记录不完整,文件已被修改或损坏").arg(detail::fileText(file)));
    }
    return info;
}

// The files are read through an in-memory database that attaches them; the server is read with no
// output database. Path, program and reason are left empty.
Info fingerprintNow(const Place &place, const ProgressFn &progress)
{
    Info info;
    info.format = Format;
    info.engine = place.server.isEmpty() ? QStringLiteral("files") : QStringLiteral("server");
    Steps steps(progress, QStringLiteral("检查已取消"));
    if (place.server.isEmpty()) {
        Db scratch(QStringLiteral(":memory:"), Db::Create);
        sqlite3_busy_timeout(scratch.handle(), place.busyTimeout);
        copyFiles(scratch, place.dataDir, info, steps, false);
    } else {
        copyServer(nullptr, place, info, steps);
    }
    finishPrints(info);
    return info;
}

namespace {

// What the user reads when a backup could not be written: where, and that
// the records themselves are as they were.
QString notWritten(const QString &path, const QString &why)
{
    const QString folder = detail::fileText(QFileInfo(path).absolutePath());
    // A full disk is recognised by comparing with the engine's own text for it.
    if (why == store::texts::diskFull())
        return QStringLiteral("备份文件夹 '%1' 所在的磁盘已满,备份没有完成。数据没有改变。").arg(folder);
    return QStringLiteral("%1\n备份没有完成(备份文件夹 '%2'),数据没有改变。").arg(why, folder);
}

} // namespace

// The file is first written to a ".part" name beside the target, under a lock, then verified, then
// renamed. Every failure removes the part file. The lock is released when it goes out of scope,
// after the rename or the removal.
Info take(const Place &place, const QString &file, const QString &reason, const ProgressFn &progress)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    if (QFileInfo::exists(path))
        throw FileError(QStringLiteral("备份文件 '%1' 已存在").arg(detail::fileText(path)));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw FileError(QStringLiteral("无法建立备份文件夹 '%1',备份没有完成。数据没有改变。").arg(detail::fileText(folder)));
        // A folder of our own making holds the accounts: its owner's only.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Written under a name no backup has, and renamed only when whole and
    // checked. The lock beside it says that the file is being written: a
    // part without it was cut off (the program ended or was killed) and is
    // removed by the next program that looks (removeLeftovers).
    const QString part = path + QStringLiteral(".part");
    QLockFile writing(detail::partLockName(part));
    writing.setStaleLockTime(0);
    // tryLock(0) does not wait: another program holding the lock refuses this backup at once.
    if (!writing.tryLock(0))
        throw FileError(QStringLiteral("备份文件 '%1' 正由另一个程序写入").arg(detail::fileText(path)));
    // Removes any part left from an earlier run, since NewOnly fails on an existing file.
    QFile::remove(part);
    {
        // Readable by the user who writes it only: a backup holds the accounts.
        QFile created(part);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw FileError(notWritten(path, QStringLiteral("无法在备份文件夹中建立文件 '%1'").arg(detail::fileText(part))));
    }
    QElapsedTimer timer;
    timer.start();
    Info info;
    info.path = path;
    info.format = Format;
    info.program = Program;
    info.engine = place.server.isEmpty() ? QStringLiteral("files") : QStringLiteral("server");
    info.reason = reason;
    info.takenAt = QDateTime::currentDateTime();
    Steps steps(progress, QStringLiteral("备份已取消"));
    try {
        {
            // Opened in its own scope, so the file is closed before verify reopens it.
            Db out(part, Db::ReadWrite);
            sqlite3_busy_timeout(out.handle(), place.busyTimeout);
            // No journal for a file nobody else sees yet; synced once at the end.
            out.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL; PRAGMA cache_size=-16384"));
            if (place.server.isEmpty()) {
                copyFiles(out, place.dataDir, info, steps, true);
            } else {
                // For the files, copyFiles begins the transaction and makes the layout itself; for
                // the server, both are done here.
                out.exec(QStringLiteral("BEGIN"));
                createLayout(out);
                copyServer(&out, place, info, steps);
            }
            finishPrints(info);
            info.tookMs = timer.elapsed();
            writeDescription(out, info);
            out.exec(QStringLiteral("COMMIT"));
        }
        // Reads the written file back in full and compares its fingerprint with the one computed
        // while copying.
        const Info written = verify(part);
        if (written.fingerprint != info.fingerprint)
            throw store::Error(QStringLiteral("备份文件 '%1' 写入后检查不符").arg(detail::fileText(path)));
        // The test hook runs after the check and before the rename.
        detail::stage(QStringLiteral("backup-written"));
        if (!QFile::rename(part, path))
            throw FileError(notWritten(path, QStringLiteral("无法写入备份文件 '%1'").arg(detail::fileText(path))));
        syncDirectory(folder);
    } catch (const Cancelled &) {
        QFile::remove(part);
        throw;
    } catch (const FileError &) {
        QFile::remove(part);
        throw;
    } catch (const Refused &e) {
        // The file just written does not read back as it was written.
        QFile::remove(part);
        // A file refused on reading back is reported as a failed write, not as a refused backup.
        throw store::Error(notWritten(path, e.text()));
    } catch (const store::TransactionLost &) {
        QFile::remove(part);
        throw;
    } catch (const store::Error &e) {
        QFile::remove(part);
        // Disk-full errors are turned into FileError with the folder named; other errors pass
        // through as they are.
        if (e.text() == store::texts::diskFull())
            throw FileError(notWritten(path, e.text()));
        throw;
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    return info;
}

// Counts the records at place now: the server's come from its catalogue, and a table missing there
// gets 0 records and 0 high water. Each file is opened on its own, so the file counts are not
// taken as of one moment.
std::vector<TableInfo> currentCounts(const Place &place)
{
    std::vector<TableInfo> out;
    if (!place.server.isEmpty()) {
        store::pg::Connection c(place.server, place.serverLogin(), place.serverPassword());
        const store::pg::Result r = c.exec(QStringLiteral("SELECT name, records, high_water FROM quillmere_tables"));
        for (const Table &t : tables()) {
            TableInfo ti{t.name, 0, 0, QString()};
            for (int i = 0; i < r.rows(); ++i) {
                if (r.text(i, 0) == t.name)
                    ti = {t.name, r.int64(i, 1), r.int64(i, 2), QString()};
            }
            out.push_back(ti);
        }
        return out;
    }
    for (const Table &t : tables()) {
        Db db(store::Engine::resolveFile(place.dataDir, t.file), Db::ReadOnly);
        sqlite3_busy_timeout(db.handle(), place.busyTimeout);
        out.push_back({t.name, db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoteId(t.name))),
                       db.scalar(QStringLiteral("PRAGMA user_version")), QString()});
    }
    return out;
}

} // namespace backup
