// Logging in where the server checks each clerk's own login (and, for
// comparison, on the files): a refused attempt leaves the window as it was
// for the next one, the rights come with the login, and the account window
// makes and drops the server's logins with the refusals it has always had.
#include "core/Globals.h"
#include "db/Codepage.h"
#include "db/Engines.h"
#include "db/server/Logins.h"
#include "db/server/Postgres.h"
#include "login/TForm1_Denglu.h"
#include "login/TForm2_Main.h"
#include "login/TForm7_Login.h"
#include "office/DataModule.h"
#include "office/Schema.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinEdit.h"
#include "tests/support/Fixture.h"
#include "tests/support/ProgramWindows.h"
#include "data/Table.h"

#include <QtTest>

namespace sch = store::schema;
namespace pg = store::pg;

namespace {

using fixture::scrambled;

// The same box text is expected for a wrong password, an unknown name, and a name that differs
// only in case.
const QString NoSuchUser = QStringLiteral("没有此用户!仔细检查输入是否有误,若仍然出现该问题请与系统管理员联系!");

} // namespace

class LoginsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refusedAttemptsLeaveTheWindowForTheNext();
    void rightsComeWithTheLogin_data();
    void rightsComeWithTheLogin();
    void accountWindowMakesAndDropsLogins();
    void accountWindowRefusesAsBefore_data();
    void accountWindowRefusesAsBefore();

private:
    // One press of 进入 with these texts; the boxes it showed.
    QStringList attempt(const QString &name, const QString &password);
    // Whether the server takes this account's login and password now, and
    // in which right's group it is (0: refused).
    int serverLogin(const QString &name, const QString &password);

    // Remade in each init; cleanup releases the windows first and then the directory.
    std::unique_ptr<fixture::DataDir> m_dir;
    std::unique_ptr<fixture::ProgramWindows> m_windows;
    // Set in init from the windows m_windows creates, and used only while those windows exist.
    TForm1_Denglu *m_login = nullptr;
};

void LoginsTest::init()
{
    m_dir = std::make_unique<fixture::DataDir>();
    m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    // Stored passwords go through scrambled(), while "Defaul" is stored with an empty password.
    m_dir->addAccount(QStringLiteral("admin"), scrambled(QStringLiteral("secret")), QStringLiteral("1"));
    m_dir->addAccount(QStringLiteral("user"), scrambled(QStringLiteral("abcd")), QStringLiteral("2"));
    m_dir->addAccount(QStringLiteral("Defaul"), QByteArray(), QStringLiteral("1"));
    m_dir->addAccount(QStringLiteral("老师"), scrambled(QStringLiteral("口令一")), QStringLiteral("3"));
    // Runs after all four accounts exist, and before the windows are built on this directory.
    m_dir->movePasswordsToLogins();
    // DataPath and UserRight are program-wide globals; they are set before the windows are made,
    // and each test starts with no rights.
    DataPath = m_dir->path();
    UserRight = 0;
    m_windows = std::make_unique<fixture::ProgramWindows>(m_dir->path());
    m_login = fixture::ProgramWindows::window<TForm1_Denglu>();
    m_login->show();
}

void LoginsTest::cleanup()
{
    // The windows are released before the data directory they were built on.
    m_windows.reset();
    m_dir.reset();
    UserRight = 0;
}

QStringList LoginsTest::attempt(const QString &name, const QString &password)
{
    // The Boxes object is made before the click, so it collects every message box the press of 进入
    // shows.
    fixture::Boxes boxes;
    m_login->Edit_Name->setText(name);
    m_login->Edit_PassWord->setText(password);
    fixture::click(m_login->Button_enter);
    return boxes.texts();
}

int LoginsTest::serverLogin(const QString &name, const QString &password)
{
    // The database name is taken from the clerk server's connection settings, and the role name is
    // derived from it and the account name.
    const QString database = pg::databaseOf(m_dir->clerkServer());
    try {
        pg::Connection c(m_dir->clerkServer(), pg::loginRole(database, name), pg::serverPassword(password));
        const pg::Result r = c.exec(QByteArray("SELECT pg_has_role(current_user, $1, 'MEMBER'), pg_has_role(current_user, $2, 'MEMBER')"),
                                    {QVariant(pg::adminGroup(database)), QVariant(pg::userGroup(database))});
        // 1 for the administrators' group, 2 for the ordinary users' group, -1 for a login that
        // connects but belongs to neither; only LoginRefused maps to 0, and any other error
        // propagates.
        return r.text(0, 0) == QLatin1String("t") ? 1 : r.text(0, 1) == QLatin1String("t") ? 2 : -1;
    } catch (const store::LoginRefused &) {
        return 0;
    }
}

