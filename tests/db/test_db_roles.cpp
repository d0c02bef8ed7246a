// The server's own rules for an office with personal logins: what each
// right level's login may do when it talks to the server directly (as a
// clerk with psql would), that no password can be read back or reaches the
// server's log, the move of a database from one shared login to personal
// ones, restores that weaken no account, and two offices on one server.
#include "backup/Backup.h"
#include "core/Globals.h"
#include "db/Codepage.h"
#include "db/Engines.h"
#include "db/server/Logins.h"
#include "db/server/Postgres.h"
#include "db/server/ServerEngine.h"
#include "db/server/ServerLog.h"
#include "db/sqlite/Sqlite.h"
#include "office/Schema.h"
#include "tests/support/Fixture.h"
#include "tools/CreateTables.h"
#include "tools/ServerLogins.h"

#include <QFile>
#include <QtTest>

namespace pg = store::pg;
namespace sch = store::schema;

namespace {

using fixture::scrambled;

// An office of the old layout with these accounts, moved to personal logins.
struct Office {
    fixture::DataDir dir;
    QString database;
    Office(const QList<std::tuple<QString, QByteArray, QString>> &accounts = {})
    {
        dir.addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
        dir.addScore(1, QStringLiteral("S1"), QStringLiteral("数学"), 80);
        for (const auto &[name, stored, right] : accounts)
            dir.addAccount(name, stored, right);
        dir.movePasswordsToLogins();
        database = pg::databaseOf(dir.clerkServer());
    }
    // A raw connection as the account's login, as psql on a clerk's PC.
    std::unique_ptr<pg::Connection> as(const QString &user, const QString &password) const
    {
        return std::make_unique<pg::Connection>(dir.clerkServer(), pg::loginRole(database, user), pg::serverPassword(password));
    }
    std::unique_ptr<pg::Connection> superuser() const { return std::make_unique<pg::Connection>(dir.server()); }
    bool logsIn(const QString &user, const QString &password) const
    {
        try {
            as(user, password);
            return true;
        } catch (const store::LoginRefused &) {
            return false;
        }
    }
    // The records here, as a clerk's PC reaches them logged in as user.
    backup::Place place(const QString &user, const QString &password, const QString &folder) const
    {
        backup::Place p;
        p.dataDir = dir.path();
        p.server = dir.clerkServer();
        p.folder = folder;
        p.user = user;
        p.password = password;
        return p;
    }
};

QString cluster() { return QString::fromUtf8(qgetenv("QUILLMERE_TEST_SERVER")); }

// A database of the test's own with the six tables and these accounts,
// moved to personal logins; dropped with its roles at the end.
struct NamedOffice {
    QString name, info;
    NamedOffice(const QString &database, const QList<std::tuple<QString, QString, QString>> &accounts) : name(database)
    {
        pg::Connection(cluster()).exec(QStringLiteral("CREATE DATABASE %1").arg(store::sql::quoteId(name)));
        info = cluster() + QStringLiteral(" dbname='") + QString(name).replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'")) + u'\'';
        pg::Connection su(info);
        su.exec(QStringLiteral("BEGIN"));
        tools::createServerTables(su);
        for (const auto &[user, password, right] : accounts)
            tools::addLogin(su, user, password, right);
        tools::movePasswordsToLogins(su);
        su.exec(QStringLiteral("COMMIT"));
    }
    ~NamedOffice() { fixture::dropDatabase(cluster(), name); }
    std::unique_ptr<pg::Connection> as(const QString &user, const QString &password) const
    {
        return std::make_unique<pg::Connection>(info, pg::loginRole(name, user), pg::serverPassword(password));
    }
    bool logsIn(const QString &user, const QString &password) const
    {
        try {
            as(user, password);
            return true;
        } catch (const store::LoginRefused &) {
            return false;
        }
    }
};

QString accounts() { return store::sql::quoteId(QFileInfo(sch::AccountFile).completeBaseName()); }

void deleteAccount(pg::Connection &c, const QString &user)
{
    c.exec(QByteArray("DELETE FROM ") + accounts().toUtf8() + " WHERE \"用户名\" = $1", {QVariant(user)});
}

// Data files of an office with these accounts (password as typed).
void makeFiles(const QString &dir, const QList<std::tuple<QString, QString, QString>> &logins)
{
    tools::createDataDirectory(dir);
    store::sql::Db db;
    db.open(QDir(dir).filePath(sch::AccountFile), false);
    for (const auto &[user, password, right] : logins) {
        store::sql::Stmt st(db.handle(), QStringLiteral("INSERT INTO %1(用户名, 口令, 权限) VALUES(?1, ?2, ?3)").arg(accounts()));
        st.bind(1, user);
        st.bind(2, scrambled(password));
        st.bind(3, right);
        st.step();
    }
}

QByteArray storedPassword(const QString &dir, const QString &user)
{
    store::sql::Db db;
    db.open(QDir(dir).filePath(sch::AccountFile), false);
    store::sql::Stmt st(db.handle(), QStringLiteral("SELECT 口令 FROM %1 WHERE 用户名 = ?1").arg(accounts()));
    st.bind(1, user);
    return st.step() ? st.column(0).toByteArray() : QByteArray("<none>");
}

const QList<std::tuple<QString, QByteArray, QString>> TwoAccounts = {
    {QStringLiteral("admin"), scrambled(QStringLiteral("admin")), QStringLiteral("1")},
    {QStringLiteral("user"), scrambled(QStringLiteral("user")), QStringLiteral("2")},
};

} // namespace

class RolesTest : public QObject {
    Q_OBJECT
private slots:
    void whatEachLoginMayDo_data();
    void whatEachLoginMayDo();
    void accountsMovedWithTheirPasswords();
    void noPasswordIsLeftToRead();
    void movingRefusesWhatItCannotCarryOver();
    void longUserNamesHaveTheSameLoginOnBothSides();
    void attacksLeaveTheAccountsWorking_data();
    void attacksLeaveTheAccountsWorking();
    void deletedAccountLosesItsRightsAtOnce();
    void restoreNeverWeakensAnAccount();
    void upgradeLeavesNothingToLogInWith();
    void twoOfficesOnOneServerStayApart();
    void noPasswordReachesTheServerLog();
    void theChangeLogIsWrittenOnlyThroughTheServer_data();
    void theChangeLogIsWrittenOnlyThroughTheServer();
    void eachEntryNamesTheAccountThatWroteIt();
    void anOfficeWithoutTheLogGetsItWhenBroughtUpToDate_data();
    void anOfficeWithoutTheLogGetsItWhenBroughtUpToDate();
};

