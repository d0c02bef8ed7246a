// quillmere-initdb DIR [--demo] [--students N --scores M]
// quillmere-initdb --server CONNINFO [--demo] [--students N --scores M]
// quillmere-initdb --copy DIR --server CONNINFO
// quillmere-initdb --server CONNINFO --upgrade
// Creates a data directory (or the tables on a PostgreSQL server): the six
// empty tables with their indexes and the first administrator account;
// --demo adds demonstration records, --students and --scores generate that
// many records (for benchmarks). --copy moves an office's existing files
// onto the server, leaving the files as they are. On a server each account
// becomes a login of its own (tools/ServerLogins.h); the first
// administrator's password is asked on the terminal, or taken from
// QUILLMERE_ADMIN_PASSWORD. --upgrade moves a server set up under one
// shared login to personal logins, and gives an office made before the
// change log was kept its log.
#include "db/SqlGuard.h"
#include "core/Globals.h"
#include "db/Codepage.h"
#include "data/DataSet.h"
#include "office/Schema.h"
#include "tools/CreateTables.h"
#include "db/sqlite/Sqlite.h"
#include "tools/CodepageCheck.h"
#include "tools/ServerCopy.h"
#include "tools/ServerLogins.h"
#include "db/server/Postgres.h"
#include "db/server/ServerLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace sch = store::schema;
using store::sql::Db;
using store::sql::Stmt;

