// The student management window: the deletion cascade over the scores and
// their renumbering, modify mode and its submit rules, the rights gates, the
// class list and the status line.
#include "StudentTestSupport.h"

#include "db/Engine.h"
#include "db/StoredTable.h"
#include "db/Engines.h"
#include "skin/SkinButton.h"
#include "dbwidgets/DBControls.h"
#include "dbwidgets/DBGrid.h"
#include "dbwidgets/DBNavigator.h"

#include <QProgressDialog>
#include <QTimer>
#include <QtTest>

using store::DataSetState;

// Exercises the student management window end to end through a data directory built fresh for each
// test and a StudentWindows set built over it, with the windows released before the directory in
// cleanup. Each test seeds students, scores or classes through m_dir, builds the windows, then
// drives buttons, keys and the navigator as a user would. Message boxes are caught by
// fixture::Boxes, which answers each with the button it was given and records what was shown.
// Results are read back from storage through scores() and students(), which commit pending changes
// first, and from the shared DM1 tables. Rights are set through the global UserRight after the
// windows exist.
class StudentManageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deleteRemovesScoresAndRenumbers_data();
    void deleteRemovesScoresAndRenumbers();
    void declinedDeleteChangesNothing();
    void undoLastStepBringsBackDeletedStudents();
    void longDeletionShowsItsProgressAndStaysOneAction();
    void deleteWithoutStoredStudentRemovesNoScore_data();
    void deleteWithoutStoredStudentRemovesNoScore();
    void rightsGates_data();
    void rightsGates();
    void submitRules_data();
    void submitRules();
    void submitAfterChangeWasWrittenFails();
    void modifyOnEmptyTableRegistersNewStudent();
    void gridEditsOnlyInModifyMode();
    void classListFilledOnEveryShow();
    void statusLineFollowsTable();
    void refusedDateIsReportedOnce();

private:
    QList<QVariantList> scores();
    QList<QVariantList> students();
    // Types text into a data-bound box as the user does (empty: erase it).
    static void type(store::TDBEdit *box, const QString &text);

    std::unique_ptr<fixture::DataDir> m_dir;
    std::unique_ptr<StudentWindows> m_w;
};

void StudentManageTest::init()
{
    // QtTest calls init before every test function and every data row, so each row starts from an
    // empty directory.
    m_dir = std::make_unique<fixture::DataDir>();
}

void StudentManageTest::cleanup()
{
    // The windows were built over *m_dir, so they are released first and never outlive the
    // directory they read.
    m_w.reset();
    m_dir.reset();
}

QList<QVariantList> StudentManageTest::scores()
{
    // Commits every open table first, so the query sees what the windows wrote and not only what
    // was stored before.
    store::commitAll();
    // Ordering by 序号 lists the scores in their renumbered order, which is what the renumbering
    // checks compare position by position.
    return m_dir->rows(sch::ScoreFile, QStringLiteral("SELECT 序号, 学号, 科目 FROM $T ORDER BY 序号"));
}

QList<QVariantList> StudentManageTest::students()
{
    store::commitAll();
    // Ordering by rowid keeps insertion order, so students()[0] is the first student seeded, the
    // one the window starts on.
    return m_dir->rows(sch::StudentFile, QStringLiteral("SELECT 学号, 姓名, 班级 FROM $T ORDER BY rowid"));
}

void StudentManageTest::type(store::TDBEdit *box, const QString &text)
{
    box->setFocus();
    // Selecting everything first makes the typed text or the single Backspace replace the whole
    // content instead of adding to it.
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        typeKeys(box, text);
}

