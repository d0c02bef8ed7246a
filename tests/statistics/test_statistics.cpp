// Which score counts, the figures of a course, ranks with ties and the
// totals, over a class worked out by hand, read from the records on each
// engine.
#include "statistics/Settings.h"
#include "statistics/Snapshot.h"
#include "statistics/Statistics.h"
#include "core/Globals.h"
#include "office/Schema.h"
#include "tests/statistics/ClassOfTen.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace stats;
using Opt = std::optional<int>;
Q_DECLARE_METATYPE(Opt)

class StatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void countedScores_data();
    void countedScores();
    void ranksShareAndSkip();
    void classOfTenByHand();
    void totalsAndTheRankOption();
    void schoolAndClassSnapshots();
    void emptyAndMissingTables();
    void marksRemembered();
    void fullMarksAndMissingCourses();
    void readAsTheSnapshot();
    void generatedSchoolAgainstSql();

private:
    // The index of a student of the snapshot, by number.
    static int student(const Snapshot &s, const QString &no);
};

// Each row gives the exam score, the first and second make-up, the pass mark and the score
// expected to count. A score at or above the pass mark stands, and its make-ups are ignored. Below
// it, the best of whatever is present counts. For example, 30 with make-ups 75 and 65 gives 75,
// and 58 with a make-up of 20 keeps 58. An empty Opt is a missing score, not a zero.
void StatisticsTest::countedScores_data()
{
    QTest::addColumn<Opt>("score");
    QTest::addColumn<Opt>("first");
    QTest::addColumn<Opt>("second");
    QTest::addColumn<int>("pass");
    QTest::addColumn<Opt>("counted");
    const Opt no;
    QTest::newRow("passed: the score") << Opt(72) << no << no << 60 << Opt(72);
    QTest::newRow("exactly the pass mark") << Opt(60) << no << no << 60 << Opt(60);
    QTest::newRow("a passed score ignores a make-up") << Opt(61) << Opt(90) << no << 60 << Opt(61);
    QTest::newRow("failed, first make-up passes") << Opt(45) << Opt(70) << no << 60 << Opt(70);
    QTest::newRow("failed, second make-up passes") << Opt(59) << no << Opt(62) << 60 << Opt(62);
    QTest::newRow("the better make-up") << Opt(30) << Opt(75) << Opt(65) << 60 << Opt(75);
    QTest::newRow("both make-ups failed: the best") << Opt(40) << Opt(50) << Opt(55) << 60 << Opt(55);
    QTest::newRow("a worse make-up keeps the score") << Opt(58) << Opt(20) << no << 60 << Opt(58);
    QTest::newRow("missed the exam, sat the make-up") << no << Opt(66) << no << 60 << Opt(66);
    QTest::newRow("no score at all: absent") << no << no << no << 60 << no;
    // An optional holding 0 is a score that was sat and failed, so it counts as 0 rather than as
    // absent.
    QTest::newRow("zero is a score") << Opt(0) << no << no << 60 << Opt(0);
    // With the pass mark at 70, 65 now fails, so the make-up of 75 counts. Under a pass mark of 60
    // the 65 would stand.
    QTest::newRow("a higher pass mark opens the make-up") << Opt(65) << Opt(75) << no << 70 << Opt(75);
}

void StatisticsTest::countedScores()
{
    QFETCH(Opt, score);
    QFETCH(Opt, first);
    QFETCH(Opt, second);
    QFETCH(int, pass);
    QFETCH(Opt, counted);
    QCOMPARE(countedScore(score, first, second, pass), counted);
}