namespace {

// The first account's name. In a data directory it gets FirstPassword; on a server its password is
// asked for instead.
const char *const FirstUser = "admin";
const char *const FirstPassword = "admin";

// Writes the rows of one table file in dir inside a single transaction that is finished only when
// rows returns normally.
void fill(const QString &dir, const QString &file, const QString &sql, const std::function<void(Stmt &)> &rows)
{
    Db db;
    db.open(QDir(dir).filePath(file), false);
    store::SqlGuard filling = store::SqlGuard::transaction([&db](const QString &sql) { db.exec(sql); });
    {
        // %1 in sql becomes the file's complete base name in double quotes, e.g. a file "班级信息.db"
        // gives "班级信息". The braces end the statement before the transaction is finished.
        Stmt st(db.handle(), sql.arg(u'"' + QFileInfo(file).completeBaseName() + u'"'));
        rows(st);
    }
    filling.finish();
}

void addAccount(const QString &dir, const QString &name, const QString &password, const QString &right)
{
    fill(dir, sch::AccountFile, QStringLiteral("INSERT INTO %1(用户名,口令,权限) VALUES(?1,?2,?3)"), [&](Stmt &st) {
        // Stored as the account table keeps passwords: encoded in code page 936, then scrambled in
        // place. An empty password is stored as NULL.
        QByteArray stored = store::cp936::encode(password);
        ScramblePassword(stored);
        st.bind(1, name);
        st.bind(2, stored.isEmpty() ? QVariant() : QVariant(stored));
        st.bind(3, right);
        st.step();
    });
}

// Classes, Majors and Departments are read with the same index, so class i always comes with its
// own major and department.
const QStringList Classes = {QStringLiteral("计算机01班"), QStringLiteral("计算机02班"), QStringLiteral("电子01班"),
                             QStringLiteral("机械01班"), QStringLiteral("会计01班")};
const QStringList Majors = {QStringLiteral("计算机科学与技术"), QStringLiteral("计算机科学与技术"), QStringLiteral("电子信息工程"),
                            QStringLiteral("机械设计制造"), QStringLiteral("会计学")};
const QStringList Departments = {QStringLiteral("计算机系"), QStringLiteral("计算机系"), QStringLiteral("电子系"),
                                 QStringLiteral("机械系"), QStringLiteral("经管系")};
const QStringList Courses = {QStringLiteral("高等数学"), QStringLiteral("大学英语"), QStringLiteral("C语言程序设计"),
                             QStringLiteral("数据结构"), QStringLiteral("大学物理"), QStringLiteral("马克思主义哲学")};
const QStringList Surnames = {QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"),
                              QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("赵"), QStringLiteral("黄"),
                              QStringLiteral("周"), QStringLiteral("吴")};
const QStringList Given = {QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"), QStringLiteral("敏"),
                           QStringLiteral("静"), QStringLiteral("磊"), QStringLiteral("洋"), QStringLiteral("勇"),
                           QStringLiteral("艳"), QStringLiteral("杰"), QStringLiteral("晓明"), QStringLiteral("志强")};
const QStringList Places = {QStringLiteral("北京"), QStringLiteral("上海"), QStringLiteral("湖南长沙"),
                            QStringLiteral("四川成都"), QStringLiteral("广东广州"), QStringLiteral("山东济南")};
// Repeated entries weight the random picks: 汉族 fills three of the six places, so about half of the
// generated students get it.
const QStringList Peoples = {QStringLiteral("汉族"), QStringLiteral("汉族"), QStringLiteral("汉族"),
                             QStringLiteral("回族"), QStringLiteral("满族"), QStringLiteral("壮族")};

void addClassesAndCourses(const QString &dir)
{
    fill(dir, sch::ClassFile, QStringLiteral("INSERT INTO %1(班号,班级名称) VALUES(?1,?2)"), [](Stmt &st) {
        for (int i = 0; i < Classes.size(); ++i) {
            st.reset();
            // Class numbers B01 to B05, zero-padded to two digits.
            st.bind(1, QStringLiteral("B%1").arg(i + 1, 2, 10, QChar(u'0')));
            st.bind(2, Classes[i]);
            st.step();
        }
    });
    fill(dir, sch::CourseFile, QStringLiteral("INSERT INTO %1(课程号,课程名称) VALUES(?1,?2)"), [](Stmt &st) {
        for (int i = 0; i < Courses.size(); ++i) {
            st.reset();
            // Course numbers K001 to K006; the plan below uses the same numbers, so each plan row
            // points at an existing course.
            st.bind(1, QStringLiteral("K%1").arg(i + 1, 3, 10, QChar(u'0')));
            st.bind(2, Courses[i]);
            st.step();
        }
    });
    fill(dir, sch::PlanFile, QStringLiteral("INSERT INTO %1 VALUES(?1,?2,?3,?4,?5,?6,?7,?8)"), [](Stmt &st) {
        for (int i = 0; i < Courses.size(); ++i) {
            // total cycles through 48, 64 and 80. For example, i = 4 gives total 64, the next
            // columns 48, 0 and 16, then 4 and 第1学期.
            const int total = 48 + 16 * (i % 3);
            st.reset();
            st.bind(1, i + 1);
            st.bind(2, QStringLiteral("K%1").arg(i + 1, 3, 10, QChar(u'0')));
            st.bind(3, QString::number(total));
            st.bind(4, QString::number(total - 16));
            st.bind(5, QString::number(i % 2 ? 8 : 0));
            st.bind(6, QString::number(i % 2 ? 8 : 16));
            st.bind(7, total / 16);
            st.bind(8, QStringLiteral("第%1学期").arg(i % 4 + 1));
            st.step();
        }
    });
}

void addStudents(const QString &dir, int count)
{
    // A fixed seed, so each run generates the same students.
    QRandomGenerator rng(936);
    fill(dir, sch::StudentFile, QStringLiteral("INSERT INTO %1 VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,NULL)"), [&](Stmt &st) {
        for (int i = 0; i < count; ++i) {
            // Student i goes in class i % 5; for example i = 7 gets 电子01班 with its major and
            // department.
            const int c = i % int(Classes.size());
            st.reset();
            // Student numbers are 2003 followed by i + 1 in five digits: i = 0 gives 200300001.
            // addScores builds the same numbers.
            st.bind(1, QStringLiteral("2003%1").arg(i + 1, 5, 10, QChar(u'0')));
            st.bind(2, Surnames[rng.bounded(int(Surnames.size()))] + Given[rng.bounded(int(Given.size()))]);
            st.bind(3, rng.bounded(2) ? QStringLiteral("男") : QStringLiteral("女"));
            st.bind(4, Places[rng.bounded(int(Places.size()))]);
            st.bind(5, Peoples[rng.bounded(int(Peoples.size()))]);
            // The day is kept at 28 or less, so every month gives a valid date. Years run from
            // 1984 to 1986.
            st.bind(6, QDate(1984 + rng.bounded(3), 1 + rng.bounded(12), 1 + rng.bounded(28)).toString(Qt::ISODate));
            st.bind(7, QStringLiteral("2003-09-01"));
            st.bind(8, Classes[c]);
            st.bind(9, Majors[c]);
            st.bind(10, Departments[c]);
            st.step();
        }
    });
}

void addScores(const QString &dir, int students, int count)
{
    QRandomGenerator rng(2003);
    fill(dir, sch::ScoreFile, QStringLiteral("INSERT INTO %1 VALUES(?1,?2,?3,?4,?5,?6)"), [&](Stmt &st) {
        for (int i = 0; i < count; ++i) {
            // Score i belongs to student i % students. With no students, every score points at
            // student 0 (200300001).
            const int student = students ? i % students : 0;
            // bounded(61) yields 0 to 60, so scores run from 40 to 100.
            const int score = 40 + rng.bounded(61);
            st.reset();
            st.bind(1, i + 1);
            st.bind(2, QStringLiteral("2003%1").arg(student + 1, 5, 10, QChar(u'0')));
            // The course moves on once per full round of students: with 12 students, i = 13 gives
            // student 1 (200300002) and course 1 (大学英语).
            st.bind(3, Courses[(i / std::max(students, 1)) % Courses.size()]);
            st.bind(4, score);
            // Only a score below 60 gets a value here, from 55 to 94; every other score gets NULL.
            st.bind(5, score < 60 ? QVariant(55 + rng.bounded(40)) : QVariant());
            st.bind(6, QVariant());
            st.step();
        }
    });
}

// The first administrator's password on a server: from the environment
// (scripts), or typed twice on the terminal without echo.
QString adminPassword()
{
    // Once the variable is set, its value is taken even if empty; checkedPassword then refuses a
    // password that is too short.
    if (qEnvironmentVariableIsSet("QUILLMERE_ADMIN_PASSWORD"))
        return qEnvironmentVariable("QUILLMERE_ADMIN_PASSWORD");
#ifdef Q_OS_WIN
    // The console's own input and output, whatever the standard ones are.
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    // Opening CONIN$ and CONOUT$ reaches the console even when standard input or output is
    // redirected. Without a console, or when its mode cannot be read, both handles are closed and
    // the call throws.
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    DWORD saved = 0;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &saved)) {
        if (in != INVALID_HANDLE_VALUE)
            CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        throw store::Error(QStringLiteral("没有终端可以输入管理员 admin 的口令:请在环境变量 QUILLMERE_ADMIN_PASSWORD 中给出"));
    }
    auto write = [&](const QString &text) {
        DWORD n = 0;
        WriteConsoleW(out, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()), &n, nullptr);
    };
    auto readLine = [&](const char *prompt) {
        write(QString::fromUtf8(prompt));
        // Echo is off only for the read and is put back right after it, even when the read fails.
        SetConsoleMode(in, saved & ~DWORD(ENABLE_ECHO_INPUT));
        wchar_t buf[512] = {};
        DWORD got = 0;
        // Reads at most 511 characters. The CR LF that ends the line is included in got, and the
        // loop below strips it.
        const bool ok = ReadConsoleW(in, buf, 511, &got, nullptr);
        SetConsoleMode(in, saved);
        write(QStringLiteral("\n"));
        QString line = ok ? QString::fromWCharArray(buf, int(got)) : QString();
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        return line;
    };
    // Closes both console handles, after the two reads.
    auto done = [&] {
        CloseHandle(in);
        CloseHandle(out);
    };