void RolesTest::whatEachLoginMayDo_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("allowed");
    const QString readRecords = QStringLiteral("SELECT count(*) FROM \"学生信息表\" JOIN \"学生成绩表\" USING (\"学号\")");
    const QString writeRecord = QStringLiteral("INSERT INTO \"班级信息\"(\"班号\", \"班级名称\") VALUES ('B9', '新班')");
    const QString deleteStudent = QStringLiteral("DELETE FROM \"学生信息表\" WHERE \"学号\" = 'S1'");
    const QString renumber = QStringLiteral("UPDATE \"学生成绩表\" SET \"序号\" = \"序号\" + 1");
    const QString raiseRight = QStringLiteral("UPDATE \"系统帐户表\" SET \"权限\" = '1' WHERE \"用户名\" = 'user'");
    const QString hiddenAccounts = QStringLiteral("SELECT * FROM quillmere_private.\"系统帐户表\"");
    const QString serverPasswords = QStringLiteral("SELECT rolpassword FROM pg_authid");
    const QString dropTable = QStringLiteral("DROP TABLE \"学生成绩表\"");
    const QString createTable = QStringLiteral("CREATE TABLE notes(x integer)");
    const QString createTemp = QStringLiteral("CREATE TEMP TABLE notes(x integer)");
    const QString writeLock = QStringLiteral("SELECT pg_advisory_lock(936)");
    const QString makeLogin = QStringLiteral("SELECT quillmere_add_login('x', 'abcd'::bytea, '1', NULL, NULL)");
    const QString catalogue = QStringLiteral("UPDATE quillmere_tables SET version = version + 1");
    struct Row {
        const char *what;
        QString sql;
        bool admin, user;
    };
    const std::vector<Row> rows = {
        {"read records", readRecords, true, true},
        {"read the account names", QStringLiteral("SELECT \"用户名\", \"权限\" FROM \"系统帐户表\""), true, true},
        {"read the hidden account table", hiddenAccounts, false, false},
        {"read the server's passwords", serverPasswords, false, false},
        {"write a record", writeRecord, true, false},
        {"delete a student", deleteStudent, true, false},
        {"renumber the scores", renumber, true, false},
        {"raise an account's right", raiseRight, true, false},
        {"make a login directly", makeLogin, false, false},
        {"count up a table's version", catalogue, true, false},
        {"take the office's write lock", writeLock, true, false},
        {"drop a table", dropTable, false, false},
        {"create a table", createTable, false, false},
        {"create a temporary table", createTemp, false, false},
    };
    for (const Row &r : rows) {
        QTest::addRow("admin: %s", r.what) << "admin" << r.sql << r.admin;
        QTest::addRow("user: %s", r.what) << "user" << r.sql << r.user;
    }
}

void RolesTest::whatEachLoginMayDo()
{
    QFETCH(QString, user);
    QFETCH(QString, sql);
    QFETCH(bool, allowed);
    Office office(TwoAccounts);
    auto c = office.as(user, user);
    c->exec(QStringLiteral("BEGIN"));
    QString refusal;
    try {
        c->exec(sql);
    } catch (const store::Error &e) {
        refusal = e.text();
    }
    c->exec(QStringLiteral("ROLLBACK"));
    QVERIFY2(refusal.isEmpty() == allowed, qPrintable(refusal.isEmpty() ? QStringLiteral("allowed") : refusal));
}

void RolesTest::accountsMovedWithTheirPasswords()
{
    Office office({{QStringLiteral("admin"), scrambled(QStringLiteral("admin")), QStringLiteral("1")},
                   {QStringLiteral("老师"), scrambled(QStringLiteral("口令一")), QStringLiteral("2")},
                   {QStringLiteral("short"), QByteArray("ab"), QStringLiteral("2")},
                   {QStringLiteral("Defaul"), QByteArray(), QStringLiteral("1")},
                   {QStringLiteral("third"), scrambled(QStringLiteral("xyz")), QStringLiteral("3")}});
    // Each logs in with its own password and is in its right's group
    // (every right but "1" is ordinary); a wrong password is refused.
    const QList<std::tuple<QString, QString, int>> logins = {
        {QStringLiteral("admin"), QStringLiteral("admin"), 1}, {QStringLiteral("老师"), QStringLiteral("口令一"), 2},
        {QStringLiteral("short"), QStringLiteral("ab"), 2},    {QStringLiteral("Defaul"), QString(), 1},
        {QStringLiteral("third"), QStringLiteral("xyz"), 2}};
    for (const auto &[user, password, right] : logins) {
        auto c = office.as(user, password);
        const pg::Result r = c->exec(QByteArray("SELECT pg_has_role(current_user, $1, 'MEMBER'), pg_has_role(current_user, $2, 'MEMBER')"),
                                     {QVariant(pg::adminGroup(office.database)), QVariant(pg::userGroup(office.database))});
        QCOMPARE(r.text(0, 0) == QLatin1String("t") ? 1 : r.text(0, 1) == QLatin1String("t") ? 2 : 0, right);
        QVERIFY_THROWS_EXCEPTION(store::LoginRefused, office.as(user, password + QStringLiteral("x")));
    }
    // The records and the account table's order and ids are as they were.
    QCOMPARE(office.dir.rows(sch::AccountFile, QStringLiteral("SELECT 用户名, 权限, \"Id\" FROM $T ORDER BY rowid")),
             (QList<QVariantList>{{"admin", "1", 1}, {"老师", "2", 2}, {"short", "2", 3}, {"Defaul", "1", 4}, {"third", "3", 5}}));
    QCOMPARE(office.dir.count(sch::StudentFile), 1);
    const pg::Result counted = office.superuser()->exec(QStringLiteral("SELECT records FROM quillmere_tables WHERE name = '系统帐户表'"));
    QCOMPARE(counted.int64(0, 0), qint64(5));
}

