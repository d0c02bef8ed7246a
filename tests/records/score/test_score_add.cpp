// Adding scores: the new record and its number, the subject list, the
// integer-only key filter, and failed additions that leave nothing behind.
#include "ScoreFixture.h"

#include "db/Engines.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinEdit.h"
#include "dbwidgets/DBGrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <memory>

// Qt Test cases for the score-adding window: they build a `ScoreWindows` fixture with students,
// numbered scores and courses, then fill the course list and three score boxes and press 添加 or 取消.
// Results are checked three ways: by reading the stored record back by its number, by counting
// stored records, and by the row counts of the add and manage grids. Message boxes are caught
// through `fixture::Boxes`. Each `_data` function supplies rows that its test reads with QFETCH.
// `cleanup` drops `w` after every test, so each test builds its own fixture from scratch.
class ScoreAddTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void firstShowingListsCourses();
    void addsOneRecordForCurrentStudent_data();
    void addsOneRecordForCurrentStudent();
    void keyFilter_data();
    void keyFilter();
    void failedConversionLeavesNothingBehind_data();
    void failedConversionLeavesNothingBehind();
    void refusedPostLeavesNothingBehind();
    void shownRecordsGoneMeanwhileAreRefused_data();
    void shownRecordsGoneMeanwhileAreRefused();

private:
    // Students S1 and S2 (S2 current), `scores` score records numbered 1 …
    // for S1, courses 语文, 数学, 语文; the add window shown.
    void openWith(int scores);
    void setBoxes(const QString &score, const QString &m1, const QString &m2);
    // 序号, 学号, 科目 and the three scores of the record with this number.
    QVariantList stored(int seq);
    std::unique_ptr<ScoreWindows> w;
};

// Qt Test calls this after every test function; destroying the fixture here means no windows,
// tables or pending records carry over into the next test.
void ScoreAddTest::cleanup() { w.reset(); }

void ScoreAddTest::openWith(int scores)
{
    w = std::make_unique<ScoreWindows>();
    w->dir.addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    w->dir.addStudent(QStringLiteral("S2"), QStringLiteral("李四"));
    // Numbers run 1, 2, … with no gaps, so after `scores` records the next free number is `scores
    // + 1`; with 0 no score exists and the first addition must get number 1.
    for (int i = 1; i <= scores; ++i)
        w->dir.addScore(i, QStringLiteral("S1"), QStringLiteral("科目%1").arg(i), 60);
    w->dir.addCourse(QStringLiteral("C1"), QStringLiteral("语文"));
    w->dir.addCourse(QStringLiteral("C2"), QStringLiteral("数学"));
    // C3 reuses the name 语文, so the course list holds a duplicate name, which
    // `firstShowingListsCourses` expects to see twice.
    w->dir.addCourse(QStringLiteral("C3"), QStringLiteral("语文"));
    w->open();
    // After `open` S1 is the current student; one step forward makes S2 current, which is why
    // every expected new record carries S2.
    DM1->Table_stud->next();
    w->add->show();
}

void ScoreAddTest::setBoxes(const QString &score, const QString &m1, const QString &m2)
{
    // Text is set directly, so it bypasses the key filter tested in `keyFilter`; this is how empty
    // or out-of-range text reaches 添加.
    w->add->Edit_New_Scroce->setText(score);
    w->add->Edit_New_BuKao1->setText(m1);
    w->add->Edit_New_BuKao2->setText(m2);
}

QVariantList ScoreAddTest::stored(int seq)
{
    // Committing first makes pending writes visible to the SQL read; when no record has the
    // number, the empty list makes the caller's size check fail.
    store::commitAll();
    const auto rows = w->dir.rows(store::schema::ScoreFile, QStringLiteral("SELECT * FROM $T WHERE 序号 = ?1"), {seq});
    return rows.isEmpty() ? QVariantList() : rows.first();
}

void ScoreAddTest::firstShowingListsCourses()
{
    w = std::make_unique<ScoreWindows>();
    w->openWithThreeCourses();
    w->add->show();
    TSkinComboBox *list = w->add->ComboBox_Kecheng_New;
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    QCOMPARE(items, QStringList({QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("语文")}));
    // On first showing no course is chosen (-1), and the course table sits on its first record.
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(DM1->Table_Object->recNo(), 1);

    // Closed with 取消 and shown again, it fills the list afresh and drops
    // the choice.
    list->setCurrentIndex(1);
    fixture::click(w->add->Button_Cancel);
    QVERIFY(!w->add->isVisible());
    w->add->show();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->currentIndex(), -1);
}

