// quillmere-initdb on a server: creating the tables there, and moving an
// office's table files onto it in one transaction.
#include "core/Error.h"
#include "data/DataSet.h"
#include "db/ChangeLog.h"
#include "db/server/Postgres.h"
#include "office/Schema.h"
#include "db/sqlite/Sqlite.h"
#include "tests/support/Fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace sch = store::schema;

namespace {

// Reads the test server's connection settings from QUILLMERE_TEST_SERVER on every call. An empty
// result makes initTestCase stop the run before any test reaches a server.
QString cluster() { return QString::fromUtf8(qgetenv("QUILLMERE_TEST_SERVER")); }

// A database of its own on the test cluster, dropped at the end.
struct Database {
    // Creates the database through a connection made from the cluster settings alone. The name
    // goes into the statement unquoted, so each test passes a plain lower-case identifier such as
    // qm_copy_twice.
    explicit Database(const QString &name) : name(name)
    {
        store::pg::Connection(cluster()).exec(QStringLiteral("CREATE DATABASE %1").arg(name));
    }
    // Because the drop happens in the destructor, the database goes away even when a failed
    // QCOMPARE returns early from the test function.
    ~Database() { fixture::dropDatabase(cluster(), name); }
    // Gives the cluster's own settings with a dbname setting appended; the tests pass it on
    // unchanged, or strip its user to connect under an office's login.
    QString info() const { return cluster() + QStringLiteral(" dbname=") + name; }
    QString name;
};

// code stays -1 when the process did not end normally, so a crash can never pass a comparison with
// 0 or 1.
struct Run {
    int code = -1;
    QString out, err;
};

// Runs quillmere-initdb from QUILLMERE_BIN_DIR and waits up to 600000 ms (ten minutes), long
// enough for the 10k-student, 100k-score row. Both streams are read only after the wait.
Run initdb(const QStringList &args)
{
    QProcess p;
    // On a server the first administrator's password, as a script gives it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Later the tests connect as '<database>.admin' with this same password, which shows that the
    // tool set the password up.
    env.insert(QStringLiteral("QUILLMERE_ADMIN_PASSWORD"), QStringLiteral("admin"));
    p.setProcessEnvironment(env);
    p.start(QDir(QString::fromUtf8(qgetenv("QUILLMERE_BIN_DIR"))).filePath(QStringLiteral("quillmere-initdb")), args);
    p.waitForFinished(600000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Every record's fields as text, in row id order, the way the files keep them.
QStringList fileRecords(const QString &dir, const QString &file)
{
    store::sql::Db db;
    db.open(QDir(dir).filePath(file), false);
    // The table is named after the file without its extension. rowid leads each row, so a record's
    // id is compared along with its fields.
    store::sql::Stmt st(db.handle(), QStringLiteral("SELECT rowid, * FROM \"%1\" ORDER BY rowid").arg(QFileInfo(file).completeBaseName()));
    QStringList out;
    while (st.step()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i) {
            const QVariant v = st.column(i);
            // Nulls become '<null>' and byte arrays lower-case hex, exactly as in serverRecords,
            // so the two lists compare as plain strings.
            cells << (v.isNull() ? QStringLiteral("<null>") : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString());
        }
        out << cells.join(u'|');
    }
    return out;
}

QStringList serverRecords(const QString &info, const QString &file)
{
    store::pg::Connection c(info);
    const QString table = QFileInfo(file).completeBaseName();
    // Column names come from the catalogue in declared order, leaving out any column called rowid;
    // the table name is bound as $1.
    const store::pg::Result fields = c.exec(QByteArray("SELECT column_name FROM information_schema.columns WHERE table_name = $1 "
                                                       "AND table_schema = current_schema() AND column_name <> 'rowid' ORDER BY ordinal_position"),
                                            {QVariant(table)});
    // rowid goes first and the other columns follow, matching the 'SELECT rowid, *' layout that
    // fileRecords reads.
    QStringList cols{QStringLiteral("rowid")};
    for (int i = 0; i < fields.rows(); ++i)
        cols << store::sql::quoteId(fields.text(i, 0));
    const store::pg::Result r = c.exec(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(cols.join(u','), table));
    QStringList out;
    for (int i = 0; i < r.rows(); ++i) {
        QStringList cells;
        for (int col = 0; col < r.columns(); ++col) {
            const QVariant v = r.value(i, col);
            QString s = v.isNull() ? QStringLiteral("<null>") : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString();
            // The server hands date fields back with a midnight time. Chopping the nine characters
            // of 'T00:00:00' turns 'YYYY-MM-DDT00:00:00' into 'YYYY-MM-DD'.
            if (s.endsWith(QLatin1String("T00:00:00")))
                s.chop(9); // a date alone, as the files keep it
            cells << s;
        }
        out << cells.join(u'|');
    }
    return out;
}

// Hashes the bytes of each schema file with SHA-256 in fileNames() order. A file that cannot be
// opened adds nothing.
QByteArray filesDigest(const QString &dir)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &f : sch::fileNames()) {
        QFile file(QDir(dir).filePath(f));
        if (file.open(QIODevice::ReadOnly))
            h.addData(file.readAll());
    }
    return h.result();
}

