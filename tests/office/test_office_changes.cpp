// The change log and the undo of an entry, on lived-in records: row ids with
// gaps, numbers renumbered before, a name with odd characters.
#include "backup/Backup.h"
#include "backup/Folder.h"
#include "core/Globals.h"
#include "data/Table.h"
#include "db/ChangeLog.h"
#include "db/Engines.h"
#include "db/server/Postgres.h"
#include "db/server/ServerLog.h"
#include "db/sqlite/Sqlite.h"
#include "data/Recheck.h"
#include "exchange/Import.h"
#include "exchange/Tables.h"
#include "office/Accounts.h"
#include "office/Changes.h"
#include "office/DataModule.h"
#include "office/Records.h"
#include "office/Schema.h"
#include "records/student/TForm3_stud.h"
#include "tests/support/Fixture.h"
#include "tests/support/ProgramWindows.h"

#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

namespace sch = store::schema;

namespace {

// These are the six table files that every snapshot walks, in this order. completeBaseName turns
// each file name into the table name used in the SQL.
const QStringList Files{sch::StudentFile, sch::ScoreFile, sch::ClassFile, sch::CourseFile, sch::PlanFile, sch::AccountFile};

// Every record of every table, with its row id: what an undo must give back.
QList<QVariantList> everything(fixture::DataDir &dir)
{
    // For each table, the snapshot holds the file name as a marker row, then every row with its
    // rowid, ordered by rowid. An undo that brought a row back under a different rowid, or changed
    // one value, therefore makes two snapshots unequal.
    QList<QVariantList> all;
    for (const QString &f : Files) {
        const QString t = QFileInfo(f).completeBaseName();
        all << QVariantList{f};
        all << dir.rows(f, QStringLiteral("SELECT rowid, * FROM \"%1\" ORDER BY rowid").arg(t));
    }
    return all;
}

// The scan starts from the first record and compares as strings, so the int 4 matches a stored 序号
// of 4. When nothing matches it returns false, with the table left at eof.
bool gotoRecord(store::TTable &t, const QString &field, const QVariant &value)
{
    for (t.first(); !t.eof(); t.next()) {
        if (t.fieldByName(field).asString() == value.toString())
            return true;
    }
    return false;
}

} // namespace

// Each slot starts from the same lived-in data, with the program's windows open over it and the
// log identity set to admin / quillmere-test.
class ChangesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eachActionIsOneEntryAndUndoesExactly_data();
    void eachActionIsOneEntryAndUndoesExactly();
    void aFailedSaveLeavesNoEntry();
    void refusedOperationsChangeNothing_data();
    void refusedOperationsChangeNothing();
    void undoStoppedByALaterChangeChangesNothing();
    void passwordsNeverInTheLog();
    void backupsCarryTheLogAndARestoreIsAnEntry();
    void undoFindsAChangeStoredWhileItRan();

private:
    std::unique_ptr<fixture::DataDir> m_dir;
    std::unique_ptr<fixture::ProgramWindows> m_program;
};

void ChangesTest::init()
{
    // The engines are reset before the new data directory is made, so no connection or state from
    // a previous test carries over.
    store::resetEngines();
    m_dir = std::make_unique<fixture::DataDir>();
    // Lived in: students added and deleted (row ids with gaps), scores
    // numbered 1 ... n over row ids that are not, an odd name.
    for (const char *s : {"S1", "S2", "GONE", "S3", "S4"})
        m_dir->addStudent(QString::fromLatin1(s), QStringLiteral("名") + QLatin1String(s), QStringLiteral("一班"));
    // Deleting GONE leaves a gap in the students' rowids between S2 and S3.
    m_dir->exec(sch::StudentFile, QStringLiteral("DELETE FROM \"学生信息表\" WHERE 学号 = 'GONE'"));
    // This name contains a single quote, a double quote, % and _. These characters break SQL text
    // or LIKE patterns unless they are bound or escaped.
    m_dir->exec(sch::StudentFile, QStringLiteral("UPDATE \"学生信息表\" SET 姓名 = ?1 WHERE 学号 = 'S3'"),
                {QStringLiteral("王'小\"明 %_")});
    int n = 0;
    for (const char *s : {"S1", "S2", "S3", "S2", "S4", "S2", "S1", "S3"}) {
        // Score n gets the mark 60 + n, and odd n also gets a make-up of 55. Score 4 therefore
        // holds 64, which the change-score rows check as the before value.
        ++n; // score n: 60 + n, a make-up score on every other one
        m_dir->addScore(n, QString::fromLatin1(s), QStringLiteral("课%1").arg(n), 60 + n, n % 2 ? QVariant(55) : QVariant());
    }
    // The score rowids move from 1…8 to 10, 17, …, 59, so code that took 序号 for the rowid would
    // hit the wrong row or none.
    m_dir->exec(sch::ScoreFile, QStringLiteral("UPDATE \"学生成绩表\" SET rowid = rowid * 7 + 3"));
    m_dir->addClass(QStringLiteral("C1"), QStringLiteral("一班"));
    m_dir->addCourse(QStringLiteral("K1"), QStringLiteral("高等数学"));
    m_dir->addCourse(QStringLiteral("K2"), QStringLiteral("大学英语"));
    m_dir->addPlan(1, QStringLiteral("K1"), QStringLiteral("64"), 4);
    m_dir->addPlan(2, QStringLiteral("K2"), QStringLiteral("48"), 3);
    // The log identity set here is what every entry in these tests must carry as login and
    // program.
    store::setLogIdentity(QStringLiteral("admin"), QStringLiteral("quillmere-test"));
    UserRight = 1;
    // The windows are opened last, so their tables load the records prepared above.
    m_program = std::make_unique<fixture::ProgramWindows>(m_dir->path());
}