// A refused attempt must keep the login window showing the texts typed, with no rights granted and
// the main window hidden.
void LoginsTest::refusedAttemptsLeaveTheWindowForTheNext()
{
    auto *main = fixture::ProgramWindows::window<TForm2_Main>();
    QCOMPARE(attempt(QStringLiteral("admin"), QStringLiteral("wrong")), QStringList{NoSuchUser});
    QVERIFY(m_login->isVisible());
    QCOMPARE(m_login->Edit_Name->text(), QStringLiteral("admin"));
    QCOMPARE(m_login->Edit_PassWord->text(), QStringLiteral("wrong"));
    QCOMPARE(attempt(QStringLiteral("nobody"), QStringLiteral("secret")), QStringList{NoSuchUser});
    // "Admin" is refused, so account names are matched with case.
    QCOMPARE(attempt(QStringLiteral("Admin"), QStringLiteral("secret")), QStringList{NoSuchUser});
    QCOMPARE(UserRight, 0);
    QVERIFY(!main->isVisible());
    // The third attempt with the right password lets the user in, and the
    // account table stands on the account used.
    QCOMPARE(attempt(QStringLiteral("user"), QStringLiteral("abcd")), QStringList());
    QCOMPARE(UserRight, 2);
    QVERIFY(!m_login->isVisible());
    QVERIFY(main->isVisible());
    // After login, the account table's cursor rests on the account used, and the student table
    // holds the one student added in init.
    QCOMPARE(DM1->Table_longin->fieldByName(QStringLiteral("用户名")).asString(), QStringLiteral("user"));
    QCOMPARE(DM1->Table_stud->recordCount(), 1);
}

void LoginsTest::rightsComeWithTheLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("right");
    QTest::newRow("administrator") << "admin" << "secret" << 1;
    QTest::newRow("ordinary user") << "user" << "abcd" << 2;
    // An empty password typed for an account stored with none logs in.
    QTest::newRow("Defaul with empty password") << "Defaul" << "" << 1;
    // On the server every right but "1" is the ordinary users' group.
    QTest::newRow("rights 3, Chinese password") << "老师" << "口令一" << (fixture::onServer() ? 2 : 3);
}

void LoginsTest::rightsComeWithTheLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, right);
    QCOMPARE(attempt(name, password), QStringList());
    QCOMPARE(UserRight, right);
}