void RolesTest::noPasswordIsLeftToRead()
{
    Office office(TwoAccounts);
    auto su = office.superuser();
    // Not in the view, not in any table of the database: only the server's
    // own (SCRAM) verifiers remain.
    QCOMPARE(office.dir.rows(sch::AccountFile, QStringLiteral("SELECT count(*) FROM $T WHERE 口令 IS NOT NULL")).first().first().toInt(), 0);
    const pg::Result columns = su->exec(QStringLiteral(
        "SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind = 'r' AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND a.attnum > 0 AND NOT a.attisdropped "
        "AND a.atttypid = 'bytea'::regtype"));
    QCOMPARE(columns.rows(), 0);
    const pg::Result verifiers = su->exec(QByteArray("SELECT rolpassword FROM pg_authid WHERE rolname = $1"),
                                          {QVariant(pg::loginRole(office.database, QStringLiteral("admin")))});
    QVERIFY(verifiers.text(0, 0).startsWith(QLatin1String("SCRAM-SHA-256$")));
    // A new account through the view keeps no password either.
    auto admin = office.as(QStringLiteral("admin"), QStringLiteral("admin"));
    tools::addLogin(*admin, QStringLiteral("clerk"), QStringLiteral("abc"), QStringLiteral("2"));
    QCOMPARE(office.dir.rows(sch::AccountFile, QStringLiteral("SELECT count(*) FROM $T WHERE 口令 IS NOT NULL")).first().first().toInt(), 0);
    office.as(QStringLiteral("clerk"), QStringLiteral("abc"));
}

void RolesTest::movingRefusesWhatItCannotCarryOver()
{
    // Two accounts of one name cannot both be logins: nothing is moved.
    fixture::DataDir dir;
    dir.addAccount(QStringLiteral("twice"), scrambled(QStringLiteral("one")), QStringLiteral("2"));
    dir.addAccount(QStringLiteral("twice"), scrambled(QStringLiteral("two")), QStringLiteral("1"));
    auto su = std::make_unique<pg::Connection>(dir.server());
    su->exec(QStringLiteral("BEGIN"));
    QVERIFY_THROWS_EXCEPTION(store::Error, tools::movePasswordsToLogins(*su));
    su->exec(QStringLiteral("ROLLBACK"));
    QVERIFY(!tools::hasPersonalLogins(*su));
    QCOMPARE(dir.count(sch::AccountFile), 2);

    // Moved once, it is not moved again.
    Office office(TwoAccounts);
    auto again = office.superuser();
    again->exec(QStringLiteral("BEGIN"));
    QString refusal;
    try {
        tools::movePasswordsToLogins(*again);
    } catch (const store::Error &e) {
        refusal = e.text();
    }
    again->exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(refusal, QStringLiteral("数据库 '%1' 上已经有本系统的登录名和组").arg(office.database));

    // A login that is not the superuser may not move anything.
    fixture::DataDir old;
    old.addAccount(QStringLiteral("admin"), scrambled(QStringLiteral("admin")), QStringLiteral("1"));
    auto owner = std::make_unique<pg::Connection>(old.server());
    owner->exec(QStringLiteral("CREATE ROLE \"%1.clerk\" LOGIN PASSWORD 'clerk'; SET ROLE \"%1.clerk\"")
                    .arg(pg::databaseOf(old.server())));
    QVERIFY_THROWS_EXCEPTION(store::Error, tools::movePasswordsToLogins(*owner));
}

void RolesTest::longUserNamesHaveTheSameLoginOnBothSides()
{
    const QString longName = QString(20, QChar(u'长'));
    Office office({{QStringLiteral("admin"), scrambled(QStringLiteral("admin")), QStringLiteral("1")},
                   {longName, scrambled(QStringLiteral("pwd")), QStringLiteral("2")}});
    QVERIFY(pg::loginRole(office.database, longName).toUtf8().size() <= 63);
    QVERIFY(!pg::loginRole(office.database, longName).contains(longName));
    auto c = office.as(longName, QStringLiteral("pwd"));
    QCOMPARE(c->exec(QStringLiteral("SELECT current_user")).text(0, 0), pg::loginRole(office.database, longName));
    // Deleted, it logs in no more: the server's functions find the same login.
    deleteAccount(*office.as(QStringLiteral("admin"), QStringLiteral("admin")), longName);
    QVERIFY(!office.logsIn(longName, QStringLiteral("pwd")));
}

// What a login may try on its own, through a raw connection: each is
// refused or harmless, and afterwards an administrator still adds and
// deletes accounts, every account logs in with its own password, and a role
// of the server the office did not make is left as it was.
void RolesTest::attacksLeaveTheAccountsWorking_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("refused");
    const QString addAccount = QStringLiteral("INSERT INTO \"系统帐户表\"(\"用户名\", \"口令\", \"权限\") VALUES ");
    struct Row {
        const char *what, *user;
        QString sql;
        bool refused;
    };
    const std::vector<Row> rows = {
        {"a large object", "user", QStringLiteral("SELECT lo_from_bytea(0, '\\x01'::bytea)"), true},
        {"an empty large object", "user", QStringLiteral("SELECT lo_create(0)"), true},
        {"an administrator's large object", "admin", QStringLiteral("SELECT lo_creat(-1)"), true},
        {"notices", "user", QStringLiteral("SELECT pg_notify('quillmere', repeat('x', 7000)) FROM generate_series(1, 200)"), false},
        {"the administrators' group", "user", QStringLiteral("SET ROLE %ADMINS%"), true},
        {"granting a group", "user", QStringLiteral("GRANT %USERS% TO %ADMIN%"), true},
        {"an administrator granting a group", "admin", QStringLiteral("GRANT %ADMINS% TO %USER%"), true},
        {"the sweep", "admin", QStringLiteral("SELECT quillmere_sweep()"), true},
        {"a login directly", "user", QStringLiteral("SELECT quillmere_add_login('x', NULL, '1', NULL, NULL)"), true},
        {"a password directly", "admin", QStringLiteral("SELECT quillmere_set_login('user', %VERIFIER%, '1')"), true},
        {"the name of a role not the office's", "admin", addAccount + QStringLiteral("('victim', %VERIFIER%::bytea, '1')"), true},
        {"a readable password", "admin", addAccount + QStringLiteral("('clerk', 'plain text'::bytea, '1')"), true},
        {"a password of the old form", "admin", addAccount + QStringLiteral("('clerk', '\\x6261'::bytea, '1')"), true},
        {"deleting the role of another office", "admin", QStringLiteral("DROP ROLE %VICTIM%"), true},
    };
    for (const Row &r : rows)
        QTest::addRow("%s: %s", r.user, r.what) << r.user << r.sql << r.refused;
}

