// The students: registering, changing and deleting one.
#include "office/Records.h"

#include "data/Recheck.h"
#include "data/Table.h"
#include "data/Walk.h"
#include "db/ChangeLog.h"

namespace office {

namespace {

const QString ClassName = QStringLiteral("班级名称");

} // namespace

QString studentRefusal(const QString &number, const QString &name)
{
    if (number.isEmpty() || name.isEmpty())
        return QStringLiteral("学号和姓名信息不能为空!");
    return QString();
}

void registerStudent(const Clerk &clerk, store::TTable &students, store::TTable &classes, const StudentFields &f)
{
    requireMayChange(clerk);
    const QString why = studentRefusal(f.number, f.name);
    if (!why.isEmpty())
        throw store::Error(why);
    const store::Operation named(QStringLiteral("注册学生"));
    if (!f.className.isEmpty())
        store::requireStored(classes, ClassName, f.className);
    students.append();
    try {
        const auto set = [&students](const char16_t *field, const QString &value) {
            students.fieldByName(QString::fromUtf16(field)).setAsString(value);
        };
        set(u"学号", f.number);
        set(u"姓名", f.name);
        set(u"籍贯", f.birthplace);
        set(u"民族", f.nation);
        set(u"系别", f.department);
        set(u"专业", f.major);
        set(u"性别", f.sex);
        set(u"班级", f.className);
        students.fieldByName(QStringLiteral("出生日期")).setAsDateTime(QDateTime(f.born, QTime(0, 0)));
        students.fieldByName(QStringLiteral("入学日期")).setAsDateTime(QDateTime(f.entered, QTime(0, 0)));
    } catch (...) {
        // A partly filled record must not stay pending: the refresh, or any
        // later move of the shared cursor, would write it.
        students.cancel();
        throw;
    }
    // A complete record the engine refuses stays pending; the window's
    // refresh tries it once more.
    students.post();
}

void storeStudentChange(const Clerk &clerk, store::TTable &students, store::TTable &classes, const QString &classBefore,
                        const QString &number, const QString &name)
{
    requireMayChange(clerk);
    const QString why = studentRefusal(number, name);
    if (!why.isEmpty())
        throw store::Error(why);
    const store::Operation named(QStringLiteral("修改学生"));
    // A class newly chosen from the list must still be stored: another
    // program may have deleted it since the list was filled.
    if (students.state() == store::DataSetState::Edit) {
        const QString cls = students.fieldByName(QStringLiteral("班级")).asString();
        if (!cls.isEmpty() && cls != classBefore)
            store::requireStored(classes, ClassName, cls);
    }
    students.post();
}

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
        store::deleteMatchingAndRenumber(scores, QStringLiteral("学号"), number, QStringLiteral("序号"),
                                         afterScores ? afterScores : std::function<void()>([] {}));
    }
    students.del();
}

} // namespace office