// pg_tables lists tables but not views, so the accounts view checked in serverDemoData is not
// counted here.
int tableCount(const QString &info)
{
    const store::pg::Result r = store::pg::Connection(info).exec(
        QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"));
    return int(r.int64(0, 0));
}

} // namespace

class CopyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(!cluster().isEmpty(), "QUILLMERE_TEST_SERVER names no server"); }
    void copyCarriesEveryRecord_data();
    void copyCarriesEveryRecord();
    void copyRefusesTablesThatExist();
    void failedCopyLeavesNothing();
    void serverDemoData();
    void badSettingsShowNoPassword_data();
    void badSettingsShowNoPassword();
    void copyCarriesTheChangeLog();
    void upgradeGivesAnOlderOfficeItsLog();
};

void CopyTest::copyCarriesEveryRecord_data()
{
    QTest::addColumn<QStringList>("generate");
    // Each row's arguments go to the first initdb run. The tag's first letter picks the database
    // name: 'd' gives qm_copy_demo, anything else qm_copy_big.
    QTest::newRow("demo data") << QStringList{QStringLiteral("--demo")};
    QTest::newRow("10k students, 100k scores") << QStringList{QStringLiteral("--students"), QStringLiteral("10000"),
                                                              QStringLiteral("--scores"), QStringLiteral("100000")};
}

// Every record of every file arrives with its row id and its exact bytes,
// the high-water marks come along, and the files stay as they were.
void CopyTest::copyCarriesEveryRecord()
{
    QFETCH(QStringList, generate);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/DB_Files");
    QCOMPARE(initdb(QStringList{dir} + generate).code, 0);
    // A deleted last record: its id must not come back on the server.
    {
        // Sets the student file's user_version to 99999. The test then expects exactly that number
        // as the student table's high_water in quillmere_tables.
        store::sql::Db db;
        db.open(QDir(dir).filePath(sch::StudentFile), false);
        db.exec(QStringLiteral("PRAGMA user_version = 99999"));
    }
    // The digest is taken after that change, so it covers the files exactly as the copy reads
    // them.
    const QByteArray before = filesDigest(dir);
    Database db(QStringLiteral("qm_copy_%1").arg(QTest::currentDataTag()[0] == 'd' ? QStringLiteral("demo") : QStringLiteral("big")));

    const Run run = initdb({QStringLiteral("--copy"), dir, QStringLiteral("--server"), db.info()});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // The copy must print exactly six lines on standard output.
    QCOMPARE(run.out.count(u'\n'), 6);
    for (const QString &f : sch::fileNames()) {
        QStringList expected = fileRecords(dir, f);
        // The passwords went into the accounts' logins, not into a table.
        if (f == sch::AccountFile) {
            // Cell 2 is the first field after the leading rowid. The server keeps it null for
            // every account, so the expected rows are rewritten to match.
            for (QString &r : expected) {
                QStringList cells = r.split(u'|');
                cells[2] = QStringLiteral("<null>");
                r = cells.join(u'|');
            }
        }
        QCOMPARE(serverRecords(db.info(), f), expected);
    }
    // Removing 'user=quillmere' lets the next connection name its own login, '<database>.admin',
    // with the password initdb was given. Opening it is the check that the copy created that
    // login.
    const QString clerk = QString(db.info()).remove(QStringLiteral("user=quillmere"));
    store::pg::Connection(clerk, QStringLiteral("%1.admin").arg(db.name), QStringLiteral("admin"));
    QCOMPARE(filesDigest(dir), before);
    const store::pg::Result mark = store::pg::Connection(db.info()).exec(
        QStringLiteral("SELECT high_water FROM quillmere_tables WHERE name = '学生信息表'"));
    QCOMPARE(mark.int64(0, 0), 99999);
}