void RolesTest::attacksLeaveTheAccountsWorking()
{
    QFETCH(QString, user);
    QFETCH(QString, sql);
    QFETCH(bool, refused);
    Office office(TwoAccounts);
    auto su = office.superuser();
    const QString victim = pg::loginRole(office.database, QStringLiteral("victim"));
    su->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'victim'; GRANT CONNECT ON DATABASE %2 TO %1")
                 .arg(store::sql::quoteId(victim), store::sql::quoteId(office.database)));
    auto c = office.as(user, user);
    sql.replace(QStringLiteral("%ADMINS%"), store::sql::quoteId(pg::adminGroup(office.database)))
        .replace(QStringLiteral("%USERS%"), store::sql::quoteId(pg::userGroup(office.database)))
        .replace(QStringLiteral("%ADMIN%"), store::sql::quoteId(pg::loginRole(office.database, QStringLiteral("admin"))))
        .replace(QStringLiteral("%USER%"), store::sql::quoteId(pg::loginRole(office.database, QStringLiteral("user"))))
        .replace(QStringLiteral("%VICTIM%"), store::sql::quoteId(victim))
        .replace(QStringLiteral("%VERIFIER%"), u'\'' + QString::fromLatin1(pg::verifier(*c, QStringLiteral("mine"))) + u'\'');
    QString refusal;
    try {
        c->exec(sql);
    } catch (const store::Error &e) {
        refusal = e.text();
    }
    QVERIFY2(refusal.isEmpty() != refused, qPrintable(refusal.isEmpty() ? QStringLiteral("allowed") : refusal));

    auto admin = office.as(QStringLiteral("admin"), QStringLiteral("admin"));
    tools::addLogin(*admin, QStringLiteral("later"), QStringLiteral("later"), QStringLiteral("2"));
    QVERIFY(office.logsIn(QStringLiteral("later"), QStringLiteral("later")));
    deleteAccount(*admin, QStringLiteral("later"));
    QVERIFY(!office.logsIn(QStringLiteral("later"), QStringLiteral("later")));
    tools::addLogin(*admin, QStringLiteral("again"), QStringLiteral("again"), QStringLiteral("2"));
    QVERIFY(office.logsIn(QStringLiteral("user"), QStringLiteral("user")));
    QVERIFY(!office.logsIn(QStringLiteral("user"), QStringLiteral("mine")));
    QVERIFY(office.logsIn(QStringLiteral("victim"), QStringLiteral("victim")));
    QVERIFY(!office.logsIn(QStringLiteral("victim"), QStringLiteral("mine")));
    su->exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(store::sql::quoteId(victim)));
}

void RolesTest::deletedAccountLosesItsRightsAtOnce()
{
    Office office({{QStringLiteral("admin"), scrambled(QStringLiteral("admin")), QStringLiteral("1")},
                   {QStringLiteral("second"), scrambled(QStringLiteral("second")), QStringLiteral("1")}});
    const QString writeRecord = QStringLiteral("INSERT INTO \"班级信息\"(\"班号\", \"班级名称\") VALUES ('B9', '新班')");
    auto writes = [&](pg::Connection &c) {
        try {
            c.exec(QStringLiteral("BEGIN"));
            c.exec(writeRecord);
            c.exec(QStringLiteral("ROLLBACK"));
            return true;
        } catch (const store::Error &) {
            return false;
        }
    };
    // Another administrator's open session, even one that took up the
    // group's role itself, writes no more once its account is deleted.
    auto admin = office.as(QStringLiteral("admin"), QStringLiteral("admin"));
    auto second = office.as(QStringLiteral("second"), QStringLiteral("second"));
    second->exec(QStringLiteral("SET ROLE %1").arg(store::sql::quoteId(pg::adminGroup(office.database))));
    QVERIFY(writes(*second));
    deleteAccount(*admin, QStringLiteral("second"));
    QVERIFY(!writes(*second));
    QVERIFY(!office.logsIn(QStringLiteral("second"), QStringLiteral("second")));
    // One's own account: this session and the others lose the right too.
    auto other = office.as(QStringLiteral("admin"), QStringLiteral("admin"));
    deleteAccount(*admin, QStringLiteral("admin"));
    QVERIFY(!writes(*admin));
    QVERIFY(!writes(*other));
    QVERIFY(!office.logsIn(QStringLiteral("admin"), QStringLiteral("admin")));
    QVERIFY_THROWS_EXCEPTION(store::Error, tools::addLogin(*admin, QStringLiteral("mine"), QStringLiteral("mine"), QStringLiteral("1")));
    // The logins go with the next change of the accounts.
    auto su = office.superuser();
    tools::addLogin(*su, QStringLiteral("third"), QStringLiteral("third"), QStringLiteral("1"));
    const pg::Result left = su->exec(QByteArray("SELECT count(*) FROM pg_roles WHERE rolname IN ($1, $2)"),
                                     {QVariant(pg::loginRole(office.database, QStringLiteral("admin"))),
                                      QVariant(pg::loginRole(office.database, QStringLiteral("second")))});
    QCOMPARE(left.int64(0, 0), qint64(0));
    QVERIFY(office.logsIn(QStringLiteral("third"), QStringLiteral("third")));
}