// Scores are given by number and owner; the subject names each score by its
// original number, so the survivors can be told apart after renumbering.
void StudentManageTest::deleteRemovesScoresAndRenumbers_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("owners");
    QTest::addColumn<QString>("victim");
    // Each test row gives the original numbers of the surviving scores; the test derives their new
    // numbers 1, 2, 3 ... from their positions.
    QTest::addColumn<QList<int>>("kept");      // original numbers, in order
    QTest::addColumn<QString>("currentAfter"); // the student current afterwards

    const QList<int> five{1, 2, 3, 4, 5};
    // Deleting S1 removes numbers 2 and 3, and scores 1, 4 and 5 become 1, 2 and 3. S2 is current
    // afterwards.
    QTest::newRow("adjacent scores") << five << QStringList{"S2", "S1", "S1", "S3", "S2"} << "S1" << QList<int>{1, 4, 5}
                                     << "S2";
    QTest::newRow("scores apart") << five << QStringList{"S1", "S2", "S1", "S3", "S1"} << "S1" << QList<int>{2, 4}
                                  << "S2";
    QTest::newRow("first, adjacent pair and last")
        << five << QStringList{"S2", "S2", "S3", "S1", "S2"} << "S2" << QList<int>{3, 4} << "S3";
    QTest::newRow("every score") << QList<int>{1, 2} << QStringList{"S3", "S3"} << "S3" << QList<int>{} << "S2";
    // S1 owns no score here, so only the student row goes and the numbers are checked to stay 1
    // and 2.
    QTest::newRow("no scores, numbers already in order")
        << QList<int>{1, 2} << QStringList{"S2", "S3"} << "S1" << QList<int>{1, 2} << "S2";
    // No score belongs to S1, yet 3, 7 and 9 are still expected as 1, 2 and 3, because the
    // expected number is always the position plus one.
    QTest::newRow("no scores, gaps closed")
        << QList<int>{3, 7, 9} << QStringList{"S2", "S3", "S2"} << "S1" << QList<int>{3, 7, 9} << "S2";
    // Only the exact text "S1" matches. "s1", "S1 " with a trailing blank and the empty owner all
    // survive, so only number 2 goes.
    QTest::newRow("letter case and blanks count")
        << QList<int>{1, 2, 3, 4} << QStringList{"s1", "S1", "S1 ", ""} << "S1" << QList<int>{1, 3, 4} << "S2";
}

void StudentManageTest::deleteRemovesScoresAndRenumbers()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, owners);
    QFETCH(QString, victim);
    QFETCH(QList<int>, kept);
    QFETCH(QString, currentAfter);

    // Seeds the same three students for every row, so two always remain after the victim is
    // deleted.
    for (const char *s : {"S1", "S2", "S3"})
        m_dir->addStudent(s, QStringLiteral("名") + QLatin1String(s));
    for (int i = 0; i < numbers.size(); ++i)
        m_dir->addScore(numbers[i], owners[i], QStringLiteral("k%1").arg(numbers[i]), 80);
    m_w = std::make_unique<StudentWindows>(*m_dir);
    QVERIFY(gotoStudent(victim));

    // Answers Yes to the warning, so the cascade runs.
    fixture::Boxes boxes(ui::IdYes);
    fixture::click(m_w->stud->Button_Del);

    QCOMPARE(boxes.shown.size(), 1);
    const ui::ShownBox &warning = boxes.shown.first();
    QCOMPARE(warning.text, QStringLiteral("注意!此操作将删除该生的一切资料!"));
    QCOMPARE(warning.title, QStringLiteral("警告"));
    QCOMPARE(warning.icon, ui::Icon::Information);
    QCOMPARE(warning.buttons, ui::Buttons::YesNo);
    // The warning is owned by the student window itself, unlike the rights refusal, which has no
    // owner.
    QCOMPARE(warning.owner, static_cast<QWidget *>(m_w->stud));

    QList<QVariantList> expected;
    for (int i = 0; i < kept.size(); ++i) {
        const int original = kept[i];
        // For "scores apart", kept {2, 4} gives {1, S2, k2} and {2, S3, k4}. The owner is looked
        // up through the original number's index in numbers.
        expected << QVariantList{i + 1, owners[numbers.indexOf(original)], QStringLiteral("k%1").arg(original)};
    }
    const QList<QVariantList> left = scores();
    QCOMPARE(left.size(), expected.size());
    for (int i = 0; i < left.size(); ++i) {
        QCOMPARE(left[i][0].toInt(), expected[i][0].toInt());
        QCOMPARE(left[i][1].toString(), expected[i][1].toString());
        QCOMPARE(left[i][2].toString(), expected[i][2].toString());
    }

    QStringList numbersLeft;
    for (const QVariantList &r : students())
        numbersLeft << r[0].toString();
    QVERIFY(!numbersLeft.contains(victim));
    QCOMPARE(numbersLeft.size(), 2);
    // The cursor lands on currentAfter once the victim is gone.
    QCOMPARE(DM1->Table_stud->fieldByName(QStringLiteral("学号")).asString(), currentAfter);
    // The score windows' detail follows the new current student.
    QCOMPARE(DM1->Table_Scroce_1->recordCount(), int(std::count(owners.begin(), owners.end(), currentAfter)));
}

