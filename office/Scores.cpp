// The score records: adding, changing and deleting one. Scores are numbered
// 1 ... n in stored order, so that the next new one's count + 1 is free.
#include "office/FullMarks.h"
#include "office/Records.h"

#include "data/Recheck.h"
#include "data/Table.h"
#include "data/Walk.h"
#include "db/ChangeLog.h"
#include "db/Convert.h"

namespace office {

namespace {

const QString Number = QStringLiteral("序号");

struct MarkField {
    const char16_t *field;
    QString Marks::*typed;
};
const MarkField MarkFields[] = {
    {u"成绩", &Marks::score}, {u"第一次补考成绩", &Marks::makeUp1}, {u"第二次补考成绩", &Marks::makeUp2}};

// No mark above the course's full mark (100 unless set); a text that is no
// score is refused as such when it is stored.
void requireWithinFullMark(const QString &course, const Marks &marks)
{
    const QHash<QString, int> fullMarks = store::fullmarks::load();
    for (const MarkField &m : MarkFields) {
        bool typed = false;
        const int value = (marks.*m.typed).trimmed().toInt(&typed);
        const QString why = typed ? store::fullmarks::refusal(fullMarks, QString::fromUtf16(m.field), course, value) : QString();
        if (!why.isEmpty())
            throw store::Error(why + QStringLiteral(", 成绩没有保存"));
    }
}

void setMarks(store::TTable &scores, const Marks &marks)
{
    for (const MarkField &m : MarkFields)
        scores.fieldByName(QString::fromUtf16(m.field)).setAsInteger(store::strToInt(marks.*m.typed));
}

} // namespace

void addScore(const Clerk &clerk, store::TTable &scores, const store::ShownRecord &student, store::TTable &courses,
              const QString &course, const Marks &marks)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("添加成绩"));
    // Another program may have deleted or changed the student, or the
    // course, since the window showed them: a score stored for whatever
    // record became current would belong to someone else. (With no student
    // at all, the record gets an empty number.)
    student.requireStill();
    if (!course.isEmpty())
        store::requireStored(courses, QStringLiteral("课程名称"), course);
    requireWithinFullMark(course, marks);
    try {
        scores.append();
        scores.fieldByName(Number).setAsInteger(int(nextScoreNumber(scores)));
        scores.fieldByName(QStringLiteral("学号")).setAsString(student.value(QStringLiteral("学号")));
        scores.fieldByName(QStringLiteral("科目")).setAsString(course);
        setMarks(scores, marks);
        scores.post();
    } catch (...) {
        // A half-filled record left pending would be written by the next
        // move of the score table (the next addition or a renumbering) with
        // whatever it holds, or collide with the next record's number.
        scores.cancel();
        throw;
    }
}

bool changeScore(const Clerk &clerk, store::TTable &scores, const QVariant &number, const Marks &marks)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("修改成绩"));
    if (number.isNull() || !scores.findKey(number))
        return false;
    requireWithinFullMark(scores.fieldByName(QStringLiteral("科目")).asString(), marks);
    scores.edit();
    try {
        setMarks(scores, marks);
        scores.post();
    } catch (...) {
        scores.cancel();
        throw;
    }
    return true;
}

bool deleteScore(const Clerk &clerk, store::TTable &scores, const QVariant &number)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("删除成绩"));
    // Without a match the lookup leaves the cursor where it was; deleting
    // there would remove some other student's score.
    if (number.isNull() || !scores.findKey(number))
        return false;
    // The others back to 1 … n in stored order; each number only ever goes
    // down, so no step meets a number still in use.
    store::deleteAndRenumber(scores, Number);
    return true;
}

qint64 nextScoreNumber(store::TTable &scores) { return qint64(scores.recordCount()) + 1; }

} // namespace office