// A backup of this server, an old one from before the move to personal
// logins, and one of an office's files: restored, the accounts that are
// there keep their passwords and rights, deleted ones come back unable to
// log in, and only the files' accounts bring their own passwords. Back on
// files, a backup of the server leaves the files' accounts as they are.
void RolesTest::restoreNeverWeakensAnAccount()
{
    QTemporaryDir folder;
    fixture::DataDir old;
    old.addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    old.addAccount(QStringLiteral("admin"), scrambled(QStringLiteral("admin")), QStringLiteral("1"));
    old.addAccount(QStringLiteral("user"), scrambled(QStringLiteral("user")), QStringLiteral("2"));
    old.addAccount(QStringLiteral("gone"), scrambled(QStringLiteral("gonepw")), QStringLiteral("1"));
    backup::Place shared;
    shared.dataDir = old.path();
    shared.server = old.server();
    const QString oldFile = folder.filePath(QStringLiteral("old.sqlite"));
    backup::take(shared, oldFile, QStringLiteral("test"));
    old.movePasswordsToLogins();
    const auto as = [&](const QString &user, const QString &password) {
        return std::make_unique<pg::Connection>(old.clerkServer(), pg::loginRole(pg::databaseOf(old.clerkServer()), user),
                                                pg::serverPassword(password));
    };
    const auto logsIn = [&](const QString &user, const QString &password) {
        try {
            as(user, password);
            return true;
        } catch (const store::LoginRefused &) {
            return false;
        }
    };
    backup::Place place;
    place.dataDir = old.path();
    place.server = old.clerkServer();
    place.folder = folder.path();
    place.user = QStringLiteral("admin");
    place.password = QStringLiteral("admin");
    const QString serverFile = folder.filePath(QStringLiteral("server.sqlite"));
    backup::take(place, serverFile, QStringLiteral("test"));
    // After the backups: one account deleted, one added, one's right lowered.
    {
        auto admin = as(QStringLiteral("admin"), QStringLiteral("admin"));
        deleteAccount(*admin, QStringLiteral("gone"));
        tools::addLogin(*admin, QStringLiteral("newer"), QStringLiteral("newerpw"), QStringLiteral("2"));
        admin->exec(QStringLiteral("UPDATE \"系统帐户表\" SET \"权限\" = '2' WHERE \"用户名\" = 'user'"));
    }
    struct Login {
        QString user, password;
        bool in;
    };
    const QList<Login> everyone = {{"admin", "admin", true}, {"admin", "", false},   {"user", "user", true},
                                   {"user", "", false},      {"newer", "newerpw", true}, {"gone", "gonepw", false},
                                   {"gone", "", false}};
    for (const QString &file : {serverFile, oldFile}) {
        QCOMPARE(backup::restore(place, file), QStringList{QStringLiteral("gone")});
        for (const Login &l : everyone)
            QVERIFY2(logsIn(l.user, l.password) == l.in, qPrintable(file + u' ' + l.user + u'/' + l.password));
        QCOMPARE(old.rows(sch::AccountFile, QStringLiteral("SELECT 用户名, 权限 FROM $T ORDER BY 用户名")),
                 (QList<QVariantList>{{"admin", "1"}, {"gone", "1"}, {"newer", "2"}, {"user", "2"}}));
        QCOMPARE(old.count(sch::StudentFile), 1);
        deleteAccount(*as(QStringLiteral("admin"), QStringLiteral("admin")), QStringLiteral("gone"));
    }

    // An office's files onto the server: their accounts come with their
    // passwords, the server's keep theirs.
    QTemporaryDir filesDir;
    makeFiles(filesDir.path(), {{"admin", "filesadmin", "1"}, {"clerk", "clerkpw", "2"}});
    backup::Place files;
    files.dataDir = filesDir.path() + u'/';
    files.folder = folder.path();
    const QString filesFile = folder.filePath(QStringLiteral("files.sqlite"));
    backup::take(files, filesFile, QStringLiteral("test"));
    QCOMPARE(backup::restore(place, filesFile), QStringList());
    QVERIFY(logsIn(QStringLiteral("clerk"), QStringLiteral("clerkpw")));
    QVERIFY(logsIn(QStringLiteral("admin"), QStringLiteral("admin")));
    QVERIFY(!logsIn(QStringLiteral("admin"), QStringLiteral("filesadmin")));
    // And the server's records back onto the files: their accounts stay.
    const QString back = folder.filePath(QStringLiteral("back.sqlite"));
    backup::take(place, back, QStringLiteral("test"));
    backup::restore(files, back);
    QCOMPARE(storedPassword(filesDir.path(), QStringLiteral("admin")), scrambled(QStringLiteral("filesadmin")));
    QCOMPARE(storedPassword(filesDir.path(), QStringLiteral("clerk")), scrambled(QStringLiteral("clerkpw")));
}

// After --upgrade the login every PC shared logs in no more; run again on
// an office of an earlier version, it brings its logins up to date.
void RolesTest::upgradeLeavesNothingToLogInWith()
{
    fixture::DataDir dir;
    dir.addAccount(QStringLiteral("admin"), scrambled(QStringLiteral("admin")), QStringLiteral("1"));
    const QString shared = QStringLiteral("qm_shared_%1").arg(QCoreApplication::applicationPid());
    {
        pg::Connection su(dir.server());
        su.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'sharedpw'").arg(shared));
        su.exec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(pg::databaseOf(dir.server()), shared));
        su.exec(QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(accounts(), shared));
    }
    pg::Connection(dir.server(), shared, QStringLiteral("sharedpw"));
    dir.movePasswordsToLogins();
    QVERIFY_THROWS_EXCEPTION(store::LoginRefused, pg::Connection(dir.clerkServer(), shared, QStringLiteral("sharedpw")));
    pg::Connection(dir.clerkServer(), pg::loginRole(pg::databaseOf(dir.server()), QStringLiteral("admin")), QStringLiteral("admin"));
    pg::Connection(dir.server()).exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(shared));

    // An office an earlier version moved: no record of its logins, other
    // functions. Brought up to date once, its accounts keep their passwords
    // and are managed as any other's.
    Office office(TwoAccounts);
    auto su = office.superuser();
    su->exec(QStringLiteral(
        "DROP TABLE quillmere_private.logins; COMMENT ON COLUMN \"系统帐户表\".\"口令\" IS NULL; "
        "DROP FUNCTION quillmere_account_added(), quillmere_account_changed(), quillmere_account_deleted(), quillmere_account_gone(), "
        "quillmere_add_login(text, text, text, integer, bigint), quillmere_set_login(text, text, text), quillmere_sweep(), "
        "quillmere_ungroup(text), quillmere_ours(text), quillmere_secret(bytea), quillmere_owner(), quillmere_group(text), "
        "quillmere_login(text), quillmere_prefix() CASCADE"));
    for (bool changes : {true, false}) {
        su->exec(QStringLiteral("BEGIN"));
        QCOMPARE(tools::bringLoginsUpToDate(*su), changes);
        su->exec(QStringLiteral("COMMIT"));
    }
    QVERIFY(office.logsIn(QStringLiteral("admin"), QStringLiteral("admin")));
    QVERIFY(office.logsIn(QStringLiteral("user"), QStringLiteral("user")));
    auto admin = office.as(QStringLiteral("admin"), QStringLiteral("admin"));
    tools::addLogin(*admin, QStringLiteral("fresh"), QStringLiteral("fresh"), QStringLiteral("2"));
    deleteAccount(*admin, QStringLiteral("user"));
    QVERIFY(office.logsIn(QStringLiteral("fresh"), QStringLiteral("fresh")));
    QVERIFY(!office.logsIn(QStringLiteral("user"), QStringLiteral("user")));
}