// Students deleted in turn come back one step at a time, each with its
// scores at their old numbers and row ids; on score numbers with gaps the
// renumbering cannot be given back and the undo says so.
void StudentManageTest::undoLastStepBringsBackDeletedStudents()
{
    for (const char *s : {"S1", "S2", "S3"})
        m_dir->addStudent(s, QStringLiteral("名") + QLatin1String(s));
    // Score numbers with gaps (2, 3, 5, 8, 9), so the first deletion's renumbering changes numbers
    // as well as removing rows.
    const QList<int> numbers{2, 3, 5, 8, 9};
    const QStringList owners{"S1", "S2", "S1", "S3", "S2"};
    for (int i = 0; i < numbers.size(); ++i)
        m_dir->addScore(numbers[i], owners[i], QStringLiteral("k%1").arg(numbers[i]), 70 + i);
    const QString everyScore = QStringLiteral("SELECT rowid, 序号, 学号, 科目, 成绩 FROM $T ORDER BY rowid");
    const QString everyStudent = QStringLiteral("SELECT rowid, 学号, 姓名 FROM $T ORDER BY rowid");
    // The snapshot holds rowids and every column of both files, so an undo must restore rows
    // exactly, not just their contents.
    auto state = [&] {
        store::commitAll();
        return m_dir->rows(sch::ScoreFile, everyScore) + m_dir->rows(sch::StudentFile, everyStudent);
    };
    m_w = std::make_unique<StudentWindows>(*m_dir);
    const QList<QVariantList> original = state();
    // Undo depends on the engine logging changes; without that the rest of the test has nothing to
    // undo.
    QVERIFY(DM1->Table_stud->file()->engine().logsChanges());

    QList<QVariantList> afterFirst;
    // S2 goes first, over gapped numbers, and S1 second. Only the state after the first deletion
    // is kept, because afterFirst is filled once.
    for (const char *victim : {"S2", "S1"}) {
        QVERIFY(gotoStudent(QString::fromLatin1(victim)));
        fixture::Boxes yes(ui::IdYes);
        fixture::click(m_w->stud->Button_Del);
        if (afterFirst.isEmpty())
            afterFirst = state();
    }
    QCOMPARE(students().size(), 1);

    // The last deletion comes back; the first one closed the gaps in the
    // score numbers, which the log cannot give back, and is refused.
    {
        fixture::Boxes boxes(ui::IdYes);
        fixture::click(m_w->stud->Button_Undo);
        // The undo asks first (Yes/No) and then confirms, so exactly two boxes appear. The joined
        // texts are printed if the count differs.
        QVERIFY2(boxes.shown.size() == 2, qPrintable(boxes.texts().join(u'|')));
        QVERIFY2(boxes.shown[0].text.startsWith(QStringLiteral("撤销上一步: 删除学生")), qPrintable(boxes.shown[0].text));
        QCOMPARE(boxes.shown[0].buttons, ui::Buttons::YesNo);
        QVERIFY(boxes.shown[1].text.startsWith(QStringLiteral("已撤销: 删除学生")));
        // Undoing the second deletion brings S1 back and returns exactly to the state after the
        // first deletion.
        QCOMPARE(state(), afterFirst);
    }
    {
        fixture::Boxes boxes(ui::IdYes);
        fixture::click(m_w->stud->Button_Undo);
        QCOMPARE(boxes.shown.size(), 1);
        // The next undo would have to restore the gapped numbering. It is refused with one box and
        // changes nothing.
        QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("序号不连续")), qPrintable(boxes.shown[0].text));
        QCOMPARE(state(), afterFirst);
    }
    // The first deletion numbered the scores 1 ... n: a deletion now comes
    // back whole, and the window shows the student given back.
    QVERIFY(gotoStudent(QStringLiteral("S1")));
    {
        fixture::Boxes yes(ui::IdYes);
        fixture::click(m_w->stud->Button_Del);
        // gotoStudent reports false once S1 is gone, which confirms the deletion took place.
        QVERIFY(!gotoStudent(QStringLiteral("S1")));
        fixture::click(m_w->stud->Button_Undo);
        // Three boxes: the delete warning, the undo question and the undo confirmation.
        QCOMPARE(yes.shown.size(), 3);
    }
    // Numbers were already 1 ... n before this deletion, so the undo restores every row and rowid.
    QCOMPARE(state(), afterFirst);
    QVERIFY(gotoStudent(QStringLiteral("S1")));

    // A "no" undoes nothing.
    QVERIFY(gotoStudent(QStringLiteral("S3")));
    {
        fixture::Boxes yes(ui::IdYes);
        fixture::click(m_w->stud->Button_Del);
    }
    const QList<QVariantList> deleted = state();
    {
        // Answering No to the undo question leaves the deletion of S3 in place.
        fixture::Boxes no(ui::IdNo);
        fixture::click(m_w->stud->Button_Undo);
        QCOMPARE(no.shown.size(), 1);
    }
    QCOMPARE(state(), deleted);
}