#else
    // /dev/tty reaches the terminal whatever standard input is, so the password can be typed while
    // input is piped.
    FILE *tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        throw store::Error(QStringLiteral("没有终端可以输入管理员 admin 的口令:请在环境变量 QUILLMERE_ADMIN_PASSWORD 中给出"));
    termios saved{};
    // When the stream is not a terminal, its settings are left alone and the line is read with
    // echo.
    const bool isTty = tcgetattr(fileno(tty), &saved) == 0;
    auto readLine = [&](const char *prompt) {
        std::fputs(prompt, tty);
        std::fflush(tty);
        if (isTty) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // TCSAFLUSH also throws away any input typed before the prompt, so it cannot become
            // part of the password.
            tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
        }
        char buf[512] = {};
        const bool got = std::fgets(buf, sizeof buf, tty) != nullptr;
        if (isTty)
            tcsetattr(fileno(tty), TCSAFLUSH, &saved);
        std::fputs("\n", tty);
        QString line = got ? QString::fromLocal8Bit(buf) : QString();
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        return line;
    };
    auto done = [&] { std::fclose(tty); };
#endif
    const QString first = readLine("管理员 admin 的口令: ");
    const QString again = readLine("再输入一次: ");
    done();
    // A mismatch throws; main catches it and exits with 1.
    if (first != again)
        throw store::Error(QStringLiteral("两次输入的口令不一样"));
    return first;
}