void ChangesTest::cleanup()
{
    // The windows go before the engines are reset, and the data directory is removed last.
    m_program.reset();
    UserRight = 0;
    store::resetEngines();
    m_dir.reset();
}

void ChangesTest::eachActionIsOneEntryAndUndoesExactly_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("operation");
    // Each letter is one logged Change's kind cast to char, in the order the entry holds them. S2
    // has scores 2, 4 and 6 and S3 has 3 and 8, which matches the three against two leading d in
    // the two student deletions.
    QTest::addColumn<QString>("kinds"); // the entry's changes, in order
    QTest::newRow("a record stored by the record layer") << "post" << "新增 学生信息表" << "i";
    QTest::newRow("a score changed by the record layer") << "change score" << "修改 学生成绩表" << "u";
    QTest::newRow("a score deleted by the record layer") << "delete score" << "删除 学生成绩表" << "d";
    QTest::newRow("register a student") << "register" << "注册学生" << "i";
    QTest::newRow("change a student") << "change student" << "修改学生" << "u";
    QTest::newRow("delete a student with scores, in the window") << "delete student" << "删除学生" << "dddnd";
    QTest::newRow("delete the student with the odd name") << "delete odd" << "删除学生" << "ddnd";
    QTest::newRow("add a score") << "add score" << "添加成绩" << "i";
    QTest::newRow("change a score's marks") << "marks" << "修改成绩" << "u";
    QTest::newRow("delete a score and renumber") << "office delete score" << "删除成绩" << "dn";
    QTest::newRow("add a class") << "add class" << "增加班级" << "i";
    QTest::newRow("delete a class") << "delete class" << "删除班级" << "d";
    QTest::newRow("add a course with its plan") << "add course" << "增加课程" << "ii";
    QTest::newRow("change a teaching plan") << "plan" << "修改教学计划" << "u";
    QTest::newRow("delete a course with its plan") << "delete course" << "删除课程" << "dnd";
    QTest::newRow("add an account") << "add account" << "添加帐户" << "i";
    QTest::newRow("import students, new and updated") << "import" << "导入 学生信息表" << "ui";
}