void StudentManageTest::longDeletionShowsItsProgressAndStaysOneAction()
{
    // 3,000 scores of three students in turn, renumbered in parts of 500.
    for (const char *s : {"S1", "S2", "S3"})
        m_dir->addStudent(s, QStringLiteral("名") + QLatin1String(s));
    QList<QVariantList> rows;
    // Owner i % 3 + 1 gives S2 for i = 1, S3 for i = 2 and S1 for i = 3. S2 owns 1, 4, ..., 2998,
    // which is 1000 scores.
    for (int i = 1; i <= 3000; ++i)
        rows << QVariantList{i, QStringLiteral("S%1").arg(i % 3 + 1), QStringLiteral("k%1").arg(i), 80};
    m_dir->insert(sch::ScoreFile, {QStringLiteral("序号"), QStringLiteral("学号"), QStringLiteral("科目"), QStringLiteral("成绩")}, rows);
    m_w = std::make_unique<StudentWindows>(*m_dir);
    QVERIFY(gotoStudent(QStringLiteral("S2")));
    // Small renumbering parts and a progress window shown at once make several progress labels
    // appear during the deletion.
    store::StoredTable::setRenumberPartForTesting(500);
    ui::ActionProgress::setShowAfterForTesting(0);

    // While the deletion works: what the progress window says, what another
    // program sees stored, and a click on another button.
    QStringList labels;
    QList<int> storedMeanwhile;
    QTimer watch;
    // An interval of 0 fires each time the event loop runs, which happens while the progress
    // window is processing events mid-deletion.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Each distinct label is handled once, so one stored count and one click are taken for
            // each part shown.
            if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible() && !labels.contains(p->labelText())) {
                labels << p->labelText();
                // Counts the score rows as the directory's own connection sees them, that is, what
                // another program would read.
                storedMeanwhile << m_dir->count(sch::ScoreFile);
                // A click on search mid-deletion must not open the query window.
                QTest::mouseClick(m_w->stud->Button_Query, Qt::LeftButton);
            }
        }
    });
    watch.start();
    fixture::Boxes boxes(ui::IdYes);
    fixture::click(m_w->stud->Button_Del);
    watch.stop();
    // Both settings are restored right after the deletion, before any check that could end the
    // test early.
    store::StoredTable::setRenumberPartForTesting(100000);
    ui::ActionProgress::setShowAfterForTesting(500);

    // The renumbering's parts were shown as it went, nothing of it stored
    // before its end, and the click meanwhile did nothing.
    QVERIFY2(labels.size() >= 2, qPrintable(labels.join(u'|')));
    // 2000 scores remain to be renumbered, and the label shows the halfway part.
    QVERIFY2(labels.contains(QStringLiteral("正在重新编号成绩 1,000 / 2,000")), qPrintable(labels.join(u'|')));
    // Every count taken meanwhile is still 3000: nothing was stored before the deletion finished.
    QCOMPARE(storedMeanwhile, QList<int>(storedMeanwhile.size(), 3000));
    // Only the warning was shown, and the click on search produced no box.
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(!m_w->query->isVisible());
    // The result is the one the walk gives.
    const QList<QVariantList> left = scores();
    QCOMPARE(left.size(), 2000);
    for (int i = 0; i < left.size(); ++i) {
        QCOMPARE(left[i][0].toInt(), i + 1);
        QVERIFY(left[i][1].toString() != QLatin1String("S2"));
    }
    // The survivors are originals 2, 3, 5, 6, ..., so the second one, now number 2, is k3.
    QCOMPARE(left[1][2].toString(), QStringLiteral("k3"));
}

void StudentManageTest::declinedDeleteChangesNothing()
{
    m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    m_dir->addStudent(QStringLiteral("S2"), QStringLiteral("李四"));
    m_dir->addScore(3, QStringLiteral("S1"), QStringLiteral("数学"), 70);
    m_dir->addScore(8, QStringLiteral("S2"), QStringLiteral("语文"), 60);
    m_w = std::make_unique<StudentWindows>(*m_dir);
    const auto studentsBefore = students();
    const auto scoresBefore = scores();

    // Answering No to the warning stops the deletion before anything is touched.
    fixture::Boxes boxes(ui::IdNo);
    fixture::click(m_w->stud->Button_Del);

    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(students(), studentsBefore);
    // Numbers 3 and 8 stay as they were, so the renumbering also depends on the Yes.
    QCOMPARE(scores(), scoresBefore); // not even renumbered
    // The cursor stays on the first student.
    QCOMPARE(DM1->Table_stud->fieldByName(QStringLiteral("学号")).asString(), QStringLiteral("S1"));
}