void CopyTest::copyRefusesTablesThatExist()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/DB_Files");
    QCOMPARE(initdb({dir, QStringLiteral("--demo")}).code, 0);
    Database db(QStringLiteral("qm_copy_twice"));
    QCOMPARE(initdb({QStringLiteral("--copy"), dir, QStringLiteral("--server"), db.info()}).code, 0);
    // The score rows after the first copy are kept to show that the later refused runs change
    // nothing.
    const QStringList scores = serverRecords(db.info(), sch::ScoreFile);

    const Run again = initdb({QStringLiteral("--copy"), dir, QStringLiteral("--server"), db.info()});
    // The second copy exits 1 with the refusal createServerTables throws when a table is already
    // there.
    QCOMPARE(again.code, 1);
    QVERIFY2(again.err.contains(QStringLiteral("已经存在")), qPrintable(again.err));
    QCOMPARE(serverRecords(db.info(), sch::ScoreFile), scores);
    // A plain --server run, which creates the tables, is refused the same way on a database that
    // already has them.
    const Run create = initdb({QStringLiteral("--server"), db.info()});
    QCOMPARE(create.code, 1);
    QCOMPARE(serverRecords(db.info(), sch::ScoreFile), scores);
}

// A record the server cannot take (a date field holding other text, which
// a file allows) ends the copy with nothing created on the server.
void CopyTest::failedCopyLeavesNothing()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/DB_Files");
    QCOMPARE(initdb({dir, QStringLiteral("--demo")}).code, 0);
    {
        store::sql::Db files;
        files.open(QDir(dir).filePath(sch::ScoreFile), false);
        // The file accepts this text in row 3, but the server's column takes it only under a
        // stricter type, so the copy must fail there.
        files.exec(QStringLiteral("UPDATE 学生成绩表 SET 成绩 = 'abc' WHERE rowid = 3"));
    }
    Database db(QStringLiteral("qm_copy_fails"));
    const Run run = initdb({QStringLiteral("--copy"), dir, QStringLiteral("--server"), db.info()});
    QCOMPARE(run.code, 1);
    QVERIFY(!run.err.isEmpty());
    // Not even the catalogue or the change log is left, because createServerTables works inside
    // the copy's transaction.
    QCOMPARE(tableCount(db.info()), 0);
}

void CopyTest::serverDemoData()
{
    Database db(QStringLiteral("qm_server_demo"));
    const Run run = initdb({QStringLiteral("--server"), db.info(), QStringLiteral("--demo")});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // The demo set gives 2 accounts, 12 students and 30 scores.
    QCOMPARE(serverRecords(db.info(), sch::AccountFile).size(), 2);
    QCOMPARE(serverRecords(db.info(), sch::StudentFile).size(), 12);
    QCOMPARE(serverRecords(db.info(), sch::ScoreFile).size(), 30);
    // Five record tables, the catalogue and the change log; the accounts
    // are a view over a table of the owner's own, with no password in either.
    QCOMPARE(tableCount(db.info()), 7);
    QCOMPARE(store::pg::Connection(db.info()).exec(QStringLiteral("SELECT count(*) FROM pg_views WHERE schemaname = current_schema()")).int64(0, 0), qint64(1));
}

// A connection string the tool cannot use is reported in Chinese, and no
// part of its password reaches the terminal.
void CopyTest::badSettingsShowNoPassword_data()
{
    QTest::addColumn<QString>("settings"); // after the test server's own
    QTest::addColumn<QString>("says");
    // Both rows put the password halves Kxq7 and Zrw9 into the settings. The first leaves the
    // blank unquoted, so the settings cannot be read; the second quotes it but names a database
    // that does not exist.
    QTest::newRow("unquoted blank in the password") << " password=Kxq7 Zrw9" << "写法有误";
    QTest::newRow("no such database") << " dbname=qm_nosuch password='Kxq7 Zrw9'" << "无法连接到数据库服务器";
}