void ChangesTest::eachActionIsOneEntryAndUndoesExactly()
{
    QFETCH(QString, what);
    QFETCH(QString, operation);
    QFETCH(QString, kinds);
    // The snapshot and the log size are taken before the action, so that the undo can be compared
    // against exactly this state.
    const QList<QVariantList> before = everything(*m_dir);
    const size_t entriesBefore = office::readLog().size();

    const office::Clerk admin = fixture::admin();
    store::TTable &students = *DM1->Table_stud;
    store::TTable &scores = *DM1->Table_Scroce_2;
    store::TTable &courses = *DM1->Table_Object;
    // The temporary directory is created outside the lambdas, so the imported sheet still exists
    // while importTable reads it.
    QTemporaryDir sheets;
    // The lambdas capture by reference. A failing QVERIFY inside one returns only from that
    // lambda, which is why currentTestFailed is checked after the call.
    const std::map<QString, std::function<void()>> actions{
        {"post", [&] {
             students.append();
             students.fieldByName(QStringLiteral("学号")).setAsString(QStringLiteral("S9"));
             students.fieldByName(QStringLiteral("姓名")).setAsString(QStringLiteral("新生"));
             students.post();
         }},
        {"change score", [&] {
             // Score 4 holds 64 (60 + 4), which is the before value expected for 成绩 below.
             QVERIFY(gotoRecord(scores, QStringLiteral("序号"), 4));
             scores.edit();
             scores.fieldByName(QStringLiteral("成绩")).setAsString(QStringLiteral("99"));
             scores.post();
         }},
        {"delete score", [&] {
             QVERIFY(gotoRecord(scores, QStringLiteral("序号"), 8));
             scores.del();
         }},
        {"register", [&] {
             office::StudentFields f;
             f.number = QStringLiteral("S9");
             f.name = QStringLiteral("新'生 %");
             f.className = QStringLiteral("一班");
             f.born = QDate(2008, 3, 6);
             f.entered = QDate(2024, 9, 1);
             office::registerStudent(admin, students, *DM1->Table_Class, f);
         }},
        {"change student", [&] {
             QVERIFY(gotoRecord(students, QStringLiteral("学号"), QStringLiteral("S3")));
             students.edit();
             students.fieldByName(QStringLiteral("籍贯")).setAsString(QStringLiteral("江苏"));
             office::storeStudentChange(admin, students, *DM1->Table_Class, QStringLiteral("一班"), QStringLiteral("S3"),
                                        QStringLiteral("王小明"));
         }},
        {"add score", [&] {
             QVERIFY(gotoRecord(students, QStringLiteral("学号"), QStringLiteral("S4")));
             // The shown record carries only the student's number and name, as a window would pass
             // them to addScore.
             const store::ShownRecord shown(students, {QStringLiteral("学号"), QStringLiteral("姓名")});
             office::addScore(admin, scores, shown, courses, QStringLiteral("高等数学"), {"88", "0", "0"});
         }},
        {"marks", [&] { QVERIFY(office::changeScore(admin, scores, 4, {"99", "61", "0"})); }},
        {"office delete score", [&] { QVERIFY(office::deleteScore(admin, scores, 5)); }},
        {"add class", [&] { office::addClass(admin, *DM1->Table_Class, QStringLiteral("C2"), QStringLiteral("二班")); }},
        {"delete class", [&] {
             QVERIFY(gotoRecord(*DM1->Table_Class, QStringLiteral("班号"), QStringLiteral("C1")));
             office::deleteClass(admin, *DM1->Table_Class);
         }},
        {"add course", [&] {
             office::CourseFields f;
             f.number = QStringLiteral("K3");
             f.name = QStringLiteral("线性代数");
             f.totalHours = QStringLiteral("48");
             f.credit = QStringLiteral("3");
             office::addCourse(admin, courses, *DM1->Table_Object_Jh2, f);
         }},
        {"plan", [&] {
             QVERIFY(gotoRecord(courses, QStringLiteral("课程号"), QStringLiteral("K1")));
             // The plan is edited through Table_Object_Jh after moving the courses table to K1.
             // The test relies on that table then showing K1's plan.
             DM1->Table_Object_Jh->edit();
             DM1->Table_Object_Jh->fieldByName(QStringLiteral("总学时")).setAsString(QStringLiteral("72"));
             office::storePlan(admin, *DM1->Table_Object_Jh);
         }},
        {"delete course", [&] {
             QVERIFY(gotoRecord(courses, QStringLiteral("课程号"), QStringLiteral("K1")));
             office::deleteCourse(admin, courses, *DM1->Table_Object_Jh2, QStringLiteral("K1"));
         }},
        {"add account", [&] {
             office::addAccount(admin, *DM1->Table_longin, QStringLiteral("zhang"), QStringLiteral("口令1"), 2);
         }},
        {"import", [&] {
             // S1 renamed, S9 new: the file as an office sheet has it, the
             // number typed as a number.
             const QString file = sheets.filePath(QStringLiteral("students.csv"));
             QFile out(file);
             QVERIFY(out.open(QIODevice::WriteOnly));
             out.write(QStringLiteral("学号,姓名,班级\nS1,改名,一班\nS9,新生,一班\n").toUtf8());
             out.close();
             exchange::ImportOptions options;
             options.update = true;
             const exchange::ImportOutcome done =
                 exchange::importTable(admin, m_dir->path(), *exchange::findTable(QStringLiteral("学生信息表")), file, options);
             QCOMPARE(done.summary(), QStringLiteral("新增 1 条, 更新 1 条, 未变 0 条, 拒绝 0 行"));
         }},
    };
    // The two student deletions go through the student window's delete button with a Yes answer.
    // Exactly one confirmation must appear.
    if (what.startsWith(QLatin1String("delete ")) && (what.endsWith(QLatin1String("student")) || what.endsWith(QLatin1String("odd")))) {
        QVERIFY(gotoRecord(students, QStringLiteral("学号"), what == QLatin1String("delete odd") ? "S3" : "S2"));
        fixture::Boxes boxes(ui::IdYes);
        fixture::click(fixture::ProgramWindows::window<TForm3_stud>()->Button_Del);
        QCOMPARE(boxes.shown.size(), 1);
    } else {
        actions.at(what)();
        if (QTest::currentTestFailed())
            return;
    }
    // Everything is committed before reading, so the log entry and the data are seen as stored.
    store::commitAll();
    // The action must have changed something; otherwise the snapshot equality after the undo would
    // prove nothing.
    QVERIFY(everything(*m_dir) != before);

    std::vector<store::LogEntry> log = office::readLog();
    // Exactly one entry is expected per action, however many rows it touched. The student
    // deletion, for example, logs five changes in one entry.
    QCOMPARE(log.size(), entriesBefore + 1);
    const store::LogEntry &e = log.back();
    QCOMPARE(e.operation, operation);
    QCOMPARE(e.login, QStringLiteral("admin"));
    QCOMPARE(e.program, QStringLiteral("quillmere-test"));
    // The timestamp must fall within ten minutes of now.
    QVERIFY(e.at.secsTo(QDateTime::currentDateTime()) < 600);
    QString got;
    for (const store::Change &c : e.changes)
        got += QChar(char(c.kind));
    QCOMPARE(got, kinds);
    if (what == QLatin1String("change score") || what == QLatin1String("marks")) {
        const store::Change &c = e.changes.front();
        // The 成绩 column is looked up by name in the change's column list rather than by position.
        const int col = int(c.columns.indexOf(QStringLiteral("成绩")));
        QCOMPARE(c.before.at(size_t(col)).toInt(), 64);
        QCOMPARE(c.after.at(size_t(col)).toInt(), 99);
    }
    // An added record is logged as stored: its number too, which the table
    // fills from the row id when nobody gives one.
    for (const store::Change &c : e.changes) {
        const int col = int(c.columns.indexOf(QStringLiteral("序号")));
        // Only inserted rows that have a 序号 column are checked. Their logged value must be present
        // and equal the value stored at that rowid.
        if (c.kind != store::Change::Kind::Insert || col < 0)
            continue;
        const QList<QVariantList> stored =
            m_dir->rows(c.table + QStringLiteral(".DB"), QStringLiteral("SELECT \"序号\" FROM $T WHERE rowid = ?1"), {c.rowid});
        QCOMPARE(stored.size(), qsizetype(1));
        QVERIFY2(!c.after.at(size_t(col)).isNull(), qPrintable(c.table));
        QCOMPARE(c.after.at(size_t(col)).toLongLong(), stored.front().front().toLongLong());
    }
    if (what == QLatin1String("add account")) {
        // The password is stored, and never in the log.
        const store::Change &c = e.changes.front();
        // The account change lists 口令 as secret, and the logged after value for it is null.
        QCOMPARE(c.secret, QStringList{QStringLiteral("口令")});
        QVERIFY(c.after.at(size_t(c.columns.indexOf(QStringLiteral("口令")))).isNull());
    }

    const qint64 id = e.id;
    // An empty refusal text means the undo is allowed.
    QCOMPARE(office::undoRefusal(log, id), QString());
    office::undo(fixture::admin(), id);
    store::commitAll();
    // The undo must restore every table exactly, rowids included.
    QCOMPARE(everything(*m_dir), before);
    log = office::readLog();
    QCOMPARE(log.size(), entriesBefore + 2);
    // The undo is itself a new entry, whose undoes field points at the entry it reversed.
    QCOMPARE(log.back().undoes, id);
    // Done once: the entry cannot be undone again, nor the undo itself.
    QVERIFY(office::undoRefusal(log, id).contains(QStringLiteral("已经撤销过了")));
    QVERIFY(office::undoRefusal(log, log.back().id).contains(QStringLiteral("不能再撤销")));
}

