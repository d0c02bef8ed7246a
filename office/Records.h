// What a clerk does to the office's records, one operation each, with its
// rules and its right checked: the windows ask and show; these store. Each
// runs in the running action's transaction and names its entry in the
// change log. A refused operation throws store::Error (NotPermitted for the
// right) and leaves no record pending.
#pragma once

#include "office/Clerk.h"

#include <QDate>
#include <QVariant>

#include <functional>

namespace store {
class TTable;
class ShownRecord;
} // namespace store

namespace office {

// ---- students ----

// A student as the registration window takes it.
struct StudentFields {
    QString number, name, birthplace, nation, department, major, sex, className;
    QDate born, entered;
};

// Why a student cannot be stored with this number and name: empty when it
// can. The windows show it in their own box before they ask.
QString studentRefusal(const QString &number, const QString &name);

// Adds the student to students. A class, when given, must still be stored
// in classes: another program may have deleted it since the list was shown.
void registerStudent(const Clerk &clerk, store::TTable &students, store::TTable &classes, const StudentFields &fields);

// Stores the change the clerk made to the current student of students (its
// edit), with number and name as typed. A class other than classBefore must
// still be stored in classes.
void storeStudentChange(const Clerk &clerk, store::TTable &students, store::TTable &classes, const QString &classBefore,
                        const QString &number, const QString &name);

// Deletes the current student of students with every score record of its
// number in scores (the whole score table, ordered by 序号), and numbers
// the scores left 1 ... n again so that the next new score's count + 1 is
// free. afterScores runs once the scores are gone (a window re-reads its
// list). A student that is not stored yet (a new record, an empty table)
// takes no score with it.
void deleteStudent(const Clerk &clerk, store::TTable &students, store::TTable &scores,
                   const std::function<void()> &afterScores = {});

// ---- scores ----

// A score record's marks as typed: each a whole number (the window's boxes
// start at 0); a text that is none is refused.
struct Marks {
    QString score, makeUp1, makeUp2;
};

// Adds a score of course for the student shown (checked to be still the
// same stored record) to scores, the whole score table, under the next
// number. The course, when given, must still be stored in courses; no mark
// may be above the course's full mark.
void addScore(const Clerk &clerk, store::TTable &scores, const store::ShownRecord &student, store::TTable &courses,
              const QString &course, const Marks &marks);

// Gives the score record numbered number in scores the marks, under the
// same full-mark rule. False when no record has that number (nothing
// changed).
bool changeScore(const Clerk &clerk, store::TTable &scores, const QVariant &number, const Marks &marks);

// Deletes the score record numbered number from scores (the whole score
// table, ordered by 序号) and numbers the rest 1 ... n again. False when no
// record has that number (nothing changed).
bool deleteScore(const Clerk &clerk, store::TTable &scores, const QVariant &number);

// The number a new score record takes: one more than the records stored.
qint64 nextScoreNumber(store::TTable &scores);

// ---- classes ----

// Why a class cannot be stored with this number and name: empty when it can.
QString classRefusal(const QString &number, const QString &name);

// Adds the class to classes. shown runs with the record filled in and not
// yet stored (the window says it is added), the record stored after it.
void addClass(const Clerk &clerk, store::TTable &classes, const QString &number, const QString &name,
              const std::function<void()> &shown = {});

// Deletes the current class. The students keep its name as text.
void deleteClass(const Clerk &clerk, store::TTable &classes);

// ---- courses and their teaching plans ----

// A course with its teaching plan, as the course window takes it.
struct CourseFields {
    QString number, name, totalHours, lectureHours, labHours, computerHours, credit, term;
};

// Why a course cannot be stored with this number and name: empty when it can.
QString courseRefusal(const QString &number, const QString &name);

// Adds the course to courses and its teaching plan to plans (the whole plan
// table) under the next number: the plan first, then the course. shown runs
// between the two (the window says it is added).
void addCourse(const Clerk &clerk, store::TTable &courses, store::TTable &plans, const CourseFields &fields,
               const std::function<void()> &shown = {});

// Stores the change the clerk made to a course's teaching plan (the edit of
// plans, the plan table of the current course).
void storePlan(const Clerk &clerk, store::TTable &plans);

// Deletes the current course with its teaching plan records (those of
// courseNumber in plans, the whole plan table ordered by 序号), the plans
// left numbered 1 ... n again. afterPlans runs once the plans are gone.
void deleteCourse(const Clerk &clerk, store::TTable &courses, store::TTable &plans, const QString &courseNumber,
                  const std::function<void()> &afterPlans = {});

} // namespace office