// Without a stored student under the cursor there is no number to look for;
// an empty one would take every score that has no number.
void StudentManageTest::deleteWithoutStoredStudentRemovesNoScore_data()
{
    QTest::addColumn<bool>("withStudent");
    // "modify" starts a new record through the modify button on an empty table. "grid" presses
    // Insert in the grid once modify mode is on.
    QTest::addColumn<QString>("startNewRecord"); // "", "modify" or "grid"
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("studentsAfter");

    // With no record at all, the record layer refuses the deletion and its error box follows the
    // warning.
    QTest::newRow("empty table") << false << "" << "Table_stud: 无法在空数据集上执行该操作" << 0;
    QTest::newRow("new record on empty table") << false << "modify" << "" << 0;
    // The stored S1 survives, because the new record under the cursor is what gets cancelled.
    QTest::newRow("new record from the grid") << true << "grid" << "" << 1;
}

void StudentManageTest::deleteWithoutStoredStudentRemovesNoScore()
{
    QFETCH(bool, withStudent);
    QFETCH(QString, startNewRecord);
    QFETCH(QString, error);
    QFETCH(int, studentsAfter);

    if (withStudent)
        m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    // Scores with an empty owner, a NULL owner and owner S1. A lookup by an empty number must
    // remove none of them.
    m_dir->addScore(2, QString(""), QStringLiteral("数学"), 70);
    // The NULL owner is written with raw SQL because addScore takes a string.
    m_dir->exec(sch::ScoreFile, QStringLiteral("INSERT INTO $T(序号, 学号, 科目) VALUES(5, NULL, '语文')"));
    m_dir->addScore(6, QStringLiteral("S1"), QStringLiteral("英语"), 90);
    m_w = std::make_unique<StudentWindows>(*m_dir);
    const auto scoresBefore = scores();

    fixture::Boxes boxes(ui::IdYes);
    if (!startNewRecord.isEmpty())
        fixture::click(m_w->stud->Button_XiouGai);
    if (startNewRecord == QLatin1String("grid"))
        QTest::keyClick(m_w->stud->Grid_Stud, Qt::Key_Insert);
    // Checks that the setup actually put the table into Insert exactly when a new record was asked
    // for.
    QCOMPARE(DM1->Table_stud->state() == DataSetState::Insert, !startNewRecord.isEmpty());

    fixture::click(m_w->stud->Button_Del);
    // The record layer's refusal, if any, is the standard error box after the warning.
    QStringList shown{QStringLiteral("注意!此操作将删除该生的一切资料!")};
    if (!error.isEmpty())
        shown << ui::standardErrorText(error);
    QCOMPARE(boxes.texts(), shown);
    QCOMPARE(scores(), scoresBefore);
    QCOMPARE(students().size(), studentsAfter);
    // Whatever path was taken, the table ends in Browse, so any pending insert was dropped.
    QCOMPARE(DM1->Table_stud->state(), DataSetState::Browse);
}

// Register, modify and delete need an administrator; search does not. What a
// refused user sees is the one refusal, and nothing changes.
void StudentManageTest::rightsGates_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("button"); // the object name of the button clicked
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("opens"); // object name of the window shown modally, or ""
    QTest::addColumn<bool>("modifies"); // modify mode starts

    // Rights 2, 0 and 3 are each refused for all four changing buttons. Only right 1 passes them
    // in the rows below.
    for (int right : {2, 0, 3}) {
        const QByteArray r = QByteArray::number(right);
        QTest::newRow("register, right " + r) << right << "Button_Add" << true << "" << false;
        QTest::newRow("modify, right " + r) << right << "Button_XiouGai" << true << "" << false;
        QTest::newRow("delete, right " + r) << right << "Button_Del" << true << "" << false;
        QTest::newRow("undo last step, right " + r) << right << "Button_Undo" << true << "" << false;
    }
    QTest::newRow("search, ordinary user") << 2 << "Button_Query" << false << "Form10_Query_Stud" << false;
    QTest::newRow("register, administrator") << 1 << "Button_Add" << false << "Form9_Add_Stud" << false;
    QTest::newRow("modify, administrator") << 1 << "Button_XiouGai" << false << "" << true;
    QTest::newRow("search, administrator") << 1 << "Button_Query" << false << "Form10_Query_Stud" << false;
}