// A password the account window would take: 3 bytes or more in code page 936.
QString checkedPassword(const QString &password)
{
    // The length counts code-page-936 bytes. "ab" is 2 bytes and is refused; two Chinese
    // characters are 4 bytes and pass.
    if (!store::cp936::canEncode(password) || store::cp936::byteLength(password) < 3)
        throw store::Error(QStringLiteral("管理员的口令至少要 3 个字节,而且只能用 GBK 中有的字符"));
    return password;
}

// The accounts of the copied files become logins; files without an
// administrator account get "admin", so that someone can manage accounts.
void loginsOfCopy(store::pg::Connection &c)
{
    // The accounts become logins first; the administrator check then reads the account table as it
    // stands after that move.
    tools::movePasswordsToLogins(c);
    const store::pg::Result admins = c.exec(QStringLiteral("SELECT 1 FROM \"系统帐户表\" WHERE \"权限\" = '1'"));
    if (admins.rows() == 0)
        tools::addLogin(c, QString::fromLatin1(FirstUser), checkedPassword(adminPassword()), QStringLiteral("1"));
}

const char *const UsageText =
    "用法: quillmere-initdb 数据目录 [--demo] [--students N --scores M]\n"
    "      quillmere-initdb --server 连接串 [--demo] [--students N --scores M]\n"
    "      quillmere-initdb --copy 数据目录 --server 连接串\n"
    "      quillmere-initdb --server 连接串 --upgrade\n";

const char *const HelpText =
    "建立空的数据表和第一个管理员帐户 (admin), 在数据目录中或 PostgreSQL 服务器上。\n"
    "  --demo                 另加演示数据 (和普通用户 user)\n"
    "  --students N           生成 N 个学生 (测试用)\n"
    "  --scores M             生成 M 条成绩 (测试用)\n"
    "  --server 连接串        在服务器上建立 (管理员口令在终端上输入, 或取自 QUILLMERE_ADMIN_PASSWORD)\n"
    "  --copy 数据目录        把已有的数据文件复制到服务器上 (文件不变)\n"
    "  --upgrade              把用一个共同登录的服务器改为每个帐户一个登录, 并建立变更记录\n"
    "已有数据表时不做任何改动。\n"
    "\n"
    "退出码:\n"
    "  0  完成\n"
    "  1  没有完成 (原因写在后面); 已有的数据没有改动\n"
    "  2  命令行不对\n";