void ChangesTest::aFailedSaveLeavesNoEntry()
{
    const size_t entriesBefore = office::readLog().size();
    store::TTable &scores = *DM1->Table_Scroce_2;
    QVERIFY(gotoRecord(scores, QStringLiteral("序号"), 2));
    scores.edit();
    scores.fieldByName(QStringLiteral("成绩")).setAsString(QStringLiteral("12"));
    scores.post();
    // This makes the next commit throw. The log must not keep an entry for a save that was never
    // stored.
    store::failNextCommitForTesting();
    QVERIFY_THROWS_EXCEPTION(store::Error, store::commitAll());
    QCOMPARE(office::readLog().size(), entriesBefore);
}

void ChangesTest::refusedOperationsChangeNothing_data()
{
    QTest::addColumn<QString>("what");
    // QString::contains with an empty string is true, so the course-gone row checks only that the
    // action throws and changes nothing.
    QTest::addColumn<QString>("refusal"); // a part of the error's text
    const QString notPermitted = office::notPermittedText();
    QTest::newRow("an ordinary user registers") << "register as user" << notPermitted;
    QTest::newRow("an ordinary user deletes a student") << "delete as user" << notPermitted;
    QTest::newRow("an ordinary user imports") << "import as user" << notPermitted;
    QTest::newRow("an ordinary user restores") << "restore as user" << notPermitted;
    QTest::newRow("an ordinary user undoes") << "undo as user" << notPermitted;
    QTest::newRow("a score above the full mark") << "above full mark" << "成绩没有保存";
    QTest::newRow("a course deleted since it was shown") << "course gone" << "";
    QTest::newRow("a student without a name") << "no name" << "学号和姓名信息不能为空!";
    QTest::newRow("a class without a name") << "class no name" << "班级号和班级名称不能为空!";
    QTest::newRow("a password of two bytes") << "short password" << "口令长度不能小于3!";
    QTest::newRow("a name the code page cannot hold") << "odd account" << "无法保存的字符";
}

