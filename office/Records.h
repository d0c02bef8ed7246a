// What a clerk does to the office's records, one operation each, with its
// rules and its right checked: the windows ask and show; these store. Each
// runs in the running action's transaction and names its entry in the
// change log.
#pragma once

#include "office/Clerk.h"

#include <QVariant>

#include <functional>

namespace store {
class TTable;
}

namespace office {

// Deletes the current student of students with every score record of its
// number in scores (the whole score table, ordered by 序号), and numbers
// the scores left 1 ... n again so that the next new score's count + 1 is
// free. afterScores runs once the scores are gone (a window re-reads its
// list). A student that is not stored yet (a new record, an empty table)
// takes no score with it.
void deleteStudent(const Clerk &clerk, store::TTable &students, store::TTable &scores,
                   const std::function<void()> &afterScores = {});

// Deletes the score record numbered number from scores (the whole score
// table, ordered by 序号) and numbers the rest 1 ... n again. False when no
// record has that number (nothing changed).
bool deleteScore(const Clerk &clerk, store::TTable &scores, const QVariant &number);

// The number a new score record takes: one more than the records stored.
qint64 nextScoreNumber(store::TTable &scores);

// Deletes the current class. The students keep its name as text.
void deleteClass(const Clerk &clerk, store::TTable &classes);

// Deletes the current course with its teaching plan records (those of
// courseNumber in plans, the whole plan table ordered by 序号), the plans
// left numbered 1 ... n again. afterPlans runs once the plans are gone.
void deleteCourse(const Clerk &clerk, store::TTable &courses, store::TTable &plans, const QString &courseNumber,
                  const std::function<void()> &afterPlans = {});

} // namespace office