void StudentManageTest::rightsGates()
{
    QFETCH(int, right);
    QFETCH(QString, button);
    QFETCH(bool, refused);
    QFETCH(QString, opens);
    QFETCH(bool, modifies);

    m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    m_dir->addScore(1, QStringLiteral("S1"), QStringLiteral("数学"), 70);
    m_w = std::make_unique<StudentWindows>(*m_dir);
    // UserRight is global and set after the windows are built, so the check must happen at click
    // time.
    UserRight = right;
    const auto studentsBefore = students();

    fixture::Boxes boxes(ui::IdYes);
    fixture::Modal modal;
    TForm3_stud *w = m_w->stud;
    // Clicks the button by object name. The row fails if the fixture reports no such button.
    QVERIFY(fixture::click(w, button));

    if (refused) {
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QStringLiteral("您没有足够的操作权限,请与系统管理员联系!"));
        QCOMPARE(boxes.shown[0].title, QStringLiteral("提示"));
        // The refusal box has no owner window, unlike the delete warning.
        QCOMPARE(boxes.shown[0].owner, nullptr);
        // A refusal opens no modal window and leaves the window in its read-only browse layout.
        QVERIFY(modal.shown.isEmpty());
        QCOMPARE(DM1->Table_stud->state(), DataSetState::Browse);
        QVERIFY(!w->Button_Stud_Post->isEnabled());
        QVERIFY(w->Edit_Name->isReadOnly());
        QVERIFY(w->Grid_Stud->isReadOnly());
        QCOMPARE(students(), studentsBefore);
        QCOMPARE(scores().size(), 1);
        return;
    }
    QVERIFY(boxes.shown.isEmpty());
    // Only search and register open a modal window, and its object name identifies which one.
    QCOMPARE(modal.shown.size(), opens.isEmpty() ? 0 : 1);
    if (!opens.isEmpty())
        QCOMPARE(modal.shown[0]->objectName(), opens);
    QCOMPARE(DM1->Table_stud->state(), modifies ? DataSetState::Edit : DataSetState::Browse);
    if (modifies) {
        QVERIFY(w->Button_Stud_Post->isEnabled());
        // All eight edit boxes are cast to QLineEdit, so one loop checks that each became
        // writable.
        for (QLineEdit *e : {(QLineEdit *)w->Edit_XueHao, (QLineEdit *)w->Edit_Name, (QLineEdit *)w->Edit_JiGuan,
                             (QLineEdit *)w->Edit_Caption, (QLineEdit *)w->Edit_BrothDay, (QLineEdit *)w->Edit_EnterSchoo,
                             (QLineEdit *)w->Edit_Partion, (QLineEdit *)w->Edit_ZhuanYe})
            QVERIFY2(!e->isReadOnly(), qPrintable(e->objectName()));
        QVERIFY(!w->ComboBox_Sex->isReadOnly());
        QVERIFY(!w->DbComboBox_Class->isReadOnly());
        QVERIFY(!w->Grid_Stud->isReadOnly());
    }
}

void StudentManageTest::submitRules_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("both filled") << "S7" << "赵六" << true;
    // A single blank passes, because the rule tests for emptiness, not for whitespace.
    QTest::newRow("blank name is not empty") << "S1" << " " << true;
    QTest::newRow("empty name") << "S1" << "" << false;
    QTest::newRow("empty number") << "" << "张三" << false;
    QTest::newRow("both empty") << "" << "" << false;
}

void StudentManageTest::submitRules()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(bool, accepted);

    m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    m_dir->addStudent(QStringLiteral("S2"), QStringLiteral("李四"));
    m_w = std::make_unique<StudentWindows>(*m_dir);
    TForm3_stud *w = m_w->stud;
    // The window must be active so the typed keys reach its boxes.
    QVERIFY(showActive(w));
    const auto before = students();

    // No answer is given, because an accepted submit should show no box at all.
    fixture::Boxes boxes;
    // Modify mode starts on S1, the first stored row, so students()[0] is the row edited.
    fixture::click(w->Button_XiouGai);
    type(w->Edit_XueHao, number);
    type(w->Edit_Name, name);
    fixture::click(w->Button_Stud_Post);

    // The submit button is off after a submit, whether it was accepted or refused.
    QVERIFY(!w->Button_Stud_Post->isEnabled());
    if (accepted) {
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(DM1->Table_stud->state(), DataSetState::Browse);
        QVERIFY(w->Edit_XueHao->isReadOnly());
        QVERIFY(w->DbComboBox_Class->isReadOnly());
        QVERIFY(w->Grid_Stud->isReadOnly());
        QCOMPARE(students()[0][0].toString(), number);
        QCOMPARE(students()[0][1].toString(), name);
        return;
    }
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("学号和姓名信息不能为空!")});
    QCOMPARE(boxes.shown[0].title, QStringLiteral("系统提示"));
    QCOMPARE(students(), before);
    // Still in modify mode with the change pending; only the submit button is off.
    QCOMPARE(DM1->Table_stud->state(), DataSetState::Edit);
    // A refused submit keeps the edit pending and the boxes writable.
    QVERIFY(!w->Edit_Name->isReadOnly());
    QVERIFY(!w->Grid_Stud->isReadOnly());

    // "修改学生" turns it on again, and a corrected submit writes.
    fixture::click(w->Button_XiouGai);
    QVERIFY(w->Button_Stud_Post->isEnabled());
    type(w->Edit_XueHao, QStringLiteral("S8"));
    type(w->Edit_Name, QStringLiteral("周七"));
    fixture::click(w->Button_Stud_Post);
    // The count stays at 1: the corrected submit adds no box to the earlier refusal.
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(students()[0][0].toString(), QStringLiteral("S8"));
    QCOMPARE(students()[0][1].toString(), QStringLiteral("周七"));
    QVERIFY(w->Edit_Name->isReadOnly());
}