void StatisticsTest::ranksShareAndSkip()
{
    // Ties share a rank and the next rank skips past them. 95 is first, both 90s are 2, and 80 is
    // 4, not 3. An empty list gives an empty vector.
    QCOMPARE(competitionRanks({90, 95, 90, 80}), std::vector<int>({2, 1, 2, 4}));
    QCOMPARE(competitionRanks({70, 70, 70}), std::vector<int>({1, 1, 1}));
    QCOMPARE(competitionRanks({}), std::vector<int>());
    // For a course out of 100 there are five bands: below 60, 60–69, 70–79, 80–89 and 90–100. So
    // 59 lands in band 0, 89 in band 3, and both 90 and 100 in the top band.
    QCOMPARE(bandOf(59), 0);
    QCOMPARE(bandOf(60), 1);
    QCOMPARE(bandOf(89), 3);
    QCOMPARE(bandOf(90), 4);
    QCOMPARE(bandOf(100), 4);
}

// Compares numbers exactly, letter case included. qFatal ends the whole test run, so a missing
// number never falls through to the end of the function without a value.
int StatisticsTest::student(const Snapshot &s, const QString &no)
{
    for (size_t i = 0; i < s.students.size(); ++i) {
        if (s.students[i].number == no)
            return int(i);
    }
    qFatal("no student %s", qPrintable(no));
}

void StatisticsTest::classOfTenByHand()
{
    fixture::DataDir dir;
    classOfTen::fill(dir);
    const Snapshot snap = readSnapshot(dir.path(), classOfTen::Class);
    QCOMPARE(snap.students.size(), size_t(10));
    const Figures f = compute(snap, Marks());
    QCOMPARE(f.courses, QStringList({classOfTen::Maths, classOfTen::Chinese}));

    // 95 95 85 60 70 55 (absent) 62 84 100
    const CourseFigures &maths = f.perCourse[0];
    // S07 has no maths score, so 9 sat and 1 is absent. The average divides the sum of the nine,
    // 706, by 9, not by 10.
    QCOMPARE(maths.sat, 9);
    QCOMPARE(maths.absent, 1);
    QCOMPARE(maths.average, 706.0 / 9);
    QCOMPARE(maths.highest, 100);
    QCOMPARE(maths.lowest, 55);
    // Only 55 is below 60. The four scores at or above 85 are 95, 95, 85 and 100.
    QCOMPARE(maths.passed, 8);
    QCOMPARE(maths.excellent, 4);
    // Band counts: 55 | 60, 62 | 70 | 85, 84 | 95, 95, 100.
    QCOMPARE(maths.bands, (std::array<int, BandCount>{1, 2, 1, 2, 3}));
    // Both rates divide by the students who sat, so 8 of 9 rather than 8 of 10.
    QCOMPARE(maths.passRate(), 8.0 / 9);
    QCOMPARE(maths.excellentRate(), 4.0 / 9);

    // 80 80 90 70 60 30 88 75 86 (its second record, 50, does not count) 70
    const CourseFigures &chinese = f.perCourse[1];
    QCOMPARE(chinese.sat, 10);
    QCOMPARE(chinese.absent, 0);
    // The ten scores sum to 729, giving 72.9. Only 30 fails, and 90, 88 and 86 are excellent.
    QCOMPARE(chinese.average, 72.9);
    QCOMPARE(chinese.highest, 90);
    QCOMPARE(chinese.lowest, 30);
    QCOMPARE(chinese.passed, 9);
    QCOMPARE(chinese.excellent, 3);
    QCOMPARE(chinese.bands, (std::array<int, BandCount>{1, 1, 3, 4, 1}));

    const QStringList nos{"S01", "S02", "S03", "S04", "S05", "S06", "S07", "S08", "S09", "S10"};
    const std::vector<Opt> mathsScores{95, 95, 85, 60, 70, 55, Opt(), 62, 84, 100};
    // The ranks are worked by hand. In maths, 100 is 1, the two 95s share 2, and 85 is 4. The
    // absent S07 has rank 0, which marks "not ranked".
    const std::vector<int> mathsRanks{2, 2, 4, 8, 6, 9, 0, 7, 5, 1};
    // In Chinese, S07 sat and ranks 2 with 88. The two 80s share 4, so 75 is 6. The two 70s share
    // 7, so 60 is 9.
    const std::vector<int> chineseRanks{4, 4, 1, 7, 9, 10, 2, 6, 3, 7};
    for (int i = 0; i < nos.size(); ++i) {
        const int s = student(snap, nos[i]);
        QCOMPARE(f.counted(s, 0), mathsScores[size_t(i)]);
        QCOMPARE(f.absent(s, 0), nos[i] == QLatin1String("S07"));
        QCOMPARE(f.courseRank(s, 0), mathsRanks[size_t(i)]);
        QCOMPARE(f.courseRank(s, 1), chineseRanks[size_t(i)]);
    }
}