void ScoreAddTest::addsOneRecordForCurrentStudent_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("subject");
    QTest::addColumn<QStringList>("boxes"); // empty: as the window starts
    QTest::addColumn<QVariantList>("expected");
    // Seven existing records make 8 the new number; index 1 picks 数学, and a negative make-up score
    // of -3 is stored as typed.
    QTest::newRow("seven records give eight")
        << 7 << 1 << QStringList{QStringLiteral("85"), QStringLiteral("60"), QStringLiteral("-3")}
        << QVariantList{8, QStringLiteral("S2"), QStringLiteral("数学"), 85, 60, -3};
    // With the boxes untouched and the first course chosen, the stored scores are all zero.
    QTest::newRow("first opening stores zeros")
        << 0 << 0 << QStringList() << QVariantList{1, QStringLiteral("S2"), QStringLiteral("语文"), 0, 0, 0};
    // Index -1 leaves the subject field of the stored record null or empty.
    QTest::newRow("no subject chosen")
        << 2 << -1 << QStringList{QStringLiteral("70"), QStringLiteral("0"), QStringLiteral("0")}
        << QVariantList{3, QStringLiteral("S2"), QVariant(), 70, 0, 0};
}

void ScoreAddTest::addsOneRecordForCurrentStudent()
{
    QFETCH(int, existing);
    QFETCH(int, subject);
    QFETCH(QStringList, boxes);
    QFETCH(QVariantList, expected);
    openWith(existing);
    w->add->ComboBox_Kecheng_New->setCurrentIndex(subject);
    if (!boxes.isEmpty())
        setBoxes(boxes[0], boxes[1], boxes[2]);
    // Counts are taken before the click so the "+1" checks hold whatever the grids showed
    // beforehand.
    const int addGridRows = w->add->Grid_Scroce_New->gridModel().rowCount();
    const int manageGridRows = w->manage->DBGrid1->gridModel().rowCount();

    fixture::click(w->add->Button_OK);

    // `expected[0]` is the number the new record must get, so the record is looked up by it.
    QVariantList row = stored(expected[0].toInt());
    QCOMPARE(row.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // An invalid QVariant in `expected` marks a field that must be null or empty.
        if (!expected[i].isValid())
            QVERIFY2(row[i].isNull() || row[i].toString().isEmpty(), "field should be empty");
        else
            QCOMPARE(row[i].toString(), expected[i].toString());
    }
    // Exactly one more record: the click must not store a duplicate.
    QCOMPARE(w->storedCount(), existing + 1);
    // Both grids over the current student's scores list it at once.
    QCOMPARE(w->add->Grid_Scroce_New->gridModel().rowCount(), addGridRows + 1);
    QCOMPARE(w->manage->DBGrid1->gridModel().rowCount(), manageGridRows + 1);
    // The window keeps its input for the next subject.
    QCOMPARE(w->add->ComboBox_Kecheng_New->currentIndex(), subject);
}

void ScoreAddTest::keyFilter_data()
{
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("text"); // each box starts with "0", cursor at the end
    QTest::addColumn<bool>("refused");
    // Turns a list of key/modifier pairs into key clicks replayed in that order.
    auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> ks) {
        QTestEventList l;
        for (const auto &k : ks)
            l.addKeyClick(k.first, k.second);
        return l;
    };
    QTest::newRow("digit") << keys({{Qt::Key_7, Qt::NoModifier}}) << QStringLiteral("07") << false;
    QTest::newRow("keypad digit") << keys({{Qt::Key_5, Qt::KeypadModifier}}) << QStringLiteral("05") << false;
    QTest::newRow("letter") << keys({{Qt::Key_A, Qt::NoModifier}}) << QStringLiteral("0") << true;
    QTest::newRow("minus") << keys({{Qt::Key_Minus, Qt::NoModifier}}) << QStringLiteral("0") << true;
    QTest::newRow("space") << keys({{Qt::Key_Space, Qt::NoModifier}}) << QStringLiteral("0") << true;
    // Shift with the exclamation key types "!", not a digit, so it is refused.
    QTest::newRow("shifted digit") << keys({{Qt::Key_Exclam, Qt::ShiftModifier}}) << QStringLiteral("0") << true;
    // Backspace is refused and does not delete the "0".
    QTest::newRow("backspace") << keys({{Qt::Key_Backspace, Qt::NoModifier}}) << QStringLiteral("0") << true;
    QTest::newRow("enter") << keys({{Qt::Key_Return, Qt::NoModifier}}) << QStringLiteral("0") << true;
    QTest::newRow("escape") << keys({{Qt::Key_Escape, Qt::NoModifier}}) << QStringLiteral("0") << true;
    // Ctrl+V types a control character, which is discarded before it pastes.
    QTest::newRow("ctrl+v") << keys({{Qt::Key_V, Qt::ControlModifier}}) << QStringLiteral("0") << true;
    // Keys that type no character pass.
    QTest::newRow("home then delete") << keys({{Qt::Key_Home, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier}})
                                      << QString() << false;
    // Left moves the cursor before "0", so the 9 lands in front: "90".
    QTest::newRow("left then digit") << keys({{Qt::Key_Left, Qt::NoModifier}, {Qt::Key_9, Qt::NoModifier}})
                                     << QStringLiteral("90") << false;
}