// Databases "x" and "x.2": a user "2.boss" of the one and "boss" of the
// other are two logins, each with its own password; what either office
// does to its accounts leaves the other's alone. A database name too long
// for its logins is refused, naming the limit.
void RolesTest::twoOfficesOnOneServerStayApart()
{
    const QString base = QStringLiteral("qm_two_%1").arg(QCoreApplication::applicationPid());
    NamedOffice first(base, {{"admin", "first", "1"}, {"2.boss", "firstboss", "1"}});
    NamedOffice second(base + QStringLiteral(".2"), {{"admin", "second", "1"}});
    tools::addLogin(*second.as(QStringLiteral("admin"), QStringLiteral("second")), QStringLiteral("boss"), QStringLiteral("secondboss"),
                    QStringLiteral("2"));
    QVERIFY(pg::loginRole(first.name, QStringLiteral("2.boss")) != pg::loginRole(second.name, QStringLiteral("boss")));
    QVERIFY(first.logsIn(QStringLiteral("2.boss"), QStringLiteral("firstboss")));
    QVERIFY(!first.logsIn(QStringLiteral("2.boss"), QStringLiteral("secondboss")));
    QVERIFY(second.logsIn(QStringLiteral("boss"), QStringLiteral("secondboss")));
    // A login of one office does not reach the other's database.
    QVERIFY_THROWS_EXCEPTION(store::Error, pg::Connection(first.info, pg::loginRole(second.name, QStringLiteral("boss")),
                                                          QStringLiteral("secondboss")));
    // Changes in the second office, each with its sweep.
    auto admin2 = second.as(QStringLiteral("admin"), QStringLiteral("second"));
    deleteAccount(*admin2, QStringLiteral("boss"));
    tools::addLogin(*admin2, QStringLiteral("other"), QStringLiteral("otherpw"), QStringLiteral("2"));
    deleteAccount(*admin2, QStringLiteral("other"));
    tools::addLogin(*admin2, QStringLiteral("clerk"), QStringLiteral("clerkpw"), QStringLiteral("2"));
    QVERIFY(first.logsIn(QStringLiteral("2.boss"), QStringLiteral("firstboss")));
    auto admin1 = first.as(QStringLiteral("admin"), QStringLiteral("first"));
    tools::addLogin(*admin1, QStringLiteral("clerk"), QStringLiteral("clerk1"), QStringLiteral("2"));
    deleteAccount(*admin1, QStringLiteral("2.boss"));
    QVERIFY(first.logsIn(QStringLiteral("clerk"), QStringLiteral("clerk1")));
    QVERIFY(second.logsIn(QStringLiteral("clerk"), QStringLiteral("clerkpw")));
    QVERIFY(!first.logsIn(QStringLiteral("2.boss"), QStringLiteral("firstboss")));

    // 31 bytes, or 30 with a dot (which the logins write as two).
    for (const QString &name : {QStringLiteral("qm_long_%1_").arg(QCoreApplication::applicationPid()).leftJustified(31, u'x'),
                                QStringLiteral("qm.long_%1_").arg(QCoreApplication::applicationPid()).leftJustified(30, u'x')}) {
        QString refusal;
        try {
            NamedOffice tooLong(name, {{"admin", "admin", "1"}});
        } catch (const store::Error &e) {
            refusal = e.text();
        }
        fixture::dropDatabase(cluster(), name);
        QVERIFY2(refusal.contains(QStringLiteral("最多 30 个字节")), qPrintable(refusal));
    }
}