void StatisticsTest::totalsAndTheRankOption()
{
    fixture::DataDir dir;
    classOfTen::fill(dir);
    const Snapshot snap = readSnapshot(dir.path(), classOfTen::Class);
    const QStringList nos{"S01", "S02", "S03", "S04", "S05", "S06", "S07", "S08", "S09", "S10"};
    // Totals are maths plus Chinese. S07's 88 comes from Chinese alone, because S07 has no maths
    // score.
    const std::vector<int> totals{175, 175, 175, 130, 130, 85, 88, 137, 170, 170};
    // By default an incomplete student is left unranked (0). The three 175s share 1, the two 170s
    // share 4, 137 is 6 and the two 130s share 7, which puts 85 at 9.
    const std::vector<int> ranks{1, 1, 1, 7, 7, 9, 0, 6, 4, 4};
    // With rankIncomplete set, S07's 88 takes rank 9 and pushes S06's 85 down to 10.
    const std::vector<int> ranksAll{1, 1, 1, 7, 7, 10, 9, 6, 4, 4};
    Marks marks;
    const Figures strict = compute(snap, marks);
    marks.rankIncomplete = true;
    const Figures all = compute(snap, marks);
    for (int i = 0; i < nos.size(); ++i) {
        const int s = student(snap, nos[i]);
        QCOMPARE(strict.total(s), totals[size_t(i)]);
        QCOMPARE(strict.complete(s), nos[i] != QLatin1String("S07"));
        QCOMPARE(strict.rank(s), ranks[size_t(i)]);
        QCOMPARE(all.rank(s), ranksAll[size_t(i)]);
    }
    // The average divides only over the courses counted. S07 gets 88/1, while S08 gets 137/2 =
    // 68.5.
    QCOMPARE(strict.average(student(snap, "S07")), 88.0);
    QCOMPARE(strict.average(student(snap, "S08")), 68.5);
    // missingCourse gives the index of the course without a score; here that is maths, at index 0.
    QCOMPARE(strict.missingCourse(student(snap, "S07")), 0);

    // The marks decide what passes and so which score counts.
    marks.pass = 70;
    marks.excellent = 95;
    const Figures strictMarks = compute(snap, marks);
    // At a pass mark of 70, the scores 60, 62 and 55 fail, leaving the six listed. At 95, only 95,
    // 95 and 100 are excellent.
    QCOMPARE(strictMarks.perCourse[0].passed, 6); // 95 95 85 70 84 100
    QCOMPARE(strictMarks.perCourse[0].excellent, 3);
}