void ScoreAddTest::keyFilter()
{
    QFETCH(QTestEventList, keys);
    QFETCH(QString, text);
    QFETCH(bool, refused);
    openWith(0);
    // With "5" on the clipboard, a paste that got through would turn "0" into "05"; the ctrl+v row
    // expects "0".
    QGuiApplication::clipboard()->setText(QStringLiteral("5"));
    for (TSkinEdit *box : {w->add->Edit_New_Scroce, w->add->Edit_New_BuKao1, w->add->Edit_New_BuKao2}) {
        box->setText(QStringLiteral("0"));
        // A fresh catcher per box makes the message count apply to that box alone: one per refused
        // key sequence, none otherwise.
        fixture::Boxes boxes;
        keys.simulate(box);
        QCOMPARE(box->text(), text);
        QCOMPARE(boxes.shown.size(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(boxes.shown[0].text, QStringLiteral("请输入整数!"));
            QCOMPARE(boxes.shown[0].title, QStringLiteral("错误"));
            QCOMPARE(boxes.shown[0].icon, ui::Icon::Information);
            QCOMPARE(boxes.shown[0].buttons, ui::Buttons::Ok);
            // The refusal message box is shown with no owner window.
            QCOMPARE(boxes.shown[0].owner, nullptr);
        }
    }
}

void ScoreAddTest::failedConversionLeavesNothingBehind_data()
{
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty score") << QStringList{QString(), QStringLiteral("0"), QStringLiteral("0")}
                                 << QStringLiteral("'' 不是一个有效的整形值");
    // 2147483648 is one more than the largest 32-bit int (2147483647), so converting it fails.
    QTest::newRow("first make-up out of range")
        << QStringList{QStringLiteral("50"), QStringLiteral("2147483648"), QStringLiteral("0")}
        << QStringLiteral("'2147483648' 不是一个有效的整形值");
    QTest::newRow("empty second make-up") << QStringList{QStringLiteral("50"), QStringLiteral("0"), QString()}
                                          << QStringLiteral("'' 不是一个有效的整形值");
    // 数学 is out of 100 (no full mark set for it).
    QTest::newRow("score above the full mark") << QStringList{QStringLiteral("101"), QStringLiteral("0"), QStringLiteral("0")}
                                               << QStringLiteral("成绩 101 超过了课程 \"数学\" 的满分 100, 成绩没有保存");
    // The message names the second make-up box, 第二次补考, as the one over the mark.
    QTest::newRow("make-up above the full mark")
        << QStringList{QStringLiteral("50"), QStringLiteral("0"), QStringLiteral("130")}
        << QStringLiteral("第二次补考成绩 130 超过了课程 \"数学\" 的满分 100, 成绩没有保存");
}

void ScoreAddTest::failedConversionLeavesNothingBehind()
{
    QFETCH(QStringList, boxes);
    QFETCH(QString, error);
    // Two existing records mean a later successful addition must be numbered 3.
    openWith(2);
    w->add->ComboBox_Kecheng_New->setCurrentIndex(1);
    setBoxes(boxes[0], boxes[1], boxes[2]);
    fixture::Boxes shown;
    fixture::click(w->add->Button_OK);
    // Exactly one message, with the error text wrapped by `ui::standardErrorText`.
    QCOMPARE(shown.texts(), QStringList{ui::standardErrorText(error)});
    // Any move of the whole score table would write a record still pending.
    DM1->Table_Scroce_2->first();
    DM1->Table_Scroce_2->last();
    // Still two records after both moves, so the failed addition left no pending record behind.
    QCOMPARE(w->storedCount(), 2);

    // The same window, after a failure, still stores a valid entry.
    setBoxes(QStringLiteral("70"), QStringLiteral("0"), QStringLiteral("0"));
    fixture::click(w->add->Button_OK);
    QCOMPARE(w->storedCount(), 3);
    QCOMPARE(stored(3), (QVariantList{3, QStringLiteral("S2"), QStringLiteral("数学"), 70, 0, 0}));
    // Only the new record shows, because S2 had no scores before; the failed attempts added no
    // grid rows.
    QCOMPARE(w->add->Grid_Scroce_New->gridModel().rowCount(), 1);
}

// A gap in the numbers makes count + 1 a number in use. The refused record
// must not be written by the next move of the score table (the deletion's
// renumbering here), and once the numbers are whole again adding works.
void ScoreAddTest::refusedPostLeavesNothingBehind()
{
    w = std::make_unique<ScoreWindows>();
    w->dir.addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    w->dir.addScore(1, QStringLiteral("S1"), QStringLiteral("语文"), 80);
    w->dir.addScore(2, QStringLiteral("S1"), QStringLiteral("数学"), 70);
    // Numbers 1, 2 and 4: the count is 3, so count + 1 = 4 is already used.
    w->dir.addScore(4, QStringLiteral("S1"), QStringLiteral("英语"), 60);
    w->dir.addCourse(QStringLiteral("C1"), QStringLiteral("物理"));
    w->open();
    UserRight = 1;
    w->add->show();
    w->add->ComboBox_Kecheng_New->setCurrentIndex(0);
    fixture::Boxes boxes(ui::IdYes);
    fixture::click(w->add->Button_OK);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("关键字重复.")}); // count + 1 is taken
    // Browse state means the refused insert was cancelled rather than left pending.
    QCOMPARE(DM1->Table_Scroce_2->state(), store::DataSetState::Browse);
    // The grid still lists only S1's three existing scores.
    QCOMPARE(w->add->Grid_Scroce_New->gridModel().rowCount(), 3);

    fixture::click(w->manage->Button_Del); // the first score, 语文
    // The remaining records are renumbered 1 and 2, and 物理 was not written by that move.
    QCOMPARE(w->storedScores(), QStringList({QStringLiteral("1 S1 数学"), QStringLiteral("2 S1 英语")}));

    // Now the count is 2 and number 3 is free, so the same choice is stored as 3.
    fixture::click(w->add->Button_OK);
    QCOMPARE(w->storedScores(),
             QStringList({QStringLiteral("1 S1 数学"), QStringLiteral("2 S1 英语"), QStringLiteral("3 S1 物理")}));
    UserRight = 0;
}

