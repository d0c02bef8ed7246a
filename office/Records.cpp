#include "office/Records.h"

#include "data/Table.h"
#include "data/Walk.h"
#include "db/ChangeLog.h"

namespace office {

namespace {

const QString Number = QStringLiteral("序号");

} // namespace

void deleteStudent(const Clerk &clerk, store::TTable &students, store::TTable &scores,
                   const std::function<void()> &afterScores)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("删除学生"));
    // Only a stored student has scores. Without one (an empty table, or a new
    // record not yet written) there is no number to look for, and an empty
    // one would match every score that has no number; the record layer's own
    // delete below then reports the empty table or drops the new record.
    if (students.recordCount() > 0 && students.state() != store::DataSetState::Insert) {
        const QString number = students.fieldByName(QStringLiteral("学号")).asString();
        store::deleteMatchingAndRenumber(scores, QStringLiteral("学号"), number, Number,
                                         afterScores ? afterScores : std::function<void()>([] {}));
    }
    students.del();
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

void deleteClass(const Clerk &clerk, store::TTable &classes)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("删除班级"));
    classes.del();
}

void deleteCourse(const Clerk &clerk, store::TTable &courses, store::TTable &plans, const QString &courseNumber,
                  const std::function<void()> &afterPlans)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("删除课程"));
    // With no course the number box is empty, and plan records without a
    // course number would match it; go straight to the deletion, which
    // refuses on an empty table.
    if (courses.recordCount() > 0) {
        // Back to 1 ... n in stored order, so that count + 1 is free for the
        // next new plan record.
        store::deleteMatchingAndRenumber(plans, QStringLiteral("课程号"), courseNumber, Number,
                                         afterPlans ? afterPlans : std::function<void()>([] {}));
    }
    courses.del();
}

} // namespace office