void StatisticsTest::schoolAndClassSnapshots()
{
    fixture::DataDir dir;
    classOfTen::fill(dir);
    // U01 belongs to the other class and has no score records at all.
    dir.addStudent(QStringLiteral("U01"), QStringLiteral("没有成绩"), classOfTen::Other);
    const Snapshot school = readSnapshot(dir.path());
    // The school holds the ten students, the other class's T01 and U01. The course lowest of 50
    // comes from outside the class of ten, whose maths lowest is 55.
    QCOMPARE(school.students.size(), size_t(12));
    QCOMPARE(school.scores.size(), size_t(22));
    const Figures f = compute(school, Marks());
    QCOMPARE(f.perCourse[0].sat, 10);
    QCOMPARE(f.perCourse[0].lowest, 50);
    // Ranks stay within each class: the other class's only student is first.
    QCOMPARE(f.courseRank(student(school, "T01"), 0), 1);
    QCOMPARE(f.rank(student(school, "T01")), 1);
    QCOMPARE(f.courseRank(student(school, "S10"), 0), 1);
    // A student without records is listed and not ranked; the class takes
    // 数学, so he is absent from it (and only from it).
    const int none = student(school, "U01");
    QCOMPARE(f.coursesCounted(none), 0);
    // U01 is absent only from the course his class takes. The second course is not charged to him.
    // That raises the school's maths absences to 2, with S07.
    QCOMPARE(f.absent(none, 0), true);
    QCOMPARE(f.absent(none, 1), false);
    QCOMPARE(f.perCourse[0].absent, 2);
    QCOMPARE(f.rank(none), 0);

    // A class snapshot keeps only that class's students and their scores. An unknown class name
    // gives an empty snapshot rather than an error.
    const Snapshot other = readSnapshot(dir.path(), classOfTen::Other);
    QCOMPARE(other.students.size(), size_t(2));
    QCOMPARE(other.scores.size(), size_t(1));
    QCOMPARE(readSnapshot(dir.path(), QStringLiteral("没有的班")).students.size(), size_t(0));

    // (On the server, a new directory is the one the engine reads from now.)
    // Numbers are not unique: a record goes with every student of its
    // number, letter case folded, as the score table's index links them.
    fixture::DataDir twins;
    twins.addStudent(QStringLiteral("A1"), QStringLiteral("甲"), classOfTen::Class);
    twins.addStudent(QStringLiteral("a1"), QStringLiteral("乙"), classOfTen::Other);
    twins.addScore(2, QStringLiteral("A1"), classOfTen::Chinese, 70);
    twins.addScore(1, QStringLiteral("a1"), classOfTen::Maths, 90);
    const Snapshot both = readSnapshot(twins.path());
    // A1 and a1 each receive both records, so two records become four scores. The scores are
    // grouped by student, with maths before Chinese within each.
    QCOMPARE(both.scores.size(), size_t(4));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(both.scores[size_t(i)].student, i / 2);
        QCOMPARE(both.scores[size_t(i)].course, i % 2 ? classOfTen::Chinese : classOfTen::Maths);
    }
    // The other class holds only a1, and it gets both records through the folded number.
    QCOMPARE(readSnapshot(twins.path(), classOfTen::Other).scores.size(), size_t(2));
}

void StatisticsTest::emptyAndMissingTables()
{
    fixture::DataDir dir;
    // An empty data directory gives no courses and no students.
    const Figures f = compute(readSnapshot(dir.path()), Marks());
    QVERIFY(f.courses.isEmpty());
    QCOMPARE(f.studentCount(), 0);

    // A DataDir built with false has no tables. readSnapshot must throw store::Error with a
    // message, and QFAIL catches the case where it returns normally.
    fixture::DataDir none(false);
    try {
        readSnapshot(none.path());
        QFAIL("read tables that are not there");
    } catch (const store::Error &e) {
        QVERIFY(!e.text().isEmpty());
    }
}

void StatisticsTest::marksRemembered()
{
    QTemporaryDir tmp;
    // Pointing EnginePath at a fresh temporary directory makes loadMarks start with no saved file.
    // That is why it returns the defaults of 60 and 85. The old path is put back at the end for
    // the other tests.
    const QString saved = EnginePath;
    EnginePath = tmp.path() + u'/';
    QCOMPARE(loadMarks().pass, 60);
    QCOMPARE(loadMarks().excellent, 85);
    Marks marks;
    marks.pass = 50;
    marks.excellent = 80;
    marks.rankIncomplete = true;
    marks.fullMarks.insert(classOfTen::Chinese, 150);
    // The course name contains "/", which QSettings treats as a group separator in keys. The round
    // trip below checks that such names come back unchanged.
    marks.fullMarks.insert(QStringLiteral("英语=口语/听力"), 120);
    QVERIFY(saveMarks(marks));
    const Marks back = loadMarks();
    QCOMPARE(back.pass, 50);
    QCOMPARE(back.excellent, 80);
    QCOMPARE(back.rankIncomplete, true);
    QCOMPARE(back.fullMarks, marks.fullMarks);
    // A course with no entry in fullMarks is out of 100.
    QCOMPARE(back.fullMark(classOfTen::Maths), 100);
    // A file edited by hand into nonsense gives the defaults back.
    QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("Marks/Pass"), QStringLiteral("六十"));
    QCOMPARE(loadMarks().pass, 60);
    EnginePath = saved;
}