void ChangesTest::refusedOperationsChangeNothing()
{
    QFETCH(QString, what);
    QFETCH(QString, refusal);
    // Something to undo for the undo row.
    QVERIFY(office::changeScore(fixture::admin(), *DM1->Table_Scroce_2, 2, {QStringLiteral("90"), QStringLiteral("0"), QStringLiteral("0")}));
    store::commitAll();
    const QList<QVariantList> before = everything(*m_dir);
    const std::vector<store::LogEntry> logBefore = office::readLog();

    // A clerk with right 2 is the ordinary user the first five rows act as.
    const office::Clerk user{QStringLiteral("clerk"), 2};
    const office::Clerk admin = fixture::admin();
    store::TTable &students = *DM1->Table_stud;
    QTemporaryDir work;
    // The fields are shared by the register rows. The no-name row clears the name before
    // registering.
    office::StudentFields f;
    f.number = QStringLiteral("S9");
    f.name = QStringLiteral("新生");
    const std::map<QString, std::function<void()>> actions{
        {"register as user", [&] { office::registerStudent(user, students, *DM1->Table_Class, f); }},
        {"delete as user", [&] {
             QVERIFY(gotoRecord(students, QStringLiteral("学号"), QStringLiteral("S1")));
             office::deleteStudent(user, students, *DM1->Table_Scroce_2);
         }},
        {"import as user", [&] {
             const QString file = work.filePath(QStringLiteral("s.csv"));
             QFile out(file);
             QVERIFY(out.open(QIODevice::WriteOnly));
             out.write(QStringLiteral("学号,姓名\nS9,x\n").toUtf8());
             out.close();
             exchange::importTable(user, m_dir->path(), *exchange::findTable(QStringLiteral("学生信息表")), file, {});
         }},
        {"restore as user", [&] {
             const QString file = work.filePath(QStringLiteral("b.sqlite"));
             backup::take(backup::placeOf(m_dir->path()), file, QStringLiteral("test"));
             backup::restoreWithBackup(user, backup::placeOf(m_dir->path()), file);
         }},
        {"undo as user", [&] { office::undo(user, logBefore.back().id); }},
        {"above full mark", [&] {
             QVERIFY(gotoRecord(students, QStringLiteral("学号"), QStringLiteral("S1")));
             const store::ShownRecord shown(students, {QStringLiteral("学号")});
             office::addScore(admin, *DM1->Table_Scroce_2, shown, *DM1->Table_Object, QStringLiteral("高等数学"),
                              {QStringLiteral("60"), QStringLiteral("101"), QStringLiteral("0")});
         }},
        {"course gone", [&] {
             QVERIFY(gotoRecord(students, QStringLiteral("学号"), QStringLiteral("S1")));
             const store::ShownRecord shown(students, {QStringLiteral("学号")});
             office::addScore(admin, *DM1->Table_Scroce_2, shown, *DM1->Table_Object, QStringLiteral("化学"),
                              {QStringLiteral("60"), QStringLiteral("0"), QStringLiteral("0")});
         }},
        {"no name", [&] {
             f.name.clear();
             office::registerStudent(admin, students, *DM1->Table_Class, f);
         }},
        {"class no name", [&] { office::addClass(admin, *DM1->Table_Class, QStringLiteral("C9"), QString()); }},
        {"short password", [&] {
             office::addAccount(admin, *DM1->Table_longin, QStringLiteral("zhang"), QStringLiteral("ab"), 2);
         }},
        {"odd account", [&] {
             office::addAccount(admin, *DM1->Table_longin, QStringLiteral("zh\U0001F600"), QStringLiteral("abc"), 2);
         }},
    };
    QString text;
    // Returning without an exception fails the test, unless a QVERIFY inside the action has
    // already failed. Only store::Error is taken as the refusal.
    try {
        actions.at(what)();
        if (QTest::currentTestFailed())
            return;
        QFAIL("the operation was not refused");
    } catch (const store::Error &e) {
        text = e.text();
    }
    // Any open transaction is rolled back before checking that the data and the log are exactly as
    // before.
    store::rollbackAll();
    QVERIFY2(text.contains(refusal), qPrintable(text));
    QCOMPARE(everything(*m_dir), before);
    QCOMPARE(office::readLog().size(), logBefore.size());
    // No table may be left in edit or insert state after a refusal.
    for (store::TTable *t : {&students, DM1->Table_Scroce_2, DM1->Table_Class, DM1->Table_longin})
        QCOMPARE(t->state(), store::DataSetState::Browse);
}