// With every statement logged, adding accounts (one refused inside the
// server's function) leaves no password in the server's log, in neither form.
void RolesTest::noPasswordReachesTheServerLog()
{
    Office office(TwoAccounts);
    auto su = office.superuser();
    su->exec(QStringLiteral("ALTER DATABASE %1 SET log_statement = 'all'").arg(store::sql::quoteId(office.database)));
    const QString taken = pg::loginRole(office.database, QStringLiteral("taken"));
    su->exec(QStringLiteral("CREATE ROLE %1").arg(store::sql::quoteId(taken)));
    const QStringList passwords = {QStringLiteral("Qz7-first-pw"), QStringLiteral("Qz7-second-pw"), QStringLiteral("Qz7-move-pw")};
    {
        fixture::DataDir moved;
        moved.addAccount(QStringLiteral("admin"), scrambled(passwords[2]), QStringLiteral("1"));
        pg::Connection mover(moved.server());
        mover.exec(QStringLiteral("SET log_statement = 'all'"));
        mover.exec(QStringLiteral("BEGIN"));
        tools::movePasswordsToLogins(mover);
        mover.exec(QStringLiteral("COMMIT"));
    }
    auto admin = office.as(QStringLiteral("admin"), QStringLiteral("admin"));
    tools::addLogin(*admin, QStringLiteral("logged"), passwords[0], QStringLiteral("2"));
    QVERIFY_THROWS_EXCEPTION(store::Error, tools::addLogin(*admin, QStringLiteral("taken"), passwords[1], QStringLiteral("2")));
    su->exec(QStringLiteral("DROP ROLE %1").arg(store::sql::quoteId(taken)));
    QFile log(pg::settingOf(cluster(), "host") + QStringLiteral("/server.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The statements are there, and the refusal.
    QVERIFY(text.contains("SCRAM-SHA-256$"));
    QVERIFY(text.contains(QStringLiteral("用户名 taken 已被").toUtf8()));
    for (const QString &p : passwords) {
        QVERIFY2(!text.contains(p.toUtf8()), qPrintable(p));
        QVERIFY2(!text.contains(scrambled(p)), qPrintable(p));
    }
}

namespace {

const QString LogTable = store::sql::quoteId(store::ChangeLogTable);

// Every entry of the office's log as the server keeps it.
QList<QStringList> storedLog(pg::Connection &su)
{
    const pg::Result r = su.exec(QStringLiteral("SELECT \"序号\", \"时间\", \"登录\", \"电脑\", \"程序\", \"操作\", \"撤销\", \"内容\" "
                                                "FROM %1 ORDER BY \"序号\"").arg(LogTable));
    QList<QStringList> out;
    for (int i = 0; i < r.rows(); ++i) {
        QStringList row;
        for (int col = 0; col < r.columns(); ++col)
            row << (r.isNull(i, col) ? QStringLiteral("<null>") : r.text(i, col));
        out << row;
    }
    return out;
}

store::LogEntry entryOf(const QString &login, const QString &operation)
{
    store::LogEntry e;
    e.login = login;
    e.host = QStringLiteral("pc-1");
    e.program = QStringLiteral("quillmere");
    e.operation = operation;
    store::Change c;
    c.kind = store::Change::Kind::Insert;
    c.table = QStringLiteral("班级信息");
    c.columns = QStringList{QStringLiteral("班号"), QStringLiteral("班级名称")};
    c.rowid = 7;
    c.after = {QStringLiteral("B7"), QStringLiteral("七班")};
    e.changes = {c};
    return e;
}

} // namespace

// What a login may try on the change log through a raw connection: an
// ordinary clerk, the office's administrator, and another office's
// administrator let into this database by a slip of the server's
// administrator. None can write, change, empty, drop or lock the log, take
// over its numbering or its functions; an entry goes in only through the
// function, for an administrator, stamped with the session's own login and
// the server's time whatever it names.
void RolesTest::theChangeLogIsWrittenOnlyThroughTheServer_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("stamped"); // false: refused, the log as it was
    const QString writer = QStringLiteral("quillmere_log_change(text, text, text, bigint, text, text)");
    const QString forge = QStringLiteral("SELECT quillmere_log_change('pc-9', 'psql', '伪造', NULL, '[]', %VICTIM%)");
    struct Row {
        const char *what;
        QString sql;
        bool admin; // what the office's administrator gets; the others are refused
    };
    const std::vector<Row> rows = {
        {"insert an entry", QStringLiteral("INSERT INTO %LOG%(\"时间\", \"登录\", \"操作\") VALUES (now(), %VICTIM%, '伪造')"), false},
        {"insert an entry under a number of its own",
         QStringLiteral("INSERT INTO %LOG%(\"序号\", \"登录\") OVERRIDING SYSTEM VALUE VALUES (100, %VICTIM%)"), false},
        {"change who wrote an entry", QStringLiteral("UPDATE %LOG% SET \"登录\" = %VICTIM%"), false},
        {"change when an entry was written", QStringLiteral("UPDATE %LOG% SET \"时间\" = now() - interval '1 year'"), false},
        {"delete the entries", QStringLiteral("DELETE FROM %LOG%"), false},
        {"empty the log", QStringLiteral("TRUNCATE %LOG%"), false},
        {"drop the log", QStringLiteral("DROP TABLE %LOG%"), false},
        {"alter the log", QStringLiteral("ALTER TABLE %LOG% ALTER COLUMN \"登录\" SET DEFAULT 'x'"), false},
        {"lock every writer out", QStringLiteral("LOCK TABLE %LOG% IN ACCESS EXCLUSIVE MODE"), false},
        {"renumber the entries", QStringLiteral("SELECT setval(pg_get_serial_sequence('%LOG%', '序号'), 1)"), false},
        {"replace the function",
         QStringLiteral("CREATE OR REPLACE FUNCTION quillmere_log_change(host text, program text, operation text, undoes bigint, "
                        "content text, claimed_login text) RETURNS bigint LANGUAGE sql AS 'SELECT 1::bigint'"), false},
        {"make the function run as its caller", QStringLiteral("ALTER FUNCTION %1 SECURITY INVOKER").arg(writer), false},
        {"drop the function", QStringLiteral("DROP FUNCTION %1").arg(writer), false},
        {"become the owner", QStringLiteral("SET ROLE %OWNER%"), false},
        {"put entries back into a log that has some",
         QStringLiteral("SELECT quillmere_log_taken_back('[{\"id\": 100, \"at_ms\": 0, \"login\": \"victim\"}]')"), false},
        {"undo an entry that is not there", QStringLiteral("SELECT quillmere_log_change('pc-9', 'psql', '伪造', 100, '[]', NULL)"), false},
        {"write an entry in another's name", forge, true},
        {"write an entry as the administrators' group", QStringLiteral("SET ROLE %ADMINS%; ") + forge, true},
    };
    for (const Row &r : rows) {
        QTest::addRow("administrator: %s", r.what) << "admin" << r.sql << r.admin;
        QTest::addRow("ordinary user: %s", r.what) << "user" << r.sql << false;
        QTest::addRow("another office's administrator: %s", r.what) << "other" << r.sql << false;
    }
}

void RolesTest::theChangeLogIsWrittenOnlyThroughTheServer()
{
    QFETCH(QString, who);
    QFETCH(QString, sql);
    QFETCH(bool, stamped);
    // The other office goes last: its group holds a right in this one's database.
    NamedOffice other(QStringLiteral("qm_other_%1").arg(QCoreApplication::applicationPid()), {{"boss", "bosspw", "1"}});
    Office office(TwoAccounts);
    auto su = office.superuser();
    su->exec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2")
                 .arg(store::sql::quoteId(office.database), store::sql::quoteId(pg::adminGroup(other.name))));
    // An entry the administrator's program wrote, for the attempts to meet.
    {
        auto admin = office.as(QStringLiteral("admin"), QStringLiteral("admin"));
        admin->exec(QStringLiteral("BEGIN"));
        pg::writeChangeLog(*admin, entryOf(QStringLiteral("admin"), QStringLiteral("新增 班级信息")));
        admin->exec(QStringLiteral("COMMIT"));
    }
    const QList<QStringList> before = storedLog(*su);
    QCOMPARE(before.size(), 1);

    auto c = who == QLatin1String("other")
                 ? std::make_unique<pg::Connection>(office.dir.clerkServer(), pg::loginRole(other.name, QStringLiteral("boss")),
                                                    QStringLiteral("bosspw"))
                 : office.as(who, who);
    sql.replace(QStringLiteral("%LOG%"), LogTable)
        .replace(QStringLiteral("%VICTIM%"), QStringLiteral("'user'"))
        .replace(QStringLiteral("%ADMINS%"), store::sql::quoteId(pg::adminGroup(office.database)))
        .replace(QStringLiteral("%OWNER%"), store::sql::quoteId(pg::ownerRole(office.database)));
    const QString serverTime = QStringLiteral("SELECT clock_timestamp()::text");
    const QString from = su->exec(serverTime).text(0, 0);
    QString refusal;
    try {
        c->exec(QStringLiteral("BEGIN"));
        c->exec(sql);
        c->exec(QStringLiteral("COMMIT"));
    } catch (const store::Error &e) {
        refusal = e.text();
        c->exec(QStringLiteral("ROLLBACK"));
    }
    const QString to = su->exec(serverTime).text(0, 0);
    QVERIFY2(refusal.isEmpty() == stamped, qPrintable(refusal.isEmpty() ? QStringLiteral("allowed") : refusal));

    const QList<QStringList> after = storedLog(*su);
    QCOMPARE(after.mid(0, before.size()), before);
    QCOMPARE(after.size(), before.size() + (stamped ? 1 : 0));
    if (stamped) {
        // The session's login, not the one named nor the group taken up;
        // the server's time of the call.
        const QStringList &e = after.back();
        QCOMPARE(e[2], pg::loginRole(office.database, QStringLiteral("admin")));
        QCOMPARE(e[5], QStringLiteral("伪造"));
        const pg::Result within = su->exec(QByteArray("SELECT $1::timestamptz BETWEEN $2::timestamptz AND $3::timestamptz"),
                                           {QVariant(e[1]), QVariant(from), QVariant(to)});
        QCOMPARE(within.text(0, 0), QStringLiteral("t"));
    }
    // The log still takes the program's entries.
    auto admin = office.as(QStringLiteral("admin"), QStringLiteral("admin"));
    admin->exec(QStringLiteral("BEGIN"));
    QCOMPARE(pg::writeChangeLog(*admin, entryOf(QStringLiteral("admin"), QStringLiteral("修改 班级信息"))),
             after.back()[0].toLongLong() + 1);
    admin->exec(QStringLiteral("COMMIT"));
}