// A class with a course out of 150 and a student without a record of a
// course the class takes, worked out by hand.
void StatisticsTest::fullMarksAndMissingCourses()
{
    fixture::DataDir dir;
    const QString english = QStringLiteral("英语");
    for (int i = 1; i <= 4; ++i)
        dir.addStudent(QStringLiteral("E%1").arg(i), QStringLiteral("学生%1").arg(i), classOfTen::Class);
    // 语文 out of 150: pass 90, excellent 128 (85% is 127.5); bands <90,
    // 90–104, 105–119, 120–134, 135–150.
    dir.addScore(1, QStringLiteral("E1"), classOfTen::Chinese, 140);
    dir.addScore(2, QStringLiteral("E2"), classOfTen::Chinese, 127);
    // E3's 85 is below 90, so it fails out of 150 and the make-up of 95 counts. E4's 89 also
    // fails, but has no make-up, so 89 counts.
    dir.addScore(3, QStringLiteral("E3"), classOfTen::Chinese, 85, 95);
    dir.addScore(4, QStringLiteral("E4"), classOfTen::Chinese, 89);
    dir.addScore(5, QStringLiteral("E1"), english, 70);
    dir.addScore(6, QStringLiteral("E2"), english, 90);
    dir.addScore(7, QStringLiteral("E3"), english, 60);
    // E4 has no record of 英语, which the class takes.
    Marks marks;
    marks.fullMarks.insert(classOfTen::Chinese, 150);
    const Lines lines = linesOf(marks, classOfTen::Chinese);
    // Both lines scale with the full mark: 60% of 150 is 90, and 85% of 150 is 127.5, which
    // becomes 128. bandName without a full mark uses the 100-point bands.
    QCOMPARE(lines.pass, 90);
    QCOMPARE(lines.excellent, 128);
    QCOMPARE(bandName(0, 150), QStringLiteral("<90"));
    QCOMPARE(bandName(1, 150), QStringLiteral("90–104"));
    QCOMPARE(bandName(4, 150), QStringLiteral("135–150"));
    QCOMPARE(bandName(3), QStringLiteral("80–89"));

    const std::optional<Figures> read = readFigures(dir.path(), classOfTen::Class, marks);
    QVERIFY(read);
    const Figures &f = *read;
    QCOMPARE(f.courses, (QStringList{classOfTen::Chinese, english}));
    // 140 127 95 (the make-up: 85 fails out of 150) 89
    const CourseFigures &chinese = f.perCourse[0];
    QCOMPARE(chinese.full, 150);
    QCOMPARE(chinese.sat, 4);
    // The counted scores are 140, 127, 95 and 89, summing to 451. 140, 127 and 95 pass. Only 140
    // reaches 128, so 127 is not excellent.
    QCOMPARE(chinese.average, 451.0 / 4);
    QCOMPARE(chinese.passed, 3);
    QCOMPARE(chinese.excellent, 1);
    QCOMPARE(chinese.bands, (std::array<int, BandCount>{1, 1, 0, 1, 1}));
    // With an even count, the median is the mean of the two middle scores of 89, 95, 127, 140.
    QCOMPARE(chinese.median, (127.0 + 95.0) / 2);
    const CourseFigures &eng = f.perCourse[1];
    QCOMPARE(eng.sat, 3);
    QCOMPARE(eng.absent, 1);
    QCOMPARE(eng.excellent, 1);
    QCOMPARE(eng.median, 70.0);
    // The deviation divides by the number who sat, 3, around the mean 220/3; it is a population
    // deviation, not a sample one.
    QVERIFY(qAbs(eng.deviation - std::sqrt(((70 - 220.0 / 3) * (70 - 220.0 / 3) + (90 - 220.0 / 3) * (90 - 220.0 / 3) +
                                             (60 - 220.0 / 3) * (60 - 220.0 / 3)) / 3)) < 1e-9);
    // E4: absent from 英语, not ranked on the total, the course named.
    int e4 = -1;
    // Students are found by total because each one here has a distinct total: 210, 217, 155 and
    // 89.
    for (int s = 0; s < f.studentCount(); ++s) {
        if (f.total(s) == 89)
            e4 = s;
    }
    QVERIFY(e4 >= 0);
    QVERIFY(f.absent(e4, 1));
    QCOMPARE(f.counted(e4, 1), Opt());
    QCOMPARE(f.missingCourse(e4), 1);
    QCOMPARE(f.rank(e4), 0);
    // The others ranked on their totals: 210, 217, 155.
    QCOMPARE(f.order().size(), size_t(4));
    // order() lists the ranked students by total, highest first, and puts the unranked E4 last.
    QCOMPARE(f.total(f.order()[0]), 217);
    QCOMPARE(f.rank(f.order()[2]), 3);
    QCOMPARE(f.order()[3], e4);
}