void ScoreAddTest::shownRecordsGoneMeanwhileAreRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("otherProgram");
    // Each row changes the student or course file through `dir.exec`, outside the windows.
    QTest::newRow("student deleted") << store::schema::StudentFile << QStringLiteral("DELETE FROM $T WHERE 学号 = 'S2'");
    QTest::newRow("student renamed") << store::schema::StudentFile << QStringLiteral("UPDATE $T SET 姓名 = '王五' WHERE 学号 = 'S2'");
    QTest::newRow("course deleted") << store::schema::CourseFile << QStringLiteral("DELETE FROM $T WHERE 课程名称 = '数学'");
}

// The window was opened for 李四 (S2) and the clerk chose 数学; another
// program changes one of them before 添加 is pressed. The score is not stored
// for whatever record became current meanwhile: nothing is stored.
void ScoreAddTest::shownRecordsGoneMeanwhileAreRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, otherProgram);
    openWith(2);
    w->add->ComboBox_Kecheng_New->setCurrentIndex(1);
    setBoxes(QStringLiteral("88"), QStringLiteral("0"), QStringLiteral("0"));
    // The change comes after S2 and 数学 are shown and chosen, and before 添加.
    w->dir.exec(file, otherProgram);
    fixture::Boxes boxes;

    fixture::click(w->add->Button_OK);

    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("该记录已被其他用户修改或删除,修改没有保存!")});
    // Only the two records from `openWith` remain; nothing was stored for S2 or any other student.
    QCOMPARE(w->storedScores(), (QStringList{QStringLiteral("1 S1 科目1"), QStringLiteral("2 S1 科目2")}));
    // No insert is left pending that a later move of the table could write.
    QCOMPARE(DM1->Table_Scroce_2->state(), store::DataSetState::Browse);
}

QM_APP_TEST_MAIN(ScoreAddTest)
#include "test_score_add.moc"