void ChangesTest::undoStoppedByALaterChangeChangesNothing()
{
    store::TTable &scores = *DM1->Table_Scroce_2;
    const QList<QVariantList> original = everything(*m_dir);
    // Score 3 is changed twice, to 70 and then 71, each committed, giving two entries on the same
    // row.
    for (const char *value : {"70", "71"}) {
        QVERIFY(gotoRecord(scores, QStringLiteral("序号"), 3));
        scores.edit();
        scores.fieldByName(QStringLiteral("成绩")).setAsString(QString::fromLatin1(value));
        scores.post();
        store::commitAll();
    }
    const std::vector<store::LogEntry> log = office::readLog();
    QVERIFY(log.size() >= 2);
    const qint64 first = log[log.size() - 2].id, second = log.back().id;
    const QList<QVariantList> before = everything(*m_dir);
    // The earlier change cannot be undone while the later one stands. The refusal names the later
    // entry by its id.
    const QString why = office::undoRefusal(log, first);
    QVERIFY2(why.contains(QStringLiteral("第 %1 项").arg(second)), qPrintable(why));
    // undo itself throws as well, and the rollback after it must leave data and log untouched.
    QVERIFY_THROWS_EXCEPTION(store::Error, office::undo(fixture::admin(), first));
    store::rollbackAll();
    QCOMPARE(everything(*m_dir), before);
    QCOMPARE(office::readLog().size(), log.size());

    // The clerk's own last step comes off first, then the one before it:
    // a later change undone no longer stands in the way.
    const QString host = QSysInfo::machineHostName();
    const QStringList scoreTable{QFileInfo(sch::ScoreFile).completeBaseName()};
    // lastOwnEntry returns the newest entry by this login and host on these tables, or 0 when
    // there is none. Another login or another table list gets 0.
    QCOMPARE(office::lastOwnEntry(log, QStringLiteral("admin"), host, scoreTable), second);
    QCOMPARE(office::lastOwnEntry(log, QStringLiteral("clerk"), host, scoreTable), qint64(0));
    QCOMPARE(office::lastOwnEntry(log, QStringLiteral("admin"), host, {QStringLiteral("班级信息")}), qint64(0));
    office::undo(fixture::admin(), second);
    store::commitAll();
    std::vector<store::LogEntry> now = office::readLog();
    // After the second change is undone, the newest undoable entry of admin's own is the first
    // change, and it is no longer blocked.
    QCOMPARE(office::lastOwnEntry(now, QStringLiteral("admin"), host, scoreTable), first);
    QCOMPARE(office::undoRefusal(now, first), QString());
    office::undo(fixture::admin(), first);
    store::commitAll();
    QCOMPARE(everything(*m_dir), original);
    now = office::readLog();
    // Once both changes are undone, nothing of admin's own remains on the score table.
    QCOMPARE(office::lastOwnEntry(now, QStringLiteral("admin"), host, scoreTable), qint64(0));
}

