// The classes, and the courses with their teaching plans.
#include "office/Records.h"

#include "data/Table.h"
#include "data/Walk.h"
#include "db/ChangeLog.h"
#include "db/Convert.h"

namespace office {

QString classRefusal(const QString &number, const QString &name)
{
    if (number.isEmpty() || name.isEmpty())
        return QStringLiteral("班级号和班级名称不能为空!");
    return QString();
}

void addClass(const Clerk &clerk, store::TTable &classes, const QString &number, const QString &name,
              const std::function<void()> &shown)
{
    requireMayChange(clerk);
    const QString why = classRefusal(number, name);
    if (!why.isEmpty())
        throw store::Error(why);
    const store::Operation named(QStringLiteral("增加班级"));
    classes.append();
    try {
        classes.fieldByName(QStringLiteral("班号")).setAsString(number);
        classes.fieldByName(QStringLiteral("班级名称")).setAsString(name);
        if (shown)
            shown();
        classes.post();
    } catch (...) {
        classes.cancel();
        throw;
    }
}

void deleteClass(const Clerk &clerk, store::TTable &classes)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("删除班级"));
    classes.del();
}

QString courseRefusal(const QString &number, const QString &name)
{
    if (number.isEmpty() || name.isEmpty())
        return QStringLiteral("课程号和课程名不能为空!");
    return QString();
}

void addCourse(const Clerk &clerk, store::TTable &courses, store::TTable &plans, const CourseFields &f,
               const std::function<void()> &shown)
{
    requireMayChange(clerk);
    const QString why = courseRefusal(f.number, f.name);
    if (!why.isEmpty())
        throw store::Error(why);
    const store::Operation named(QStringLiteral("增加课程"));
    try {
        courses.append();
        courses.fieldByName(QStringLiteral("课程号")).setAsString(f.number);
        courses.fieldByName(QStringLiteral("课程名称")).setAsString(f.name);

        plans.append();
        plans.fieldByName(QStringLiteral("序号")).setAsInteger(plans.recordCount() + 1);
        plans.fieldByName(QStringLiteral("课程号")).setAsString(f.number);
        plans.fieldByName(QStringLiteral("总学时")).setAsString(f.totalHours);
        plans.fieldByName(QStringLiteral("讲课学时")).setAsString(f.lectureHours);
        plans.fieldByName(QStringLiteral("实验学时")).setAsString(f.labHours);
        plans.fieldByName(QStringLiteral("上机学时")).setAsString(f.computerHours);
        plans.fieldByName(QStringLiteral("学分")).setAsInteger(store::strToInt(f.credit));
        plans.fieldByName(QStringLiteral("开课学期")).setAsString(f.term);
        plans.post();
        if (shown)
            shown();
        courses.post();
    } catch (...) {
        // A record left half-made would be written by its table's next move
        // as a partial record, or break the next addition: drop it. The
        // running action takes back the course if only the plan failed.
        for (store::TTable *t : {&plans, &courses}) {
            if (t->active() && t->state() == store::DataSetState::Insert)
                t->cancel();
        }
        throw;
    }
}

void storePlan(const Clerk &clerk, store::TTable &plans)
{
    requireMayChange(clerk);
    const store::Operation named(QStringLiteral("修改教学计划"));
    plans.post();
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
        store::deleteMatchingAndRenumber(plans, QStringLiteral("课程号"), courseNumber, QStringLiteral("序号"),
                                         afterPlans ? afterPlans : std::function<void()>([] {}));
    }
    courses.del();
}

} // namespace office