// Prints the wrong option only when it was given, then the usage, and returns exit code 2.
int usage(const QString &wrong = QString())
{
    if (!wrong.isEmpty())
        std::fprintf(stderr, "无法识别的选项: %s\n", wrong.toUtf8().constData());
    std::fprintf(stderr, "%s", UsageText);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::printf("%s\n%s", UsageText, HelpText);
        return 0;
    }
    // Stops before any other check when refuseWithoutCodepage returns nonzero, using that value as
    // the exit code.
    if (const int refused = tools::refuseWithoutCodepage("quillmere-initdb"))
        return refused;
    if (args.isEmpty())
        return usage();
    QString dir, server, copyFrom;
    bool demo = false, upgrade = false;
    int students = -1, scores = -1;
    // An option missing its value, an unknown option or a second directory all go to usage. Only
    // an argument that starts with -- is named.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        bool ok = true;
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--upgrade"))
            upgrade = true;
        else if (a == QLatin1String("--students") && i + 1 < args.size())
            students = args[++i].toInt(&ok);
        else if (a == QLatin1String("--scores") && i + 1 < args.size())
            scores = args[++i].toInt(&ok);
        else if (a == QLatin1String("--server") && i + 1 < args.size())
            server = args[++i];
        else if (a == QLatin1String("--copy") && i + 1 < args.size())
            copyFrom = args[++i];
        else if (!a.startsWith(QLatin1String("--")) && dir.isEmpty())
            dir = a;
        else
            return usage(a.startsWith(QLatin1String("--")) ? a : QString());
        // -1 means not given. A value that is not a number, or is below -1, is refused.
        if (!ok || (students < -1) || (scores < -1))
            return usage();
    }
    // --copy needs --server and cannot be combined with a directory, --demo or generated counts.
    if (!copyFrom.isEmpty() && (server.isEmpty() || !dir.isEmpty() || demo || students >= 0 || scores >= 0))
        return usage();
    // Exactly one of a directory and --server must be given. --copy passes this check because it
    // gives neither a directory nor leaves the server out.
    if (dir.isEmpty() == server.isEmpty())
        return usage();
    // --upgrade only changes an existing server, so it allows none of the options that create
    // records.
    if (upgrade && (!copyFrom.isEmpty() || demo || students >= 0 || scores >= 0))
        return usage();
    // On a server: the same records are laid out in a scratch directory first
    // and then copied over in one transaction.
    QTemporaryDir scratch;
    // The scratch directory is removed when QTemporaryDir goes out of scope at the end of main.
    if (!server.isEmpty() && copyFrom.isEmpty())
        dir = scratch.path() + QStringLiteral("/DB_Files");
    try {
        if (upgrade) {
            store::pg::Connection c(server);
            // Every upgrade step runs in this one transaction; nothing is committed unless all of
            // them succeed.
            c.exec(QStringLiteral("BEGIN"));
            // Read before the steps, because movePasswordsToLogins or addServerLog may create the
            // log; it decides whether "change log added" is printed.
            const bool hadLog = store::pg::hasChangeLog(c);
            // Moved to personal logins already, by an earlier version: its
            // roles and functions are brought up to date, and it gets the
            // change log if it has none yet.
            if (tools::hasPersonalLogins(c)) {
                const bool changed = tools::bringLoginsUpToDate(c);
                // Its return value is not used; hadLog decides the message printed below.
                tools::addServerLog(c);
                c.exec(QStringLiteral("COMMIT"));
                std::printf("%s\n", changed ? "logins brought up to date" : "logins up to date already");
                if (!hadLog)
                    std::printf("change log added\n");
                return 0;
            }
            const QStringList logins = tools::movePasswordsToLogins(c);
            c.exec(QStringLiteral("COMMIT"));
            for (const QString &login : logins)
                std::printf("login: %s\n", login.toUtf8().constData());
            if (!hadLog)
                std::printf("change log added\n");
            return 0;
        }
        if (!copyFrom.isEmpty()) {
            // copyToServer calls loginsOfCopy on the server connection, then prints each line it
            // returns.
            for (const QString &line : tools::copyToServer(copyFrom, server, loginsOfCopy))
                std::printf("%s\n", line.toUtf8().constData());
            return 0;
        }
        tools::createDataDirectory(dir);
        // Asked for after the scratch tables exist, but before anything reaches the server.
        const QString firstPassword = server.isEmpty() ? QString::fromLatin1(FirstPassword) : checkedPassword(adminPassword());
        addAccount(dir, QString::fromLatin1(FirstUser), firstPassword, QStringLiteral("1"));
        // Classes and courses are added whenever any records are generated, because students and
        // scores refer to them.
        if (demo || students >= 0 || scores >= 0)
            addClassesAndCourses(dir);
        if (demo) {
            addAccount(dir, QStringLiteral("user"), QStringLiteral("user"), QStringLiteral("2"));
            // --demo fills in 12 students and 30 scores only for counts not given on the command
            // line.
            if (students < 0)
                students = 12;
            if (scores < 0)
                scores = 30;
        }
        if (students > 0)
            addStudents(dir, students);
        if (scores > 0)
            addScores(dir, std::max(students, 0), scores);
        if (!server.isEmpty())
            tools::copyToServer(dir, server, [](store::pg::Connection &c) { tools::movePasswordsToLogins(c); });
    } catch (const store::Error &e) {
        std::fprintf(stderr, "quillmere-initdb: %s\n", e.text().toUtf8().constData());
        // Any store::Error, from the server or from the password prompt, gives exit code 1.
        return 1;
    }
    return 0;
}