// Moving on without typing drops the edit state; the submit then has nothing
// to post and the record layer says so.
void StudentManageTest::submitAfterChangeWasWrittenFails()
{
    m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    m_dir->addStudent(QStringLiteral("S2"), QStringLiteral("李四"));
    m_w = std::make_unique<StudentWindows>(*m_dir);
    TForm3_stud *w = m_w->stud;
    fixture::Boxes boxes;
    fixture::click(w->Button_XiouGai);
    // Moving to the next record ends the edit state with nothing typed.
    w->Navigator_Stud->click(store::NavButton::Next);

    fixture::click(w->Button_Stud_Post);
    // The error comes from the record layer, not from the window's own empty-field rule.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Table_stud: 数据集不在修改或插入模式.")});
    QVERIFY(!w->Button_Stud_Post->isEnabled());
    // As with a refusal, the submit button turns off while the boxes stay writable.
    QVERIFY(!w->Edit_Name->isReadOnly());
}

void StudentManageTest::modifyOnEmptyTableRegistersNewStudent()
{
    m_w = std::make_unique<StudentWindows>(*m_dir);
    TForm3_stud *w = m_w->stud;
    QVERIFY(showActive(w));
    fixture::Boxes boxes;
    fixture::click(w->Button_XiouGai);
    // With no record to edit, the modify button starts an insert instead.
    QCOMPARE(DM1->Table_stud->state(), DataSetState::Insert);
    type(w->Edit_XueHao, QStringLiteral("S1"));
    type(w->Edit_Name, QStringLiteral("张三"));
    fixture::click(w->Button_Stud_Post);
    QVERIFY(boxes.shown.isEmpty());
    // The class was never set, so it is stored as NULL.
    QCOMPARE(students(), (QList<QVariantList>{{QStringLiteral("S1"), QStringLiteral("张三"), QVariant()}}));
}

// The grid edits only in modify mode; there Ctrl+Delete removes the student
// after the grid's own question and leaves the scores alone.
void StudentManageTest::gridEditsOnlyInModifyMode()
{
    m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    m_dir->addStudent(QStringLiteral("S2"), QStringLiteral("李四"));
    m_dir->addScore(1, QStringLiteral("S1"), QStringLiteral("数学"), 70);
    m_w = std::make_unique<StudentWindows>(*m_dir);
    store::TDBGrid *grid = m_w->stud->Grid_Stud;
    QVERIFY(showActive(m_w->stud));
    // Answers OK to the grid's own delete question once it is asked.
    fixture::Boxes boxes(ui::IdOk);

    // In browse mode both Insert and Ctrl+Delete are ignored: no state change, no box, no
    // deletion.
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(DM1->Table_stud->state(), DataSetState::Browse);
    QVERIFY(boxes.shown.isEmpty());
    QCOMPARE(students().size(), 2);

    fixture::click(m_w->stud->Button_XiouGai);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    // This is the grid's own question, not the window's cascade warning.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Delete record?")});
    QCOMPARE(boxes.shown[0].buttons, ui::Buttons::OkCancel);
    QCOMPARE(students().size(), 1);
    QCOMPARE(students()[0][0].toString(), QStringLiteral("S2"));
    // The grid deletion leaves S1's score in place, because the cascade only runs through the
    // delete button.
    QCOMPARE(scores().size(), 1);

    // Down past the last row appends a record, which shows the grid is editable now.
    QTest::keyClick(grid, Qt::Key_Down); // past the last row: a new record
    QCOMPARE(DM1->Table_stud->state(), DataSetState::Insert);
}