void CopyTest::badSettingsShowNoPassword()
{
    QFETCH(QString, settings);
    QFETCH(QString, says);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/DB_Files");
    QCOMPARE(initdb({dir}).code, 0);
    // The same settings go to both ways of reaching a server, creating tables and copying, and
    // each run must refuse in the same way.
    const QList<QStringList> runs = {{QStringLiteral("--server"), cluster() + settings, QStringLiteral("--demo")},
                                     {QStringLiteral("--copy"), dir, QStringLiteral("--server"), cluster() + settings}};
    for (const QStringList &args : runs) {
        const Run run = initdb(args);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("quillmere-initdb: ")) && run.err.contains(says), qPrintable(run.err));
        // Neither half of the password may show up on stderr, even with the password split at the
        // blank.
        QVERIFY2(!run.err.contains(QStringLiteral("Kxq7")) && !run.err.contains(QStringLiteral("Zrw9")), qPrintable(run.err));
    }
}

// The files' change log arrives with every entry as it was numbered and
// stamped (numbers with gaps, an undo, odd texts), and the server numbers
// its own entries after them.
void CopyTest::copyCarriesTheChangeLog()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/DB_Files");
    QCOMPARE(initdb({dir, QStringLiteral("--demo")}).code, 0);
    struct Entry {
        qint64 id;
        QString at, login, operation;
        QVariant undoes;
        QString content;
    };
    // Numbers 3, 7 and 8 leave gaps, entry 8 undoes entry 7, the times carry milliseconds, and the
    // second login mixes quotes with the wildcard characters % and _.
    const QList<Entry> entries = {
        {3, QStringLiteral("2026-03-01T08:15:30.125"), QStringLiteral("admin"), QStringLiteral("删除学生"), QVariant(),
         QStringLiteral("[{\"k\":\"d\",\"t\":\"学生信息表\"}]")},
        {7, QStringLiteral("2026-03-01T08:16:00.000"), QStringLiteral("老师'\"%_"), QStringLiteral("修改 学生成绩表"), QVariant(),
         QStringLiteral("[]")},
        {8, QStringLiteral("2026-03-02T17:00:59.999"), QStringLiteral("admin"), QStringLiteral("撤销: 修改 学生成绩表"), QVariant(7),
         QStringLiteral("[]")},
    };
    {
        store::sql::Db db;
        // The test makes the file and its table here with the store's own column list. Values go
        // in as bound parameters, with host 'pc-1' and program 'quillmere' fixed.
        db.open(QDir(dir).filePath(store::ChangeLogFile), true);
        db.exec(QStringLiteral("CREATE TABLE \"%1\"(%2)").arg(store::ChangeLogTable, QString::fromUtf8(store::ChangeLogColumns)));
        for (const Entry &e : entries) {
            store::sql::Stmt st(db.handle(), QStringLiteral("INSERT INTO \"%1\" VALUES(?1, ?2, ?3, 'pc-1', 'quillmere', ?4, ?5, ?6)")
                                                 .arg(store::ChangeLogTable));
            st.bind(1, e.id);
            st.bind(2, e.at);
            st.bind(3, e.login);
            st.bind(4, e.operation);
            st.bind(5, e.undoes);
            st.bind(6, e.content);
            st.step();
        }
    }
    Database db(QStringLiteral("qm_copy_log"));
    const Run run = initdb({QStringLiteral("--copy"), dir, QStringLiteral("--server"), db.info()});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("%1: 3 entries").arg(store::ChangeLogTable)), qPrintable(run.out));

    store::pg::Connection su(db.info());
    // Times come back as whole milliseconds since the epoch, rounded down, so fractions such as
    // '.125' and '.999' survive and compare exactly.
    const store::pg::Result r = su.exec(QStringLiteral(
        "SELECT \"序号\", floor(extract(epoch FROM \"时间\") * 1000)::bigint, \"登录\", \"电脑\", \"程序\", \"操作\", \"撤销\", \"内容\" "
        "FROM \"%1\" ORDER BY \"序号\"").arg(store::ChangeLogTable));
    QCOMPARE(r.rows(), int(entries.size()));
    for (int i = 0; i < r.rows(); ++i) {
        const Entry &e = entries[i];
        QCOMPARE(r.int64(i, 0), e.id);
        // The expected value is Qt's reading of the entry's text; with no offset in the text, Qt
        // reads it as local time.
        QCOMPARE(r.int64(i, 1), QDateTime::fromString(e.at, Qt::ISODateWithMs).toMSecsSinceEpoch());
        QCOMPARE(r.text(i, 2), e.login);
        QCOMPARE(r.text(i, 3), QStringLiteral("pc-1"));
        QCOMPARE(r.text(i, 5), e.operation);
        QCOMPARE(r.isNull(i, 6) ? QVariant() : QVariant(r.int64(i, 6)), e.undoes.isNull() ? QVariant() : QVariant(e.undoes.toLongLong()));
        QCOMPARE(r.text(i, 7), e.content);
    }
    // The office's administrator writes the next entry through the server.
    const QString clerk = QString(db.info()).remove(QStringLiteral("user=quillmere"));
    store::pg::Connection admin(clerk, QStringLiteral("%1.admin").arg(db.name), QStringLiteral("admin"));
    // Entry 8 exists, so the undo check passes. The server's first own number is 9, one past the
    // highest number copied.
    const store::pg::Result next = admin.exec(QStringLiteral("SELECT quillmere_log_change('pc-2', 'quillmere', '新增 班级信息', 8, '[]', NULL)"));
    QCOMPARE(next.int64(0, 0), qint64(9));
}

