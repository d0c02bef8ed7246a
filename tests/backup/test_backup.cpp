// Backups and restores on either engine: one moment while another program
// writes, nothing half-made when killed, refusals that change nothing, the
// round trip between the engines, the rotation, and the command line.
#include "backup/Backup.h"
#include "backup/Folder.h"
#include "core/Globals.h"
#include "db/Engines.h"
#include "db/server/Postgres.h"
#include "db/server/ServerEngine.h"
#include "db/sqlite/Sqlite.h"
#include "data/Table.h"
#include "data/Walk.h"
#include "exchange/Import.h"
#include "db/Engines.h"
#include "office/Schema.h"
#include "tests/support/Fixture.h"
#include "tools/CreateTables.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>

namespace sch = store::schema;
using store::sql::Db;
using store::sql::Stmt;

namespace {

const char *const ChildVar = "QUILLMERE_BACKUP_CHILD";

QString env(const char *name) { return qEnvironmentVariable(name); }

// Another program storing a student with three scores per action, the
// scores numbered on from the highest, until it is killed.
int writerMain()
{
    const QString dir = env("QUILLMERE_BACKUP_DIR"), server = env("QUILLMERE_BACKUP_SERVER");
    const unsigned long pause = env("QUILLMERE_BACKUP_PAUSE").isEmpty() ? 2 : env("QUILLMERE_BACKUP_PAUSE").toULong();
    const unsigned long hold = env("QUILLMERE_BACKUP_HOLD").toULong(); // ms the action keeps its lock
    if (!server.isEmpty()) {
        store::pg::Connection c(server);
        for (int k = 0;; ++k) {
            c.exec(QStringLiteral("BEGIN; %1").arg(QLatin1String(store::OfficeWriteLock)));
            c.exec(QByteArray("INSERT INTO \"学生信息表\"(\"学号\") VALUES($1)"), {QVariant(QStringLiteral("W%1").arg(k))});
            for (int i = 0; i < 3; ++i)
                c.exec(QByteArray("INSERT INTO \"学生成绩表\"(\"序号\", \"学号\", \"科目\") "
                                  "SELECT coalesce(max(\"序号\"), 0) + 1, $1, 'x' FROM \"学生成绩表\""),
                       {QVariant(QStringLiteral("W%1").arg(k))});
            c.exec(QStringLiteral("COMMIT"));
            QThread::msleep(pause); // a clerk's next action
        }
    }
    Db db;
    db.open(QDir(dir).filePath(sch::StudentFile), false);
    sqlite3_busy_timeout(db.handle(), 20000);
    Stmt attach(db.handle(), QStringLiteral("ATTACH DATABASE ?1 AS s"));
    attach.bind(1, QDir(dir).filePath(sch::ScoreFile));
    attach.step();
    for (int k = 0;; ++k) {
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        Stmt student(db.handle(), QStringLiteral("INSERT INTO main.\"学生信息表\"(\"学号\") VALUES(?1)"));
        student.bind(1, QStringLiteral("W%1").arg(k));
        student.step();
        for (int i = 0; i < 3; ++i) {
            Stmt score(db.handle(), QStringLiteral("INSERT INTO s.\"学生成绩表\"(\"序号\", \"学号\", \"科目\") "
                                                   "SELECT coalesce(max(\"序号\"), 0) + 1, ?1, 'x' FROM s.\"学生成绩表\""));
            score.bind(1, QStringLiteral("W%1").arg(k));
            score.step();
        }
        QThread::msleep(hold);
        db.exec(QStringLiteral("COMMIT"));
        QThread::msleep(pause);
    }
}

// A backup or a restore that stops for good at a named point, after saying
// so in a marker file, so that the test can kill it there.
int stoppedMain(const QString &what)
{
    const QString mark = env("QUILLMERE_BACKUP_MARK");
    backup::setStageHookForTesting([mark](const QString &) {
        QFile f(mark);
        f.open(QIODevice::WriteOnly);
        f.close();
        QThread::sleep(120);
    });
    const backup::Place place{env("QUILLMERE_BACKUP_DIR"), env("QUILLMERE_BACKUP_SERVER"), 5000, QString()};
    try {
        if (what == QLatin1String("backup"))
            backup::take(place, env("QUILLMERE_BACKUP_FILE"), QStringLiteral("test"));
        else
            backup::restore(place, env("QUILLMERE_BACKUP_FILE"));
    } catch (const store::Error &e) {
        qWarning("%s", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

// The entries of a change log kept in an SQLite file (the files' log, or a
// backup's), every field as stored.
QList<QVariantList> logRows(const QString &path)
{
    Db db;
    db.open(path, false);
    Stmt st(db.handle(), QStringLiteral("SELECT * FROM \"%1\" ORDER BY \"序号\"").arg(store::ChangeLogTable));
    QList<QVariantList> rows;
    while (st.step()) {
        QVariantList row;
        for (int i = 0; i < st.columnCount(); ++i)
            row << st.column(i);
        rows << row;
    }
    return rows;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class BackupTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void backupWhileAnotherProgramWritesIsOneMoment();
    void killedBackupLeavesNoBackupAndTheRecords();
    void killedRestoreLeavesTheOldRecordsWhole();
    void restoreReplacesEverythingAndKeepsNumbering();
    void badFilesAreRefusedAndNothingChanges_data();
    void badFilesAreRefusedAndNothingChanges();
    void cancelledBackupLeavesNothing();
    void roundTripBetweenTheEngines();
    void gapsAfterDeletionsSurviveEveryRoundTrip();
    void rotationOverAMonthOfStarts();
    void backupBeforeAChange();
    void aDayOfBackupsKeepsWhatTheRulesSay();
    void commandLine();
    void commandLineImportBesideABusyClerk();

private:
    // Students S1..S3 (one with an empty self-numbered field), scores,
    // classes, an account with bytes for a password.
    void seed(fixture::DataDir &d);
    // n records at once; values: SQL over i = 1..n.
    void fill(const QString &file, const QString &columns, const QString &values, int n);
    // What a backup of the records now says of them: each table's records
    // and fingerprint.
    QStringList state(const backup::Place &place);
    backup::Place place() const { return backup::Place{m_dir->path(), m_dir->server(), 5000, QString()}; }
    // This test program as another program on the records: the writer, or a
    // backup or restore of file.
    QProcessEnvironment childEnvironment(const QString &what, const QString &file = QString()) const;
    // Runs the backup or restore of file in another process, and kills it
    // with SIGKILL where it stops; false when it never got there.
    bool killAtStage(const QString &what, const QString &file, const std::function<void()> &whileStopped = {});
    // Deletes a student as the student window does: its scores first, the
    // scores renumbered 1 ... n, then the student; committed.
    void deleteAsTheProgramDoes(const QString &number);
    // The row ids of a table, in order.
    QList<qint64> rowids(const QString &fileName);
    // Imports students (CSV rows after the header 学号,姓名) as the program
    // does: a backup before the change, then the import, committed.
    void importStudents(const QByteArray &rows);
    // Runs quillmere-data on the records' files; its exit code.
    int runData(const QStringList &args, QString *out = nullptr, QString *err = nullptr,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<fixture::DataDir> m_dir;
};

void BackupTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_dir = std::make_unique<fixture::DataDir>(true, m_root->path());
    seed(*m_dir);
}

void BackupTest::cleanup()
{
    m_dir.reset();
    m_root.reset();
}

void BackupTest::seed(fixture::DataDir &d)
{
    d.addStudent(QStringLiteral("S1"), QStringLiteral("张三"), QStringLiteral("C1"));
    d.addStudent(QStringLiteral("S2"), QStringLiteral("李四"), QStringLiteral("C1"));
    d.addStudent(QStringLiteral("S3"), QStringLiteral("王五"));
    d.exec(sch::StudentFile, QStringLiteral("UPDATE $T SET \"出生日期\" = '1985-03-02' WHERE \"学号\" = 'S1'"));
    d.exec(sch::StudentFile, QStringLiteral("UPDATE $T SET \"序号\" = NULL WHERE \"学号\" = 'S3'"));
    for (int i = 1; i <= 6; ++i)
        d.addScore(i, i <= 3 ? QStringLiteral("S1") : QStringLiteral("S2"), QStringLiteral("数学%1").arg(i), 60 + i);
    d.addClass(QStringLiteral("C1"), QStringLiteral("一班"));
    d.addCourse(QStringLiteral("K1"), QStringLiteral("数学"));
    d.addPlan(1, QStringLiteral("K1"), QStringLiteral("64"), 4);
    d.addAccount(QStringLiteral("admin"), QByteArray("da\x00mi\xffn", 7), QStringLiteral("1"));
}

void BackupTest::fill(const QString &file, const QString &columns, const QString &values, int n)
{
    if (m_dir->server().isEmpty())
        m_dir->exec(file, QStringLiteral("INSERT INTO $T(%1) WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %3) "
                                         "SELECT %2 FROM c").arg(columns, values).arg(n));
    else
        m_dir->exec(file, QStringLiteral("INSERT INTO $T(%1) SELECT %2 FROM generate_series(1, %3) AS i").arg(columns, values).arg(n));
}

QStringList BackupTest::state(const backup::Place &p)
{
    QTemporaryDir tmp;
    const backup::Info info = backup::take(p, tmp.filePath(QStringLiteral("state.sqlite")), QStringLiteral("state"));
    QStringList out;
    for (const backup::TableInfo &t : info.tables)
        out << QStringLiteral("%1 %2 %3").arg(t.table).arg(t.records).arg(t.fingerprint);
    return out;
}

QProcessEnvironment BackupTest::childEnvironment(const QString &what, const QString &file) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QString::fromLatin1(ChildVar), what);
    e.insert(QStringLiteral("QUILLMERE_BACKUP_DIR"), m_dir->path());
    e.insert(QStringLiteral("QUILLMERE_BACKUP_SERVER"), m_dir->server());
    e.insert(QStringLiteral("QUILLMERE_BACKUP_FILE"), file);
    e.insert(QStringLiteral("QUILLMERE_BACKUP_MARK"), m_root->filePath(QStringLiteral("mark")));
    return e;
}

void BackupTest::deleteAsTheProgramDoes(const QString &number)
{
    {
        store::TTable scores(QStringLiteral("Table_Scroce_2"));
        scores.setTableName(m_dir->path() + sch::ScoreFile);
        scores.setIndexName(QStringLiteral("primary"));
        scores.open();
        store::deleteMatchingAndRenumber(scores, QStringLiteral("学号"), number, QStringLiteral("序号"), [] {});
        store::TTable students(QStringLiteral("Table_stud"));
        students.setTableName(m_dir->path() + sch::StudentFile);
        students.open();
        store::deleteMatching(students, QStringLiteral("学号"), number, [] {});
    }
    store::commitAll();
}

QList<qint64> BackupTest::rowids(const QString &fileName)
{
    QList<qint64> ids;
    for (const QVariantList &row : m_dir->rows(fileName, QStringLiteral("SELECT rowid FROM $T ORDER BY rowid")))
        ids << row.first().toLongLong();
    return ids;
}

void BackupTest::importStudents(const QByteArray &rows)
{
    QTemporaryDir lists;
    QFile csv(lists.filePath(QStringLiteral("list.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("学号,姓名\n" + rows);
    csv.close();
    exchange::ImportOptions options;
    options.update = true;
    exchange::beforeImport = [](const QString &dir) { backup::takeBeforeChange(backup::placeOf(dir), QStringLiteral("导入之前")); };
    const exchange::ImportOutcome outcome = exchange::importTable(fixture::admin(), m_dir->path(), *exchange::findTable(QStringLiteral("学生信息表")), csv.fileName(), options);
    exchange::beforeImport = nullptr;
    store::commitAll();
    QVERIFY(outcome.written);
    QCOMPARE(outcome.added, rows.count('\n'));
}

int BackupTest::runData(const QStringList &args, QString *out, QString *err, const QProcessEnvironment &environment)
{
    const QString tool = qEnvironmentVariable("QUILLMERE_BIN_DIR") + QStringLiteral("/quillmere-data");
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(tool, QStringList{QStringLiteral("--data"), m_dir->path()} + args);
    p.waitForFinished(120000);
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool BackupTest::killAtStage(const QString &what, const QString &file, const std::function<void()> &whileStopped)
{
    const QString mark = m_root->filePath(QStringLiteral("mark"));
    QFile::remove(mark);
    QProcess child;
    child.setProcessEnvironment(childEnvironment(what, file));
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted())
        return false;
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(mark) && !deadline.hasExpired() && child.state() == QProcess::Running)
        QThread::msleep(20);
    const bool there = QFileInfo::exists(mark);
    if (there && whileStopped)
        whileStopped();
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    return there;
}

void BackupTest::backupWhileAnotherProgramWritesIsOneMoment()
{
    QProcess writer;
    writer.setProcessEnvironment(childEnvironment(QStringLiteral("writer")));
    writer.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(writer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_dir->count(sch::StudentFile) > 5, 20000);

    std::vector<qint64> studentsSeen;
    for (int round = 0; round < 4; ++round) {
        const QString file = m_root->filePath(QStringLiteral("moment%1.sqlite").arg(round));
        const backup::Info info = backup::take(place(), file, QStringLiteral("test"));
        QCOMPARE(backup::verify(file).fingerprint, info.fingerprint);
        // Every student the writer stored has its three scores, and the
        // scores are numbered 1..n without a gap: one moment of both files.
        Db db;
        db.open(file, false);
        Stmt st(db.handle(), QStringLiteral("SELECT (SELECT count(*) FROM \"学生信息表\" WHERE \"学号\" LIKE 'W%'), "
                                            "(SELECT count(*) FROM \"学生成绩表\" WHERE \"学号\" LIKE 'W%'), "
                                            "(SELECT count(*) FROM \"学生成绩表\"), (SELECT max(\"序号\") FROM \"学生成绩表\"), "
                                            "(SELECT count(DISTINCT \"序号\") FROM \"学生成绩表\")"));
        QVERIFY(st.step());
        QCOMPARE(st.columnInt64(1), 3 * st.columnInt64(0));
        QCOMPARE(st.columnInt64(3), st.columnInt64(2));
        QCOMPARE(st.columnInt64(4), st.columnInt64(2));
        QCOMPARE(info.records(QStringLiteral("学生成绩表")), st.columnInt64(2));
        studentsSeen.push_back(st.columnInt64(0));
        QTest::qWait(50);
    }
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished();
    // The writer really wrote while the backups were taken.
    QVERIFY(studentsSeen.front() > 0);
    QVERIFY(studentsSeen.back() > studentsSeen.front());
}

void BackupTest::killedBackupLeavesNoBackupAndTheRecords()
{
    const QStringList before = state(place());
    const QString file = m_root->filePath(QStringLiteral("Backup/quillmere-20261211-120000-manual.sqlite"));
    const QString folder = QFileInfo(file).absolutePath(), part = file + QStringLiteral(".part");
    // While the backup is being written, the next program's start leaves it be.
    QVERIFY(killAtStage(QStringLiteral("backup"), file, [&] {
        backup::removeLeftovers(folder);
        QVERIFY(QFileInfo::exists(part));
    }));

    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(backup::entries(folder).empty());
    QCOMPARE(state(place()), before);
    // Once its writer is gone, the next start removes what it left.
    QVERIFY(QFileInfo::exists(part));
    backup::removeLeftovers(folder);
    QCOMPARE(namesIn(folder), QStringList());
    // The cut-off file is not a backup anyone is offered, and a new backup
    // under the same name goes through.
    backup::take(place(), file, QStringLiteral("test"));
    QCOMPARE(backup::verify(file).tables.front().records, 3);
}

void BackupTest::killedRestoreLeavesTheOldRecordsWhole()
{
    const QString file = m_root->filePath(QStringLiteral("old.sqlite"));
    backup::take(place(), file, QStringLiteral("test"));
    m_dir->addStudent(QStringLiteral("S4"), QStringLiteral("赵六"));
    m_dir->exec(sch::ScoreFile, QStringLiteral("DELETE FROM $T WHERE \"序号\" > 3"));
    const QStringList before = state(place());

    // Killed with everything written and checked, not yet committed.
    QVERIFY(killAtStage(QStringLiteral("restore"), file));

    QCOMPARE(state(place()), before);
    QCOMPARE(m_dir->count(sch::StudentFile), 4);
    QCOMPARE(m_dir->count(sch::ScoreFile), 3);
}

void BackupTest::restoreReplacesEverythingAndKeepsNumbering()
{
    const QStringList taken = state(place());
    const QString file = m_root->filePath(QStringLiteral("a.sqlite"));
    backup::take(place(), file, QStringLiteral("test"));
    const qint64 highBefore = m_dir->highWater(sch::StudentFile);
    m_dir->addStudent(QStringLiteral("S4"), QStringLiteral("赵六"));
    m_dir->addStudent(QStringLiteral("S5"), QStringLiteral("钱七"));
    // As the program marks the row ids it gave out.
    if (m_dir->server().isEmpty())
        m_dir->exec(sch::StudentFile, QStringLiteral("PRAGMA user_version = 50"));
    else
        store::pg::Connection(m_dir->server()).exec(QStringLiteral("UPDATE quillmere_tables SET high_water = 50 WHERE name = '学生信息表'"));
    m_dir->exec(sch::ScoreFile, QStringLiteral("UPDATE $T SET \"成绩\" = 0"));
    m_dir->exec(sch::AccountFile, QStringLiteral("DELETE FROM $T"));
    const qint64 highAfterAdding = m_dir->highWater(sch::StudentFile);
    QVERIFY(highAfterAdding > highBefore);

    const backup::Info before = backup::restoreWithBackup(fixture::admin(), place(), file);
    QCOMPARE(state(place()), taken);
    // The empty self-numbered field stays empty.
    QCOMPARE(m_dir->rows(sch::StudentFile, QStringLiteral("SELECT count(*) FROM $T WHERE \"序号\" IS NULL")).first().first().toInt(), 1);
    // Row ids given out meanwhile are not given out again.
    QCOMPARE(m_dir->highWater(sch::StudentFile), highAfterAdding);
    // What was there before the restore is in the folder.
    QCOMPARE(before.records(QStringLiteral("学生信息表")), 5);
    QCOMPARE(before.records(QStringLiteral("系统帐户表")), 0);
    QCOMPARE(QFileInfo(before.path).absolutePath(), backup::folderFor(m_dir->path()));
    QVERIFY(backup::verify(before.path).fingerprint == before.fingerprint);
}

void BackupTest::badFilesAreRefusedAndNothingChanges_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("says");
    QTest::newRow("text file") << "text" << "不是本系统的备份文件";
    QTest::newRow("other SQLite database") << "foreign" << "不是本系统的备份文件";
    QTest::newRow("truncated") << "truncate" << "已损坏";
    QTest::newRow("changed record") << "change" << "指纹不符";
    QTest::newRow("changed description") << "count" << "指纹不符";
    QTest::newRow("newer format") << "newer" << "较新版本";
}

void BackupTest::badFilesAreRefusedAndNothingChanges()
{
    QFETCH(QString, damage);
    QFETCH(QString, says);
    // A file big enough that cutting it in half cuts records.
    fill(sch::StudentFile, QStringLiteral("\"学号\", \"姓名\""), QStringLiteral("'M' || i, '名字' || i"), 3000);
    const QString file = m_root->filePath(QStringLiteral("bad.sqlite"));
    backup::take(place(), file, QStringLiteral("test"));
    if (damage == QLatin1String("text") || damage == QLatin1String("foreign")) {
        QFile::remove(file);
        if (damage == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("学号,姓名\nS1,张三\n");
        } else {
            Db db;
            db.open(file, true);
            db.exec(QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES(1)"));
        }
    } else if (damage == QLatin1String("truncate")) {
        QFile f(file);
        QVERIFY(f.resize(f.size() / 2));
    } else {
        Db db;
        db.open(file, false);
        if (damage == QLatin1String("change"))
            db.exec(QStringLiteral("UPDATE \"学生信息表\" SET \"姓名\" = '改过' WHERE \"学号\" = 'M1500'"));
        else if (damage == QLatin1String("count"))
            db.exec(QStringLiteral("DELETE FROM \"学生成绩表\" WHERE \"序号\" = 6; "
                                   "UPDATE quillmere_backup_tables SET records = records - 1 WHERE name = '学生成绩表'"));
        else
            db.exec(QStringLiteral("UPDATE quillmere_backup SET value = %1 WHERE name = 'format'").arg(backup::Format + 1));
    }
    m_dir->addStudent(QStringLiteral("S9"), QStringLiteral("后来的"));
    const QStringList before = state(place());
    const QString folder = backup::folderFor(m_dir->path());
    const QStringList inFolder = namesIn(folder);
    try {
        backup::restoreWithBackup(fixture::admin(), place(), file);
        QFAIL("the file was taken");
    } catch (const backup::Refused &e) {
        QVERIFY2(e.text().contains(says), qPrintable(e.text()));
    }
    QCOMPARE(state(place()), before);
    // No backup of the current records was begun for a file that is refused.
    QCOMPARE(namesIn(folder), inFolder);
}

void BackupTest::cancelledBackupLeavesNothing()
{
    fill(sch::ScoreFile, QStringLiteral("\"序号\", \"学号\", \"科目\", \"成绩\""), QStringLiteral("i + 100, 'M' || i, '科目', 1"), 50000);
    const QString file = m_root->filePath(QStringLiteral("cancelled.sqlite"));
    int calls = 0;
    QVERIFY_THROWS_EXCEPTION(backup::Cancelled, backup::take(place(), file, QStringLiteral("test"), [&](qint64 done, qint64 total) {
        ++calls;
        return done < total / 2;
    }));
    QVERIFY(calls > 0);
    QCOMPARE(namesIn(m_root->path()).filter(QStringLiteral("cancelled")), QStringList());
}

void BackupTest::roundTripBetweenTheEngines()
{
    if (!fixture::onServer())
        QSKIP("needs the test server: runs in the server run");
    // files -> backup -> server -> backup -> files, with the gaps that
    // deletions leave in the row ids.
    deleteAsTheProgramDoes(QStringLiteral("S1"));
    m_dir->exec(sch::ScoreFile, QStringLiteral("DELETE FROM $T WHERE \"序号\" = 2"));
    QCOMPARE(rowids(sch::StudentFile), (QList<qint64>{2, 3}));
    QTemporaryDir filesA, filesB;
    tools::createDataDirectory(filesA.path());
    tools::createDataDirectory(filesB.path());
    const backup::Place a{filesA.path() + u'/', QString(), 5000, QString()}, b{filesB.path() + u'/', QString(), 5000, QString()};
    // The seeded server records go to files first, so the files hold what
    // the program stores on either engine.
    const QString seed = m_root->filePath(QStringLiteral("seed.sqlite"));
    backup::take(place(), seed, QStringLiteral("test"));
    backup::restore(a, seed);
    {
        // Row ids up to 40 were given out once.
        Db db;
        db.open(QDir(a.dataDir).filePath(sch::StudentFile), false);
        db.exec(QStringLiteral("PRAGMA user_version = 40"));
    }
    const QStringList original = state(a);

    const QString one = m_root->filePath(QStringLiteral("one.sqlite")), two = m_root->filePath(QStringLiteral("two.sqlite"));
    const backup::Info fromFiles = backup::take(a, one, QStringLiteral("test"));
    QCOMPARE(fromFiles.engine, QStringLiteral("files"));
    m_dir->exec(sch::StudentFile, QStringLiteral("DELETE FROM $T"));
    // The files' log goes along and comes back: a server whose log was
    // lost (emptied) takes the backup's entries back before its own.
    const QList<QVariantList> filesLog = logRows(QDir(a.dataDir).filePath(store::ChangeLogFile));
    QVERIFY(!filesLog.isEmpty());
    QCOMPARE(fromFiles.logEntries, qint64(filesLog.size()));
    m_dir->exec(store::ChangeLogFile, QStringLiteral("DELETE FROM $T"));
    backup::restore(place(), one);
    QCOMPARE(rowids(sch::StudentFile), (QList<qint64>{2, 3}));
    const backup::Info fromServer = backup::take(place(), two, QStringLiteral("test"));
    QCOMPARE(fromServer.engine, QStringLiteral("server"));
    QCOMPARE(fromServer.fingerprint, fromFiles.fingerprint);
    backup::restore(b, two);
    QCOMPARE(state(b), original);
    const QList<QVariantList> serverLog = logRows(two);
    QCOMPARE(fromServer.logEntries, qint64(filesLog.size() + 1));
    QCOMPARE(serverLog.mid(0, filesLog.size()), filesLog);
    QVERIFY2(serverLog.back()[5].toString().startsWith(QStringLiteral("恢复数据 (")), qPrintable(serverLog.back()[5].toString()));
    QCOMPARE(serverLog.back()[0].toLongLong(), filesLog.back()[0].toLongLong() + 1);
    QCOMPARE(logRows(QDir(b.dataDir).filePath(store::ChangeLogFile)).mid(0, serverLog.size()), serverLog);
    // The server's catalogue counts what it holds, and its numbering is
    // carried over.
    for (const backup::TableInfo &t : backup::currentCounts(place()))
        QCOMPARE(t.records, fromFiles.records(t.table));
    QCOMPARE(fromFiles.tables.front().highWater, 40);
    QCOMPARE(fromServer.tables.front().highWater, 40);
    QCOMPARE(backup::currentCounts(b).front().highWater, 40);
}

void BackupTest::gapsAfterDeletionsSurviveEveryRoundTrip()
{
    fill(sch::StudentFile, QStringLiteral("\"学号\", \"姓名\""), QStringLiteral("'M' || i, '名字' || i"), 40);
    fill(sch::ScoreFile, QStringLiteral("\"序号\", \"学号\", \"科目\", \"成绩\""), QStringLiteral("i + 6, 'M' || (i % 40 + 1), '科目' || (i % 3), i % 100"), 120);
    // As a clerk deletes in the program, and as another SQLite tool (or
    // psql) deletes: row ids with gaps, the scores renumbered.
    deleteAsTheProgramDoes(QStringLiteral("S2"));
    deleteAsTheProgramDoes(QStringLiteral("M7"));
    m_dir->exec(sch::StudentFile, QStringLiteral("DELETE FROM $T WHERE \"学号\" IN ('M20', 'M21', 'M40')"));
    m_dir->exec(sch::ClassFile, QStringLiteral("DELETE FROM $T"));
    m_dir->addClass(QStringLiteral("C2"), QStringLiteral("二班"));
    const QList<qint64> students = rowids(sch::StudentFile), scores = rowids(sch::ScoreFile);
    QCOMPARE(students.size(), 3 + 40 - 5);
    QVERIFY(students.last() > students.size());
    const QStringList withGaps = state(place());

    // Backed up, changed, restored: the same records under the same row ids.
    const QString first = m_root->filePath(QStringLiteral("gaps.sqlite"));
    const backup::Info taken = backup::take(place(), first, QStringLiteral("test"));
    QCOMPARE(backup::verify(first).fingerprint, taken.fingerprint);
    deleteAsTheProgramDoes(QStringLiteral("M3"));
    m_dir->addStudent(QStringLiteral("S9"), QStringLiteral("后来的"));
    backup::restoreWithBackup(fixture::admin(), place(), first);
    QCOMPARE(state(place()), withGaps);
    QCOMPARE(rowids(sch::StudentFile), students);
    QCOMPARE(rowids(sch::ScoreFile), scores);

    // After a restore and after an import the records back up and restore
    // again; the import's records follow the gaps.
    DataPath = m_dir->path();
    importStudents("N1,新生一\nN2,新生二\n");
    QCOMPARE(m_dir->count(sch::StudentFile), int(students.size()) + 2);
    const QStringList imported = state(place());
    const QList<qint64> importedIds = rowids(sch::StudentFile);
    const QString second = m_root->filePath(QStringLiteral("after-import.sqlite"));
    backup::take(place(), second, QStringLiteral("test"));
    deleteAsTheProgramDoes(QStringLiteral("N1"));
    backup::restoreWithBackup(fixture::admin(), place(), second);
    QCOMPARE(state(place()), imported);
    QCOMPARE(rowids(sch::StudentFile), importedIds);
}

void BackupTest::rotationOverAMonthOfStarts()
{
    const QString folder = m_root->filePath(QStringLiteral("rotation"));
    QDir().mkpath(folder);
    QFile other(QDir(folder).filePath(QStringLiteral("notes.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    auto touch = [&](backup::Kind kind, const QDateTime &at) {
        QFile f(backup::newName(folder, kind, at));
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    // Starts on working days from Sunday 1 November to Thursday 10 December,
    // two starts on some days; a backup before a change now and then.
    for (QDate day(2026, 11, 1); day <= QDate(2026, 12, 10); day = day.addDays(1)) {
        const QList<int> hours = day.day() % 3 == 0 ? QList<int>{8, 14} : QList<int>{8};
        for (int hour : hours) {
            const QDateTime now(day, QTime(hour, 0));
            if (day.dayOfWeek() <= 5 && backup::dailyDue(folder, day)) {
                touch(backup::Kind::Daily, now);
                backup::rotate(folder, now);
            }
        }
        if (day == QDate(2026, 11, 3) || day == QDate(2026, 11, 20) || day == QDate(2026, 12, 5))
            touch(backup::Kind::BeforeChange, QDateTime(day, QTime(10, 0)));
        if (day == QDate(2026, 11, 5) || day == QDate(2026, 12, 9))
            touch(backup::Kind::Manual, QDateTime(day, QTime(16, 0)));
        // An afternoon of imports, each after a change.
        if (day == QDate(2026, 12, 7)) {
            for (int minute = 0; minute < 11; ++minute)
                touch(backup::Kind::BeforeChange, QDateTime(day, QTime(15, minute)));
        }
    }
    backup::rotate(folder, QDateTime(QDate(2026, 12, 10), QTime(9, 0)));
    // The newest daily of the 7 latest days and of the 4 latest weeks (Nov
    // 16-22 and Nov 23-29 add their Fridays); the manual backups of the last
    // 30 days, beside the day's daily; the newest 10 taken before a change
    // within 30 days (Nov 20 and Dec 5 are pushed out by the afternoon of
    // Dec 7, whose first one goes too).
    QStringList expected = {
        QStringLiteral("notes.txt"),
        QStringLiteral("quillmere-20261120-080000-daily.sqlite"),
        QStringLiteral("quillmere-20261127-080000-daily.sqlite"),
        QStringLiteral("quillmere-20261202-080000-daily.sqlite"),
        QStringLiteral("quillmere-20261203-080000-daily.sqlite"),
        QStringLiteral("quillmere-20261204-080000-daily.sqlite"),
        QStringLiteral("quillmere-20261207-080000-daily.sqlite"),
    };
    for (int minute = 1; minute < 11; ++minute)
        expected << QStringLiteral("quillmere-20261207-15%1").arg(minute, 2, 10, QLatin1Char(u'0')) + QStringLiteral("00-before.sqlite");
    expected << QStringLiteral("quillmere-20261208-080000-daily.sqlite") << QStringLiteral("quillmere-20261209-080000-daily.sqlite")
             << QStringLiteral("quillmere-20261209-160000-manual.sqlite") << QStringLiteral("quillmere-20261210-080000-daily.sqlite");
    QCOMPARE(namesIn(folder), expected);
    QVERIFY(!backup::dailyDue(folder, QDate(2026, 12, 10)));
    QVERIFY(backup::dailyDue(folder, QDate(2026, 12, 11)));
}

void BackupTest::backupBeforeAChange()
{
    DataPath = m_dir->path();
    const QString folder = backup::folderFor(DataPath);
    QString error;
    QVERIFY2(backup::backupBeforeChange(QStringLiteral("导入学生前"), &error), qPrintable(error));
    const std::vector<backup::Entry> kept = backup::entries(folder);
    QCOMPARE(kept.size(), size_t(1));
    QCOMPARE(kept.front().kind, backup::Kind::BeforeChange);
    const backup::Info info = backup::verify(kept.front().path);
    QCOMPARE(info.reason, QStringLiteral("导入学生前"));
    QCOMPARE(info.records(QStringLiteral("学生成绩表")), 6);
    // A folder that cannot be made: false, the reason, and no file left.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!backup::backupBeforeChange(QStringLiteral("导入学生前"), &error));
    QVERIFY2(error.contains(QStringLiteral("备份")), qPrintable(error));
    QCOMPARE(namesIn(m_root->path()).filter(QStringLiteral(".part")), QStringList());
}

void BackupTest::aDayOfBackupsKeepsWhatTheRulesSay()
{
    DataPath = m_dir->path();
    const backup::Place here = backup::placeOf(DataPath);
    const QString folder = here.folder;
    auto kinds = [&] {
        QStringList out;
        for (const backup::Entry &e : backup::entries(folder))
            out.prepend(e.kind == backup::Kind::Daily ? QStringLiteral("daily") : e.kind == backup::Kind::Manual ? QStringLiteral("manual") : QStringLiteral("before"));
        return out;
    };

    // The morning's automatic backup, then a clerk's.
    backup::takeInto(here, backup::Kind::Daily, QStringLiteral("每日自动备份"));
    backup::takeInto(here, backup::Kind::Manual, QStringLiteral("手动备份"));
    QCOMPARE(kinds(), (QStringList{QStringLiteral("daily"), QStringLiteral("manual")}));
    // An import with nothing changed since: the clerk's backup serves.
    const backup::Info served = backup::takeBeforeChange(here, QStringLiteral("导入之前"));
    QVERIFY(served.earlier);
    QCOMPARE(served.reason, QStringLiteral("手动备份"));
    importStudents("N1,新生一\n");
    QCOMPARE(kinds(), (QStringList{QStringLiteral("daily"), QStringLiteral("manual")}));
    // The next import follows a change: a backup of its own, which holds the first import's student.
    importStudents("N2,新生二\n");
    QCOMPARE(kinds(), (QStringList{QStringLiteral("daily"), QStringLiteral("manual"), QStringLiteral("before")}));
    const backup::Info beforeSecond = backup::verify(backup::entries(folder).front().path);
    QCOMPARE(beforeSecond.records(QStringLiteral("学生信息表")), 4);
    // The afternoon's manual backup removes none of the day's.
    backup::takeInto(here, backup::Kind::Manual, QStringLiteral("手动备份"));
    QCOMPARE(kinds(), (QStringList{QStringLiteral("daily"), QStringLiteral("manual"), QStringLiteral("before"), QStringLiteral("manual")}));
    QVERIFY(!backup::dailyDue(folder, QDate::currentDate()));

    // A changed newest backup does not serve: a new one is taken.
    {
        Db db;
        db.open(backup::entries(folder).front().path, false);
        db.exec(QStringLiteral("UPDATE \"学生信息表\" SET \"姓名\" = '改过' WHERE \"学号\" = 'N1'"));
    }
    QVERIFY(!backup::takeBeforeChange(here, QStringLiteral("导入之前")).earlier);
    QCOMPARE(kinds().size(), 5);

    // Every backup is its writer's alone, in a folder of its own.
    for (const backup::Entry &e : backup::entries(folder))
        QCOMPARE(QFile::permissions(e.path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(QFile::permissions(folder) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

void BackupTest::commandLineImportBesideABusyClerk()
{
    if (fixture::onServer())
        QSKIP("the command line is checked on the files; the server's table locks pick up other clerks' work");
    // Another program stores a student with three scores every 150 ms, in
    // actions that keep the write lock for 100 ms: an import asking for the
    // lock mostly waits for one of them, which stores something meanwhile.
    QProcessEnvironment e = childEnvironment(QStringLiteral("writer"));
    e.insert(QStringLiteral("QUILLMERE_BACKUP_PAUSE"), QStringLiteral("150"));
    e.insert(QStringLiteral("QUILLMERE_BACKUP_HOLD"), QStringLiteral("100"));
    QProcess writer;
    writer.setProcessEnvironment(e);
    writer.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(writer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_dir->count(sch::StudentFile) > 5, 20000);

    QTemporaryDir lists;
    QFile csv(lists.filePath(QStringLiteral("list.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    QByteArray rows = "学号,姓名\n";
    for (int i = 1; i <= 300; ++i)
        rows += QByteArray("I") + QByteArray::number(i) + ",导入" + QByteArray::number(i) + "\n";
    csv.write(rows);
    csv.close();
    QStringList outcomes;
    for (int round = 0; round < 4; ++round) {
        QString out, err;
        const int rc = runData({QStringLiteral("import"), QStringLiteral("学生信息表"), csv.fileName(), QStringLiteral("--update")}, &out, &err);
        outcomes << QStringLiteral("%1 %2").arg(rc).arg(err.trimmed());
    }
    const int written = m_dir->count(sch::StudentFile);
    QTest::qWait(400);
    const bool stillWriting = m_dir->count(sch::StudentFile) > written;
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished();
    QCOMPARE(outcomes, (QStringList{QStringLiteral("0 "), QStringLiteral("0 "), QStringLiteral("0 "), QStringLiteral("0 ")}));
    QVERIFY(stillWriting);
    QCOMPARE(m_dir->rows(sch::StudentFile, QStringLiteral("SELECT count(*) FROM $T WHERE \"学号\" LIKE 'I%'")).first().first().toInt(), 300);
}

void BackupTest::commandLine()
{
    // The engines' own paths are covered above; here what the tool adds:
    // its words, its exit codes and the folder beside the data directory.
    if (fixture::onServer())
        QSKIP("the command line is checked on the files");
    const QString tool = qEnvironmentVariable("QUILLMERE_BIN_DIR") + QStringLiteral("/quillmere-data");
    auto run = [&](const QStringList &args, QString *out = nullptr, QString *err = nullptr) {
        QProcess p;
        p.start(tool, QStringList{QStringLiteral("--data"), m_dir->path()} + args);
        p.waitForFinished(60000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    const QString file = m_root->filePath(QStringLiteral("cli.sqlite"));
    QString out, err;
    QCOMPARE(run({QStringLiteral("backup"), file}, &out, &err), 0);
    QVERIFY2(out.contains(QStringLiteral("已备份")), qPrintable(out + err));
    QCOMPARE(backup::verify(file).tables.front().records, 3);
    // Never over an existing file.
    QCOMPARE(run({QStringLiteral("backup"), file}, &out, &err), 2);
    QVERIFY2(err.contains(QStringLiteral("已存在")), qPrintable(err));

    m_dir->addStudent(QStringLiteral("S4"), QStringLiteral("赵六"));
    QFile text(m_root->filePath(QStringLiteral("list.csv")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("a,b\n");
    text.close();
    QCOMPARE(run({QStringLiteral("restore"), text.fileName()}, &out, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("不是本系统的备份文件")), qPrintable(err));
    QCOMPARE(run({QStringLiteral("restore"), m_root->filePath(QStringLiteral("missing.sqlite"))}, &out, &err), 2);
    QCOMPARE(run({QStringLiteral("restore")}, &out, &err), 2);
    QCOMPARE(m_dir->count(sch::StudentFile), 4);

    QCOMPARE(run({QStringLiteral("restore"), file}, &out, &err), 0);
    QCOMPARE(m_dir->count(sch::StudentFile), 3);
    // The backup without a name and the one before the restore are listed.
    QCOMPARE(run({QStringLiteral("backup")}, &out, &err), 0);
    QCOMPARE(run({QStringLiteral("backups")}, &out, &err), 0);
    QVERIFY2(out.contains(QStringLiteral("恢复前自动备份")) && out.contains(QStringLiteral("手动备份")), qPrintable(out));
    QCOMPARE(backup::entries(backup::folderFor(m_dir->path())).size(), size_t(2));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString child = env(ChildVar);
    if (child == QLatin1String("writer"))
        return writerMain();
    if (!child.isEmpty())
        return stoppedMain(child);
    BackupTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_backup.moc"