void StudentManageTest::classListFilledOnEveryShow()
{
    m_dir->addClass(QStringLiteral("B1"), QStringLiteral("一班"));
    m_dir->addClass(QStringLiteral("B2"), QStringLiteral("二班"));
    // Two classes share the name 一班. The list keeps both, in file order, without removing the
    // duplicate.
    m_dir->addClass(QStringLiteral("B3"), QStringLiteral("一班"));
    m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"), QStringLiteral("二班"));
    m_dir->addStudent(QStringLiteral("S2"), QStringLiteral("李四"), QStringLiteral("五班"));
    m_w = std::make_unique<StudentWindows>(*m_dir);
    TForm3_stud *w = m_w->stud;
    auto items = [w] {
        QStringList l;
        for (int i = 0; i < w->DbComboBox_Class->count(); ++i)
            l << w->DbComboBox_Class->itemText(i);
        return l;
    };
    // Nothing is filled before the window is first shown.
    QVERIFY(items().isEmpty());

    DM1->Table_Class->last();
    w->show();
    QCOMPARE(items(), (QStringList{"一班", "二班", "一班"}));
    // Filling the list leaves the class table on record 1, even though it was moved to the last
    // record first.
    QCOMPARE(DM1->Table_Class->recNo(), 1);
    QCOMPARE(w->DbComboBox_Class->currentText(), QStringLiteral("二班"));
    DM1->Table_stud->next();
    // S2's class 五班 is not in the class file, so nothing in the list is selected.
    QCOMPARE(w->DbComboBox_Class->currentIndex(), -1); // a class not listed

    DM1->Table_Class->append();
    DM1->Table_Class->fields(1).setAsString(QStringLiteral("三班"));
    DM1->Table_Class->post();
    w->showFront(); // already visible: only brought to the front
    // showFront on a visible window does not refill, so the class added after showing is not
    // listed yet.
    QCOMPARE(items().size(), 3);
    w->hide();
    w->show();
    // Hiding and showing again refills the list, now with the added class at the end.
    QCOMPARE(items(), (QStringList{"一班", "二班", "一班", "三班"}));
}

void StudentManageTest::statusLineFollowsTable()
{
    for (const char *s : {"S1", "S2", "S3"})
        m_dir->addStudent(s, s);
    m_w = std::make_unique<StudentWindows>(*m_dir);
    TForm3_stud *w = m_w->stud;
    // The labels read 0 until the timer first fires.
    QCOMPARE(w->Label14->text(), QStringLiteral("0"));
    QCOMPARE(w->Label12->text(), QStringLiteral("0"));
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->Timer1->interval(), 100);

    // Calls the timer's handler directly instead of waiting 100 ms. Label14 shows the current
    // record number and Label12 the record count.
    w->Timer1Timer();
    QCOMPARE(w->Label14->text(), QStringLiteral("1"));
    QCOMPARE(w->Label12->text(), QStringLiteral("3"));
    w->Navigator_Stud->click(store::NavButton::Last);
    w->Timer1Timer();
    QCOMPARE(w->Label14->text(), QStringLiteral("3"));

    // A table that could not be opened: nothing to count, and no error box
    // ten times a second.
    DM1->Table_stud->close();
    fixture::Boxes boxes;
    w->Timer1Timer();
    QCOMPARE(w->Label14->text(), QStringLiteral("0"));
    QCOMPARE(w->Label12->text(), QStringLiteral("0"));
    QVERIFY(boxes.shown.isEmpty());
}

// A date the field refuses is reported once: the box that reports it takes
// the focus from the date box, and that is no leaving of the date box.
void StudentManageTest::refusedDateIsReportedOnce()
{
    m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    m_w = std::make_unique<StudentWindows>(*m_dir);
    TForm3_stud *w = m_w->stud;
    QVERIFY(showActive(w));
    fixture::Boxes boxes;
    // The caught box takes the focus as a real one would, so the date box loses focus when the
    // error is reported.
    boxes.takeFocus();
    fixture::click(w->Button_XiouGai);
    QTest::mouseClick(w->Edit_BrothDay, Qt::LeftButton);
    QTest::keyClicks(w->Edit_BrothDay, QStringLiteral("abc"));
    fixture::click(w->Button_Stud_Post);
    // The refusal is reported exactly once, even though the date box lost focus.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("'abc' 不是一个有效的日期.")});
    // Focus returns to the date box once the report is dismissed.
    QCOMPARE(QApplication::focusWidget(), w->Edit_BrothDay);
}

QM_APP_TEST_MAIN(StudentManageTest)
#include "test_student_manage.moc"