// An office made before the change log was kept gets it from --upgrade, its
// owner's like the tables, and written by its administrators only through
// the server's function; a second run finds it there.
void CopyTest::upgradeGivesAnOlderOfficeItsLog()
{
    Database db(QStringLiteral("qm_upgrade_log"));
    QCOMPARE(initdb({QStringLiteral("--server"), db.info(), QStringLiteral("--demo")}).code, 0);
    store::pg::Connection su(db.info());
    // Dropping the log table and both functions leaves the demo office without a change log, the
    // state that --upgrade must repair.
    su.exec(QStringLiteral("DROP TABLE \"%1\"; DROP FUNCTION quillmere_log_change(text, text, text, bigint, text, text), "
                           "quillmere_log_taken_back(jsonb)").arg(store::ChangeLogTable));
    const Run first = initdb({QStringLiteral("--server"), db.info(), QStringLiteral("--upgrade")});
    QVERIFY2(first.code == 0, qPrintable(first.err));
    QVERIFY2(first.out.contains(QStringLiteral("change log added")), qPrintable(first.out));
    const Run second = initdb({QStringLiteral("--server"), db.info(), QStringLiteral("--upgrade")});
    QCOMPARE(second.code, 0);
    QVERIFY2(!second.out.contains(QStringLiteral("change log added")), qPrintable(second.out));

    // The log table's owner must be '<database>:owner'.
    QCOMPARE(su.exec(QByteArray("SELECT tableowner FROM pg_tables WHERE tablename = $1"), {QVariant(store::ChangeLogTable)}).text(0, 0),
             db.name + QStringLiteral(":owner"));
    const QString clerk = QString(db.info()).remove(QStringLiteral("user=quillmere"));
    store::pg::Connection admin(clerk, QStringLiteral("%1.admin").arg(db.name), QStringLiteral("admin"));
    // The administrator claims the login 'user', but the entry records the session's login
    // '<database>.admin', as checked below. It is numbered 1 in the new, empty log.
    QCOMPARE(admin.exec(QStringLiteral("SELECT quillmere_log_change('pc-2', 'quillmere', '新增 班级信息', NULL, '[]', 'user')")).int64(0, 0),
             qint64(1));
    QCOMPARE(su.exec(QStringLiteral("SELECT \"登录\" FROM \"%1\"").arg(store::ChangeLogTable)).text(0, 0),
             QStringLiteral("%1.admin").arg(db.name));
    // An administrator cannot DELETE from the log directly; the attempt raises store::Error.
    QVERIFY_THROWS_EXCEPTION(store::Error, admin.exec(QStringLiteral("DELETE FROM \"%1\"").arg(store::ChangeLogTable)));
    store::pg::Connection user(clerk, QStringLiteral("%1.user").arg(db.name), QStringLiteral("user"));
    QCOMPARE(user.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(store::ChangeLogTable)).int64(0, 0), qint64(1));
    // An ordinary user can count the log's entries but cannot call the writer function.
    QVERIFY_THROWS_EXCEPTION(store::Error, user.exec(QStringLiteral("SELECT quillmere_log_change('pc-2', 'quillmere', 'x', NULL, '[]', NULL)")));
}

QTEST_GUILESS_MAIN(CopyTest)
#include "test_tools_copy.moc"