// The figures read as the rows come are the figures of the snapshot.
void StatisticsTest::readAsTheSnapshot()
{
    fixture::DataDir dir;
    classOfTen::fill(dir);
    // Two students under one number (letters in another case), and a score
    // out of the students' order: each of the two has the number's scores.
    dir.addStudent(QStringLiteral("s03"), QStringLiteral("同号"), classOfTen::Other);
    // A score with 序号 100 lands after all the others, out of the students' order.
    dir.addScore(100, QStringLiteral("S02"), classOfTen::Maths, 30);
    // These rows are rewritten with SQL on the local files only. The typeof check confirms that
    // SQLite kept the blanks and "缺" as text and 72.5 as real, so the reader must handle each
    // stored type.
    if (!fixture::onServer()) {
        // Files another tool wrote: a score as blanks, as a fraction, as a
        // text that is no number, a make-up as text with blanks.
        const QString scores = store::schema::ScoreFile;
        dir.exec(scores, QStringLiteral("UPDATE 学生成绩表 SET 成绩 = '  ' WHERE 序号 = 1"));
        dir.exec(scores, QStringLiteral("UPDATE 学生成绩表 SET 成绩 = 72.5 WHERE 序号 = 2"));
        dir.exec(scores, QStringLiteral("UPDATE 学生成绩表 SET 成绩 = '缺' WHERE 序号 = 3"));
        dir.exec(scores, QStringLiteral("UPDATE 学生成绩表 SET 成绩 = 40, 第一次补考成绩 = ' 61 ' WHERE 序号 = 4"));
        QCOMPARE(dir.rows(scores, QStringLiteral("SELECT typeof(成绩) FROM 学生成绩表 WHERE 序号 <= 3 ORDER BY 序号")),
                 (QList<QVariantList>{{QStringLiteral("text")}, {QStringLiteral("real")}, {QStringLiteral("text")}}));
    }
    // A null class name compares the whole school; the second pass compares a single class.
    for (const QString &cls : {QString(), classOfTen::Class}) {
        const Figures a = compute(readSnapshot(dir.path(), cls), Marks());
        const std::optional<Figures> b = readFigures(dir.path(), cls, Marks());
        QVERIFY(b);
        QCOMPARE(b->studentCount(), a.studentCount());
        QCOMPARE(b->courses, a.courses);
        for (int s = 0; s < a.studentCount(); ++s) {
            QCOMPARE(b->id(s), a.id(s));
            QCOMPARE(b->rank(s), a.rank(s));
            for (int c = 0; c < a.courses.size(); ++c) {
                QCOMPARE(b->counted(s, c), a.counted(s, c));
                QCOMPARE(b->courseRank(s, c), a.courseRank(s, c));
            }
        }
    }
    // A reading stopped half way gives nothing.
    QVERIFY(!readFigures(dir.path(), QString(), Marks(), [](qint64, qint64) { return false; }));
}