// Through the program's engine on an office whose name holds a "." and for
// an account whose login is its name's MD5: each entry is stamped with the
// login of the session and read back as the account's user name, whatever
// name the program gave, at the server's time.
void RolesTest::eachEntryNamesTheAccountThatWroteIt()
{
    const QString longName = QString(20, QChar(u'长'));
    NamedOffice office(QStringLiteral("qm_log.%1").arg(QCoreApplication::applicationPid()),
                       {{"admin", "adminpw", "1"}, {longName, "longpw", "1"}, {"clerk", "clerkpw", "2"}});
    QVERIFY(pg::isHashedLogin(office.name, pg::loginRole(office.name, longName)));
    store::setLogIdentity(QStringLiteral("someone-else"), QStringLiteral("quillmere-test"));
    pg::Connection su(office.info);
    for (const auto &[user, password] : {std::pair{QStringLiteral("admin"), QStringLiteral("adminpw")}, std::pair{longName, QStringLiteral("longpw")}}) {
        auto engine = std::make_shared<store::ServerEngine>(office.info, user, password);
        QVERIFY(engine->logsChanges());
        const QDateTime from = QDateTime::currentDateTime().addMSecs(-1);
        engine->beginWrite();
        engine->logChange(entryOf(QString(), QString()).changes.front());
        engine->commit();
        const QDateTime to = QDateTime::currentDateTime().addMSecs(1);
        const std::vector<store::LogEntry> log = engine->readLog(QDateTime());
        QVERIFY(!log.empty());
        const store::LogEntry &e = log.back();
        QCOMPARE(e.login, user);
        QVERIFY2(e.at >= from && e.at <= to, qPrintable(e.at.toString(Qt::ISODateWithMs)));
        QCOMPARE(e.operation, QStringLiteral("新增 班级信息"));
        QCOMPARE(e.changes.size(), size_t(1));
        QCOMPARE(e.changes.front().after.at(1).toString(), QStringLiteral("七班"));
        QCOMPARE(storedLog(su).back()[2], pg::loginRole(office.name, user));
        // An entry from a time on: this one and none before it.
        QCOMPARE(engine->readLog(e.at).size(), size_t(1));
    }
    // An ordinary clerk reads the log (the program's backups carry it) but
    // writes nothing to it.
    auto clerk = std::make_shared<store::ServerEngine>(office.info, QStringLiteral("clerk"), QStringLiteral("clerkpw"));
    QCOMPARE(clerk->readLog(QDateTime()).size(), size_t(2));
    clerk->beginWrite();
    clerk->logChange(entryOf(QString(), QString()).changes.front());
    QVERIFY_THROWS_EXCEPTION(store::Error, clerk->commit());
    QCOMPARE(storedLog(su).size(), 2);
}

void RolesTest::anOfficeWithoutTheLogGetsItWhenBroughtUpToDate_data()
{
    QTest::addColumn<bool>("personal"); // moved to personal logins before
    QTest::newRow("one login shared by every PC, moved") << false;
    QTest::newRow("personal logins of an earlier version") << true;
}

// An office set up before the log was kept: the program works on it and
// stores no entry; brought up to date, the log is there, the owner's, and
// the administrators' actions are entries.
void RolesTest::anOfficeWithoutTheLogGetsItWhenBroughtUpToDate()
{
    QFETCH(bool, personal);
    fixture::DataDir dir;
    dir.addAccount(QStringLiteral("admin"), scrambled(QStringLiteral("admin")), QStringLiteral("1"));
    const QString dropLog = QStringLiteral("DROP TABLE %1; DROP FUNCTION quillmere_log_change(text, text, text, bigint, text, text), "
                                           "quillmere_log_taken_back(jsonb)").arg(LogTable);
    if (personal) {
        dir.movePasswordsToLogins();
        pg::Connection(dir.server()).exec(dropLog);
        auto engine = std::make_shared<store::ServerEngine>(dir.clerkServer(), QStringLiteral("admin"), QStringLiteral("admin"));
        QVERIFY(!engine->logsChanges());
        engine->beginWrite();
        engine->exec(QStringLiteral("INSERT INTO \"班级信息\"(\"班号\", \"班级名称\") VALUES ('B1', '一班')"));
        engine->commit();
        QVERIFY(engine->readLog(QDateTime()).empty());
        pg::Connection su(dir.server());
        for (bool added : {true, false}) {
            su.exec(QStringLiteral("BEGIN"));
            QCOMPARE(tools::addServerLog(su), added);
            su.exec(QStringLiteral("COMMIT"));
        }
    } else {
        pg::Connection(dir.server()).exec(dropLog);
        dir.movePasswordsToLogins();
    }
    const QString database = pg::databaseOf(dir.clerkServer());
    pg::Connection su(dir.server());
    QCOMPARE(su.exec(QByteArray("SELECT tableowner FROM pg_tables WHERE tablename = $1"), {QVariant(store::ChangeLogTable)}).text(0, 0),
             pg::ownerRole(database));
    auto engine = std::make_shared<store::ServerEngine>(dir.clerkServer(), QStringLiteral("admin"), QStringLiteral("admin"));
    QVERIFY(engine->logsChanges());
    engine->beginWrite();
    engine->logChange(entryOf(QString(), QString()).changes.front());
    engine->commit();
    const std::vector<store::LogEntry> log = engine->readLog(QDateTime());
    QCOMPARE(log.size(), size_t(1));
    QCOMPARE(log.front().login, QStringLiteral("admin"));
    auto admin = std::make_unique<pg::Connection>(dir.clerkServer(), pg::loginRole(database, QStringLiteral("admin")), QStringLiteral("admin"));
    QVERIFY_THROWS_EXCEPTION(store::Error, admin->exec(QStringLiteral("DELETE FROM %1").arg(LogTable)));
}

QTEST_GUILESS_MAIN(RolesTest)
#include "test_db_roles.moc"