void ChangesTest::passwordsNeverInTheLog()
{
    // The windows are closed and the engines reset before the fixture adds the account directly,
    // so that the reopened windows load it.
    m_program.reset();
    store::resetEngines();
    const QByteArray stored("s3cr3tPW");
    // These stored password bytes are what must appear nowhere in the log below.
    m_dir->addAccount(QStringLiteral("clerk"), stored, QStringLiteral("2"));
    m_program = std::make_unique<fixture::ProgramWindows>(m_dir->path());
    store::TTable &accounts = *DM1->Table_longin;
    QVERIFY(gotoRecord(accounts, QStringLiteral("用户名"), QStringLiteral("clerk")));
    accounts.edit();
    accounts.fieldByName(QStringLiteral("权限")).setAsString(QStringLiteral("1"));
    accounts.post();
    store::commitAll();
    QVERIFY(gotoRecord(accounts, QStringLiteral("用户名"), QStringLiteral("clerk")));
    accounts.del();
    store::commitAll();

    std::vector<store::LogEntry> log = office::readLog();
    QVERIFY(log.size() >= 2);
    // These are the right change and the deletion. Each lists 口令 as secret and logs its before
    // value as null.
    for (const store::LogEntry *e : {&log[log.size() - 2], &log.back()}) {
        const store::Change &c = e->changes.front();
        QCOMPARE(c.secret, QStringList{QStringLiteral("口令")});
        const int col = int(c.columns.indexOf(QStringLiteral("口令")));
        QVERIFY(size_t(col) < c.before.size() && c.before[size_t(col)].isNull());
    }
    // In none of the entries' fields, and on the files in no page of the
    // log's file either.
    const QList<QVariantList> kept = m_dir->rows(store::ChangeLogFile, QStringLiteral("SELECT * FROM $T"));
    // Each log entry is one row of the log table.
    QCOMPARE(kept.size(), qsizetype(log.size()));
    for (const QVariantList &row : kept) {
        for (const QVariant &v : row)
            QVERIFY2(!v.toString().toUtf8().contains(stored), qPrintable(v.toString()));
    }
    // On a file engine the whole file is scanned as bytes, not only its live rows.
    if (!fixture::onServer()) {
        QFile file(m_dir->file(store::ChangeLogFile));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(stored));
    }
    // A deleted account cannot come back without its password; the change
    // of its right could, and leaves the password alone.
    QVERIFY(office::undoRefusal(log, log.back().id).contains(QStringLiteral("口令")));
}

// A backup holds the log as it was; a restore keeps the log, is an entry of
// its own that stands in the way of undoing what came before it, and brings
// back the backup's entries where the log was lost.
void ChangesTest::backupsCarryTheLogAndARestoreIsAnEntry()
{
    // Score 3 is set and committed each time, so every call makes one log entry.
    store::TTable &scores = *DM1->Table_Scroce_2;
    auto setScore = [&](const QString &value) {
        QVERIFY(gotoRecord(scores, QStringLiteral("序号"), 3));
        scores.edit();
        scores.fieldByName(QStringLiteral("成绩")).setAsString(value);
        scores.post();
        store::commitAll();
    };
    setScore(QStringLiteral("70"));
    const std::vector<store::LogEntry> atBackupLog = office::readLog();
    // init writes no entry, so the 70 change is the only one when the backup is taken.
    QCOMPARE(atBackupLog.size(), size_t(1));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("with-log.sqlite"));
    const backup::Place place = backup::placeOf(m_dir->path());
    QCOMPARE(backup::take(place, file, QStringLiteral("test")).logEntries, qint64(1));
    QCOMPARE(backup::verify(file).logEntries, qint64(1));
    const QList<QVariantList> atBackup = everything(*m_dir);

    setScore(QStringLiteral("71"));
    const qint64 changed = office::readLog().back().id;
    // The restore comes after the 71 change, so the log reads: 70 change, 71 change, restore.
    backup::restore(place, file);
    QCOMPARE(everything(*m_dir), atBackup);
    std::vector<store::LogEntry> log = office::readLog();
    QCOMPARE(log.size(), size_t(3));
    const store::LogEntry &restored = log.back();
    QVERIFY2(restored.operation.startsWith(QStringLiteral("恢复数据 (")), qPrintable(restored.operation));
    QCOMPARE(restored.login, QStringLiteral("admin"));
    // The restore logs one Replace change for each of the six tables.
    QCOMPARE(restored.changes.size(), size_t(6));
    for (const store::Change &c : restored.changes)
        QCOMPARE(c.kind, store::Change::Kind::Replace);
    QVERIFY(office::undoRefusal(log, restored.id).contains(QStringLiteral("不能撤销")));
    // The 71 change stands before the restore, which blocks its undo. The refusal names the
    // restore's id.
    const QString why = office::undoRefusal(log, changed);
    QVERIFY2(why.contains(QStringLiteral("第 %1 项").arg(restored.id)), qPrintable(why));
    QVERIFY_THROWS_EXCEPTION(store::Error, office::undo(fixture::admin(), changed));
    store::rollbackAll();
    QCOMPARE(everything(*m_dir), atBackup);

    // The log lost: the restore takes the backup's entries back, then its own.
    m_program.reset();
    store::resetEngines();
    if (fixture::onServer())
        m_dir->exec(store::ChangeLogFile, QStringLiteral("DELETE FROM $T"));
    else
        QVERIFY(QFile::remove(m_dir->file(store::ChangeLogFile)));
    backup::restore(place, file);
    // The log is read from the data path, since no program windows are open at this point.
    log = office::readLogAt(m_dir->path());
    QCOMPARE(log.size(), size_t(2));
    QCOMPARE(log.front().id, atBackupLog.front().id);
    QCOMPARE(log.front().operation, atBackupLog.front().operation);
    QVERIFY(log.back().operation.startsWith(QStringLiteral("恢复数据 (")));

    // A backup whose log was cut is refused as damaged.
    {
        // The backup file is opened directly and its log rows are deleted. The block closes it
        // before verify reads the file.
        store::sql::Db db;
        db.open(file, false);
        db.exec(QStringLiteral("DELETE FROM \"%1\"").arg(store::ChangeLogTable));
    }
    try {
        backup::verify(file);
        QFAIL("a backup with its log cut was taken as whole");
    } catch (const backup::Refused &e) {
        QVERIFY2(e.text().contains(QStringLiteral("变更记录不完整")), qPrintable(e.text()));
    }
}