void LoginsTest::accountWindowMakesAndDropsLogins()
{
    // Only the server keeps logins of its own; a run on the files skips this test.
    if (!fixture::onServer())
        QSKIP("the files keep no server logins");
    QCOMPARE(attempt(QStringLiteral("admin"), QStringLiteral("secret")), QStringList());
    auto *w = fixture::ProgramWindows::window<TForm7_Login>();
    w->show();
    // Boxes(ui::IdYes) answers yes to any question the add shows; the combo index is the account
    // type, and as the checks below show, index 1 gives group 2 and index 0 gives group 1.
    auto add = [w](int type, const QString &name, const QString &password) {
        fixture::Boxes boxes(ui::IdYes);
        w->skinComboBox1->setCurrentIndex(type);
        w->Edit_Name->setText(name);
        w->Edit_PassWord_Login->setText(password);
        fixture::click(w->Button_Add);
        return boxes.texts();
    };
    QCOMPARE(add(1, QStringLiteral("zhang"), QStringLiteral("abc")), QStringList());
    QCOMPARE(add(0, QStringLiteral("王"), QStringLiteral("一a")), QStringList());
    QCOMPARE(serverLogin(QStringLiteral("zhang"), QStringLiteral("abc")), 2);
    // A wrong password is refused by the server itself, not only by the program.
    QCOMPARE(serverLogin(QStringLiteral("zhang"), QStringLiteral("abcd")), 0);
    QCOMPARE(serverLogin(QStringLiteral("王"), QStringLiteral("一a")), 1);
    // The grid shows the account, with no password to show.
    QCOMPARE(DM1->Table_longin->fieldByName(QStringLiteral("用户名")).asString(), QStringLiteral("王"));
    // The password is kept only as the server login, so the account record's 口令 field stays empty.
    QVERIFY(DM1->Table_longin->fieldByName(QStringLiteral("口令")).asBytes().isEmpty());

    // A name the server has a login of already.
    QCOMPARE(add(1, QStringLiteral("zhang"), QStringLiteral("other")),
             QStringList{QStringLiteral("已经有用户名为 zhang 的帐户:数据库服务器上每个用户名只能有一个帐户!")});
    // The refused duplicate leaves the first zhang login and its password as they were.
    QCOMPARE(serverLogin(QStringLiteral("zhang"), QStringLiteral("abc")), 2);

    // A name whose login the server has already, made by someone else: the
    // role is left as it is.
    const QString boss = pg::loginRole(pg::databaseOf(m_dir->clerkServer()), QStringLiteral("boss"));
    // The role is created directly through the server's own connection, outside the program, and
    // is not in either of the program's groups.
    pg::Connection(m_dir->server())
        .exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'theirs'; GRANT CONNECT ON DATABASE %2 TO %1")
                  .arg(store::sql::quoteId(boss), store::sql::quoteId(pg::databaseOf(m_dir->clerkServer()))));
    QCOMPARE(add(0, QStringLiteral("boss"), QStringLiteral("mine")),
             QStringList{QStringLiteral("用户名 boss 已被数据库服务器上的其他登录名占用,请换一个用户名!")});
    // -1 means the outside role still connects with its own password but holds no program rights,
    // while "mine" was never set as its password.
    QCOMPARE(serverLogin(QStringLiteral("boss"), QStringLiteral("theirs")), -1);
    QCOMPARE(serverLogin(QStringLiteral("boss"), QStringLiteral("mine")), 0);
    // The outside role is dropped so that it does not remain on the server after this test.
    pg::Connection(m_dir->server()).exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(store::sql::quoteId(boss)));

    // Deleting the current account (王) drops its login.
    {
        // The account window's current record is 王, the last one added, so that is the account
        // deleted.
        fixture::Boxes boxes(ui::IdYes);
        fixture::click(w->Button_Del);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("注意!此操作将删除该帐户!")});
    }
    QCOMPARE(serverLogin(QStringLiteral("王"), QStringLiteral("一a")), 0);
    // The remaining accounts are listed in insertion order, with 王 gone and zhang still present.
    QCOMPARE(m_dir->rows(sch::AccountFile, QStringLiteral("SELECT 用户名 FROM $T ORDER BY rowid")),
             (QList<QVariantList>{{"admin"}, {"user"}, {"Defaul"}, {"老师"}, {"zhang"}}));

    // The account in use: it may not log in again, and its rights go at
    // once, in this session too.
    store::TTable &accounts = *DM1->Table_longin;
    // The cursor is moved to admin, the account this session logged in with, so that the delete
    // removes the account in use.
    accounts.first();
    while (!accounts.eof() && accounts.fieldByName(QStringLiteral("用户名")).asString() != QLatin1String("admin"))
        accounts.next();
    QVERIFY(!accounts.eof());
    {
        fixture::Boxes boxes(ui::IdYes);
        fixture::click(w->Button_Del);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("注意!此操作将删除该帐户!")});
    }
    QCOMPARE(serverLogin(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    // With the admin account gone, the same session can no longer add accounts, and no login is
    // made for li.
    QCOMPARE(add(1, QStringLiteral("li"), QStringLiteral("xyz")), QStringList{QStringLiteral("没有访问表文件的权限.")});
    QCOMPARE(serverLogin(QStringLiteral("li"), QStringLiteral("xyz")), 0);
}

void LoginsTest::accountWindowRefusesAsBefore_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("boxes");
    // The expected texts are the boxes shown for too short a password and for a missing name or
    // type.
    const QString tooShort = QStringLiteral("口令长度不能小于3!");
    const QString missing = QStringLiteral("用户名和用户类型不能为空!");
    // One Chinese character is refused as too short, although its UTF-8 form has three bytes.
    QTest::newRow("one Chinese character") << 1 << "zhang" << "一" << QStringList{tooShort};
    QTest::newRow("empty name") << 1 << "" << "abc" << QStringList{missing};
    // An index of -1 leaves no account type chosen in the combo box.
    QTest::newRow("no type chosen") << -1 << "zhang" << "abc" << QStringList{missing};
}

void LoginsTest::accountWindowRefusesAsBefore()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QStringList, boxes);
    QCOMPARE(attempt(QStringLiteral("admin"), QStringLiteral("secret")), QStringList());
    auto *w = fixture::ProgramWindows::window<TForm7_Login>();
    w->show();
    fixture::Boxes shown;
    w->skinComboBox1->setCurrentIndex(type);
    w->Edit_Name->setText(name);
    w->Edit_PassWord_Login->setText(password);
    fixture::click(w->Button_Add);
    QCOMPARE(shown.texts(), boxes);
    // The test commits before counting, so an account added by mistake would show in the count;
    // four is the number made in init.
    store::commitAll();
    QCOMPARE(m_dir->count(sch::AccountFile), 4);
    // On the server, a refused add must also leave no login for the name and password given.
    if (fixture::onServer())
        QCOMPARE(serverLogin(name, password), 0);
}

QM_APP_TEST_MAIN(LoginsTest)
#include "test_login_logins.moc"
