// The figures a head teacher is asked for at the end of a term, worked out
// from the records:
//
// - Each course has its full mark (100 unless set); the pass and excellent
//   lines are parts of it (60% and 85% unless set), the score bands its
//   tenths (below 60%, then 60–70%, ... 90–100%).
// - The score that counts for a record is its score; where that failed (or
//   was not entered), the best of the score and its make-up scores that
//   were entered. A record with no score at all is absent: counted apart,
//   never as 0, never in an average.
// - A student with several records of one course counts once, with the
//   best score that counts among them.
// - A class takes the courses its students have records of; a student of
//   the class without a record of such a course is absent from it too.
// - Ranks are within the student's class (and, over the whole school, its
//   专业); equal values share a rank and the next rank skips (1, 1, 3). A
//   course's rank goes to the students who have a score that counts in it;
//   the rank on the total goes to the students with a score that counts in
//   every course their class takes, and to the others too when the option
//   says so.
//
// The figures keep one small number per student and course, so that the
// whole school of a district fits in little memory; ranks within a class are
// worked out when they are first asked for.
#pragma once

#include "statistics/Snapshot.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <functional>
#include <map>

namespace stats {

struct Marks {
    int pass = 60;      // percent of the full mark
    int excellent = 85; // percent of the full mark
    // Whether a student missing a course is ranked on the total of the
    // courses the student has.
    bool rankIncomplete = false;
    // The full mark of a course that is not out of 100.
    QHash<QString, int> fullMarks;
    int fullMark(const QString &course) const { return fullMarks.value(course, 100); }
};

// A course's lines in points.
struct Lines {
    int full = 100, pass = 60, excellent = 85;
};
Lines linesOf(const Marks &marks, const QString &course);

// The score that counts for one record; empty when the record is absent.
std::optional<int> countedScore(std::optional<int> score, std::optional<int> firstMakeUp,
                                std::optional<int> secondMakeUp, int passLine);

// The spread of scores in tenths of the full mark: below 60%, 60–70%,
// 70–80%, 80–90%, 90% and above (a score over the full mark goes with the
// last). Out of 100: <60, 60–69, 70–79, 80–89, 90–100.
inline constexpr int BandCount = 5;
int bandOf(int score, int fullMark = 100);
QString bandName(int band, int fullMark = 100);
// The band as a part of the full mark, for courses of different full marks.
QString bandShare(int band);

struct CourseFigures {
    QString course;
    int full = 100;
    int sat = 0;    // students with a score that counts
    int absent = 0; // students of classes taking the course without one
    double average = 0;
    int highest = 0, lowest = 0;
    int passed = 0, excellent = 0;
    std::array<int, BandCount> bands{};
    double deviation = 0; // the standard deviation of the population
    double median = 0;
    // Parts of those who sat it, from 0 to 1; 0 when nobody sat it.
    double passRate() const { return sat ? double(passed) / sat : 0.0; }
    double excellentRate() const { return sat ? double(excellent) / sat : 0.0; }
};

// One class's figures in one course, and its place among the classes that
// sat the course (by average, highest first).
struct ClassCourse {
    QString className;
    CourseFigures figures;
    int place = 0;
};

class Figures {
public:
    QStringList courses;                  // every course with records, in order of first appearance
    std::vector<CourseFigures> perCourse; // in the order of courses
    QStringList classes;                  // in the order the classes first come

    // Students, in the order they were read (the student table's).
    int studentCount() const { return int(m_id.size()); }
    qint64 id(int s) const { return m_id[size_t(s)]; }
    int classOf(int s) const { return m_class[size_t(s)]; }
    const QString &className(int s) const { return classes.at(m_class[size_t(s)]); }

    std::optional<int> counted(int s, int c) const;
    // Absent from the course: records without a score, or no record of a
    // course the class takes.
    bool absent(int s, int c) const;
    int total(int s) const { return m_total[size_t(s)]; }
    int coursesCounted(int s) const;
    double average(int s) const;
    // A score that counts in each course the class takes.
    bool complete(int s) const { return missingCourse(s) < 0; }
    // The first course of the class the student has no score in; -1: none.
    int missingCourse(int s) const;
    // On the total, in the class; 0: none.
    int rank(int s) const { return m_rank[size_t(s)]; }
    // A course's rank in the class; 0: none.
    int courseRank(int s, int c) const;
    // Ranks in the student's 专业, where the whole school was read; 0: none.
    bool hasSpecialityRanks() const { return m_specialityRanks; }
    int specialityRank(int s) const;
    int specialityCourseRank(int s, int c) const;

    // The students, by class (in the order the classes first come)
    // and within a class by rank on the total; the unranked after, in
    // stored order.
    const std::vector<int> &order() const { return m_order; }

    // Each course's figures class by class, classes in order.
    const std::vector<ClassCourse> &byClass(int c) const { return m_byClass[size_t(c)]; }

    int courseIndex(const QString &course) const { return int(courses.indexOf(course)); }

private:
    friend class Builder;
    // A ladder of values, highest first: the rank of a value is one more
    // than the count of values above it.
    struct Ladder {
        std::vector<std::pair<int, int>> above; // value, count of values above it
        int rankOf(int value) const;
    };
    static constexpr qint16 NoRecord = -32768, NoScore = -32767;

    std::vector<qint64> m_id;
    std::vector<int> m_class, m_speciality;
    std::vector<std::vector<qint16>> m_cells; // [course][student]
    std::vector<std::vector<bool>> m_takes;   // [class][course]
    std::vector<int> m_total, m_rank, m_order;
    std::vector<int> m_classBegin; // into m_order, per class, and the end
    std::vector<int> m_where;      // each student's place in m_order
    std::vector<std::vector<ClassCourse>> m_byClass;
    bool m_specialityRanks = false;
    std::vector<std::vector<Ladder>> m_specialityLadders; // [speciality][course]
    std::vector<Ladder> m_specialityTotals;
    // The course ranks of the classes last asked for: [course * size + member].
    mutable std::map<int, std::vector<int>> m_courseRanks;
    Marks m_marks;
};

// Takes the students and their records in one pass and works the figures out.
class Builder {
public:
    explicit Builder(const Marks &marks);
    ~Builder();
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;
    // A student, in stored order; the index it gets.
    int addStudent(qint64 id, const QString &className, const QString &speciality);
    // A course's index, the course added the first time.
    int course(const QString &name);
    // A score record of the student.
    void addScore(int student, int course, std::optional<int> score, std::optional<int> firstMakeUp,
                  std::optional<int> secondMakeUp);
    // specialityRanks: the students of each 专业 were all read.
    Figures finish(bool specialityRanks);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// The figures of a snapshot's students (report cards, tests).
Figures compute(const Snapshot &snapshot, const Marks &marks);

// Called now and then while the records are read: rows read, and rows
// expected; false stops the reading.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

// The figures of a class (every student when className is empty), read in
// one statement as the rows come, without keeping the records. Empty when
// the progress stopped it. Throws the record layer's Error when the tables
// cannot be read.
std::optional<Figures> readFigures(const QString &dataPath, const QString &className, const Marks &marks,
                                   const ReadProgress &progress = {});

// Competition ranks of values, highest first: {90, 95, 90, 80} gives
// {2, 1, 2, 4}.
std::vector<int> competitionRanks(const std::vector<int> &values);

} // namespace stats