// On a server no one lock keeps the other clerks out while an undo runs:
// another clerk's change of the same score, stored between the undo's check
// and its write, stops the undo, and that change stands.
void ChangesTest::undoFindsAChangeStoredWhileItRan()
{
    // On a file engine the test is skipped, as the skip text says.
    if (!fixture::onServer())
        QSKIP("the files' write lock keeps every other program out while an undo runs");
    store::TTable &scores = *DM1->Table_Scroce_2;
    QVERIFY(gotoRecord(scores, QStringLiteral("序号"), 3));
    scores.edit();
    scores.fieldByName(QStringLiteral("成绩")).setAsString(QStringLiteral("70"));
    scores.post();
    store::commitAll();
    const std::vector<store::LogEntry> log = office::readLog();
    // The logged change of score 3 is kept, so the other clerk's entry can chain from it: its
    // before is this change's after, 70, and its after is 88.
    const store::Change changed = log.back().changes.front();
    QCOMPARE(office::undoRefusal(log, log.back().id), QString());

    store::pg::Connection other(m_dir->server());
    bool stored = false;
    // On the first UPDATE of 学生成绩表 the program sends, a second connection stores 88 to the same
    // rowid, with its own log entry, and commits. The stored flag keeps the hook from firing
    // again.
    store::pg::setStatementHookForTesting([&](const QByteArray &text) {
        if (stored || !text.startsWith("UPDATE") || !text.contains(QStringLiteral("学生成绩表").toUtf8()))
            return;
        stored = true;
        other.exec(QStringLiteral("BEGIN"));
        other.exec(QByteArray("UPDATE \"学生成绩表\" SET \"成绩\" = 88 WHERE rowid = $1"), {QVariant(changed.rowid)});
        store::LogEntry e;
        e.login = QStringLiteral("clerk");
        e.host = QStringLiteral("other-pc");
        e.program = QStringLiteral("quillmere");
        e.operation = QStringLiteral("修改 学生成绩表");
        store::Change c = changed;
        c.before = changed.after;
        c.after[size_t(c.columns.indexOf(QStringLiteral("成绩")))] = 88;
        e.changes = {c};
        store::pg::writeChangeLog(other, e);
        other.exec(QStringLiteral("COMMIT"));
    });
    // The hook is cleared when the test leaves, even on a failed check.
    const auto unhook = qScopeGuard([] { store::pg::setStatementHookForTesting({}); });
    QString refusal;
    try {
        office::undo(fixture::admin(), log.back().id);
        store::commitAll();
    } catch (const store::Error &e) {
        refusal = e.text();
        store::rollbackAll();
    }
    QVERIFY(stored);
    QVERIFY2(refusal.contains(QStringLiteral("又改动了同样的记录")), qPrintable(refusal));
    // The other clerk's 88 stands, and the log gains only that clerk's entry, with no entry for
    // the undo.
    QCOMPARE(m_dir->rows(sch::ScoreFile, QStringLiteral("SELECT \"成绩\" FROM $T WHERE rowid = ?1"), {changed.rowid}),
             (QList<QVariantList>{{88}}));
    QCOMPARE(office::readLog().size(), log.size() + 1);
}

QTEST_MAIN(ChangesTest)
#include "test_office_changes.moc"