// A school of many classes, compared figure by figure with the same
// figures worked out by the engine's SQL from the score table.
void StatisticsTest::generatedSchoolAgainstSql()
{
    fixture::DataDir dir;
    // A fixed seed makes the generated school, and so the expected figures, the same on every run.
    QRandomGenerator rng(35);
    const QStringList courses{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语"), QStringLiteral("物理")};
    const int students = 600;
    QList<QVariantList> studentRows, scoreRows;
    QHash<QString, QString> classOf;
    for (int i = 0; i < students; ++i) {
        const QString no = QStringLiteral("G%1").arg(i, 4, 10, QChar(u'0'));
        const QString cls = QStringLiteral("%1班").arg(i % 12);
        // Keyed by the lower-case number so that it matches the lower(学号) rows the SQL returns.
        classOf.insert(no.toLower(), cls);
        studentRows << QVariantList{no, QStringLiteral("学生%1").arg(i), cls, QStringLiteral("专业%1").arg(i % 12 / 4)};
    }
    int seq = 0;
    for (int i = 0; i < students; ++i) {
        for (int c = 0; c < courses.size(); ++c) {
            // Classes 0–5 take 物理; now and then a record missing,
            // one without a score, one entered twice, a number in other case.
            if ((c == 3 && i % 12 >= 6) || rng.bounded(40) == 0)
                continue;
            // 语文 is out of 150, as the marks below are told. Every other course is out of 100.
            const int full = c == 0 ? 150 : 100;
            // v(p) is null with probability p percent. A score is missing 3% of the time, a first
            // make-up 60% and a second make-up 80%.
            auto v = [&](int p) { return rng.bounded(100) < p ? QVariant() : QVariant(rng.bounded(full + 1)); };
            // One record in ten uses a lower-case g, so the engine must fold case to find its
            // student.
            const QString no = QStringLiteral("%1%2").arg(QChar(rng.bounded(10) ? u'G' : u'g')).arg(i, 4, 10, QChar(u'0'));
            // One record in thirty is entered twice under a new 序号, each time with freshly drawn
            // cells.
            for (int twice = rng.bounded(30) ? 1 : 2; twice > 0; --twice)
                scoreRows << QVariantList{++seq, no, courses.at(c), v(3), v(60), v(80)};
        }
    }
    dir.insert(store::schema::StudentFile, {"学号", "姓名", "班级", "专业"}, studentRows);
    dir.insert(store::schema::ScoreFile, {"序号", "学号", "科目", "成绩", "第一次补考成绩", "第二次补考成绩"}, scoreRows);

    Marks marks;
    marks.fullMarks.insert(QStringLiteral("语文"), 150);
    const std::optional<Figures> read = readFigures(dir.path(), QString(), marks);
    QVERIFY(read);
    const Figures &f = *read;

    // The best score that counts per number and course, by SQL.
    const auto best = [](const char *a, const char *b, const char *c) {
        // Picks the largest non-null of the three cells, or null when all three are null.
        return QStringLiteral("CASE WHEN %1 IS NOT NULL AND (%2 IS NULL OR %1 >= %2) AND (%3 IS NULL OR %1 >= %3) THEN %1 "
                              "WHEN %2 IS NOT NULL AND (%3 IS NULL OR %2 >= %3) THEN %2 ELSE %3 END")
            .arg(QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c));
    };
    const QString pass = QStringLiteral("(CASE 科目 WHEN '语文' THEN 90 ELSE 60 END)");
    // Mirrors countedScore. A score at the pass mark or above counts. Otherwise the best of the
    // three cells counts, including when the score itself is null, because the comparison with
    // null is not true.
    const QString counted = QStringLiteral("CASE WHEN 成绩 >= %1 THEN 成绩 ELSE %2 END")
                                .arg(pass, best("成绩", "第一次补考成绩", "第二次补考成绩"));
    const QList<QVariantList> cells = dir.rows(
        store::schema::ScoreFile,
        QStringLiteral("SELECT lower(学号), 科目, max(%1) FROM $T GROUP BY lower(学号), 科目").arg(counted));
    // Per class and course, and per course: sat, absent, sum, highest, lowest, passed, excellent.
    struct Sums {
        int sat = 0, absent = 0, passed = 0, excellent = 0, highest = INT_MIN, lowest = INT_MAX;
        qint64 sum = 0;
    };
    QHash<QString, Sums> byClass, byCourse;
    QHash<QString, QSet<QString>> takes; // class: courses
    QHash<QString, QSet<QString>> had;   // number: courses with a record
    for (const QVariantList &r : cells) {
        // A class counts as taking a course when any of its students has a record of it, even one
        // without a score.
        takes[classOf.value(r[0].toString())].insert(r[1].toString());
        had[r[0].toString()].insert(r[1].toString());
        // A record whose counted cell is null was not sat. Such a student is counted absent below.
        if (r[2].isNull())
            continue;
        const int v = r[2].toInt(), full = r[1].toString() == QStringLiteral("语文") ? 150 : 100;
        for (Sums *sums : {&byClass[classOf.value(r[0].toString()) + u'/' + r[1].toString()], &byCourse[r[1].toString()]}) {
            ++sums->sat;
            sums->sum += v;
            sums->highest = std::max(sums->highest, v);
            sums->lowest = std::min(sums->lowest, v);
            // Integer cross-multiplication avoids fractions. For 语文, 85% gives v*100 >= 12750, so
            // v must be at least 128, the line linesOf gave above.
            sums->passed += v * 100 >= 60 * full;
            sums->excellent += v * 100 >= 85 * full;
        }
    }
    for (auto it = classOf.constBegin(); it != classOf.constEnd(); ++it) {
        for (const QString &course : takes.value(it.value())) {
            // A student of a class is absent from a course the class takes when there is no
            // non-null cell for that student's number and course.
            const bool sat = std::any_of(cells.begin(), cells.end(), [&](const QVariantList &r) {
                return r[0].toString() == it.key() && r[1].toString() == course && !r[2].isNull();
            });
            if (!sat) {
                ++byClass[it.value() + u'/' + course].absent;
                ++byCourse[course].absent;
            }
        }
    }
    QCOMPARE(f.studentCount(), students);
    QCOMPARE(QSet<QString>(f.courses.begin(), f.courses.end()), QSet<QString>(courses.begin(), courses.end()));
    auto same = [](const CourseFigures &fig, const Sums &sql, const QString &what) {
        // Highest and lowest are compared only when someone sat, since Sums starts them at INT_MIN
        // and INT_MAX. The average is checked through average*sat against the SQL sum.
        QVERIFY2(fig.sat == sql.sat && fig.absent == sql.absent && fig.passed == sql.passed &&
                     fig.excellent == sql.excellent && (!sql.sat || (fig.highest == sql.highest && fig.lowest == sql.lowest)) &&
                     qAbs(fig.average * fig.sat - double(sql.sum)) < 1e-6,
                 qPrintable(what));
    };
    for (const CourseFigures &c : f.perCourse) {
        const Sums q = byCourse.value(c.course);
        same(c, q, c.course);
    }
    int compared = 0;
    for (int c = 0; c < f.courses.size(); ++c) {
        for (const ClassCourse &row : f.byClass(c)) {
            same(row.figures, byClass.value(row.className + u'/' + f.courses.at(c)), row.className + f.courses.at(c));
            ++compared;
        }
    }
    // Twelve classes each take the three common courses, and six of them also take 物理, giving 42
    // class rows.
    QCOMPARE(compared, 12 * 3 + 6);
    // Classes 0–5 take 物理, so the random gaps in those classes leave at least one student absent
    // from it.
    QVERIFY(byCourse.value(QStringLiteral("物理")).absent > 0);
}

QTEST_GUILESS_MAIN(StatisticsTest)
#include "test_statistics.moc"
