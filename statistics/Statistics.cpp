/*
 * Works a term's figures out from score records. Builder takes every student first, then each
 * record through course and addScore, and keeps one 16-bit cell per course and student: NoRecord
 * for no record, NoScore for records with no score that counts, and above NoScore the best score
 * that counts. finish then fills in the totals, each course's figures, the class order, the ranks
 * on the total, each course's figures class by class and, when asked, the 专业 ladders. Figures
 * answers from these arrays and works out ranks in a course within a class only when first asked
 * for one, caching them.
 */
#include "statistics/Statistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace stats {

Lines linesOf(const Marks &marks, const QString &course)
{
    Lines l;
    // Held at 1 or more, so that a full mark of 0 or below cannot divide by zero later.
    l.full = std::max(1, marks.fullMark(course));
    // The lowest whole score at or above the part: 60% of 150 is 90, 85% of
    // 150 is 127.5, so 128.
    l.pass = int((qint64(l.full) * marks.pass + 99) / 100);
    // Rounded up the same way: 85% of 100 is exactly 85.
    l.excellent = int((qint64(l.full) * marks.excellent + 99) / 100);
    return l;
}

// A score at or above the pass line stands even when a make-up is higher. Otherwise the highest
// entered value wins: score 50 with make-ups 70 and 65 gives 70; score 50 with only a second
// make-up of 40 keeps 50; nothing entered gives empty.
std::optional<int> countedScore(std::optional<int> score, std::optional<int> firstMakeUp,
                                std::optional<int> secondMakeUp, int passLine)
{
    // Example: score 60 with a pass line of 60 is kept as 60.
    if (score && *score >= passLine)
        return score;
    std::optional<int> best = score;
    for (const auto &m : {firstMakeUp, secondMakeUp}) {
        if (m && (!best || *m > *best))
            best = m;
    }
    return best;
}

int bandOf(int score, int fullMark)
{
    // Works in tenths so that no division happens before the 60% test. Full 150, score 100: tenths
    // 1000 is not below 900, 1000 / 150 = 6, minus 5 gives band 1 (60–70%). A score over the full
    // mark is held to the last band; a negative one falls in band 0.
    const qint64 full = std::max(1, fullMark), tenths = qint64(score) * 10;
    if (tenths < 6 * full)
        return 0;
    return int(std::min<qint64>(tenths / full - 5, BandCount - 1));
}

QString bandName(int band, int fullMark)
{
    if (band < 0 || band >= BandCount)
        return QString();
    const int full = std::max(1, fullMark);
    // The lowest whole score of a band.
    auto low = [full](int b) { return int((qint64(full) * (5 + b) + 9) / 10); };
    // Band 0 has no lower end: "<60" out of 100.
    if (band == 0)
        return QStringLiteral("<%1").arg(low(1));
    // The last band ends at the full mark itself, not one below a next band.
    const int high = band == BandCount - 1 ? full : low(band + 1) - 1;
    return QStringLiteral("%1–%2").arg(low(band)).arg(high);
}

QString bandShare(int band)
{
    // The same five names whatever the full mark; a band out of range gives an empty string.
    static const char16_t *const names[BandCount] = {u"<60%", u"60–70%", u"70–80%", u"80–90%", u"90–100%"};
    return band >= 0 && band < BandCount ? QString::fromUtf16(names[band]) : QString();
}

namespace {

// Ranks of values, highest first; ties share the best place (1, 1, 3).
template <typename T>
std::vector<int> highestFirst(const std::vector<T> &values)
{
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equal values in index order, so ties lie next to each other in order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[size_t(a)] > values[size_t(b)]; });
    std::vector<int> ranks(values.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const bool tied = i > 0 && values[size_t(order[i])] == values[size_t(order[i - 1])];
        // A tie takes the rank of the one before, which goes back to the first of the run. {90,
        // 95, 90, 80}: order 1, 0, 2, 3 gives ranks 1, 2, 2 (tied), 4.
        ranks[size_t(order[i])] = tied ? ranks[size_t(order[i - 1])] : int(i) + 1;
    }
    return ranks;
}

} // namespace

std::vector<int> competitionRanks(const std::vector<int> &values) { return highestFirst(values); }

int Figures::Ladder::rankOf(int value) const
{
    // Highest first: the first rung not above the value.
    const auto it = std::lower_bound(above.begin(), above.end(), value,
                                     [](const std::pair<int, int> &rung, int v) { return rung.first > v; });
    // Only a value that is on the ladder gets a rank. Ladder (95,0), (90,1), (80,3): 90 gives 2,
    // while 85 stops at 80 and gives 0.
    return it != above.end() && it->first == value ? it->second + 1 : 0;
}

std::optional<int> Figures::counted(int s, int c) const
{
    const qint16 v = m_cells[size_t(c)][size_t(s)];
    return v > NoScore ? std::optional<int>(v) : std::nullopt;
}

bool Figures::absent(int s, int c) const
{
    const qint16 v = m_cells[size_t(c)][size_t(s)];
    // A record with no score is always absent. No record at all is absent only where the student's
    // class takes the course.
    return v == NoScore || (v == NoRecord && m_takes[size_t(m_class[size_t(s)])][size_t(c)]);
}

int Figures::coursesCounted(int s) const
{
    int n = 0;
    for (const auto &column : m_cells)
        n += column[size_t(s)] > NoScore ? 1 : 0;
    return n;
}

double Figures::average(int s) const
{
    const int n = coursesCounted(s);
    // 0 when no course counts; the total covers only the courses that count.
    return n ? double(total(s)) / n : 0.0;
}

int Figures::missingCourse(int s) const
{
    const std::vector<bool> &takes = m_takes[size_t(m_class[size_t(s)])];
    for (size_t c = 0; c < m_cells.size(); ++c) {
        // Courses are tried in index order. No record and a record without a score both count as
        // missing.
        if (takes[c] && m_cells[c][size_t(s)] <= NoScore)
            return int(c);
    }
    return -1;
}

int Figures::courseRank(int s, int c) const
{
    // No score that counts gives 0 before any cache is built.
    if (m_cells[size_t(c)][size_t(s)] <= NoScore)
        return 0;
    const int k = m_class[size_t(s)];
    const int begin = m_classBegin[size_t(k)], size = m_classBegin[size_t(k) + 1] - begin;
    auto it = m_courseRanks.find(k);
    if (it == m_courseRanks.end()) {
        // Kept for the few classes looked at last: a district's class of
        // thousands costs its members times the courses.
        size_t kept = 0;
        for (const auto &e : m_courseRanks)
            kept += e.second.size();
        // Before a class is added, cached classes are dropped from the lowest class index up until
        // the total stays within 1 << 22 ints. A class bigger than that alone is still cached once
        // the map is empty.
        while (!m_courseRanks.empty() && kept + size_t(size) * m_cells.size() > (size_t(1) << 22)) {
            kept -= m_courseRanks.begin()->second.size();
            m_courseRanks.erase(m_courseRanks.begin());
        }
        // Laid out as [course × class size + position], where position is the student's place in
        // the class's span of m_order. Students with no score that counts stay 0.
        std::vector<int> ranks(size_t(size) * m_cells.size(), 0);
        std::vector<int> sat, values;
        for (size_t cc = 0; cc < m_cells.size(); ++cc) {
            sat.clear();
            values.clear();
            for (int i = 0; i < size; ++i) {
                const qint16 v = m_cells[cc][size_t(m_order[size_t(begin + i)])];
                if (v > NoScore) {
                    sat.push_back(i);
                    values.push_back(v);
                }
            }
            const std::vector<int> r = competitionRanks(values);
            for (size_t j = 0; j < sat.size(); ++j)
                ranks[cc * size_t(size) + size_t(sat[j])] = r[j];
        }
        it = m_courseRanks.emplace(k, std::move(ranks)).first;
    }
    // m_where gives the student's place in m_order, so subtracting the class's start gives the
    // position used when the ranks were laid out.
    return it->second[size_t(c) * size_t(size) + size_t(m_where[size_t(s)] - begin)];
}

int Figures::specialityRank(int s) const
{
    // Students without a rank on the total get none in the 专业 either. The totals ladder holds only
    // ranked students, so only they are counted above.
    if (!m_specialityRanks || !m_rank[size_t(s)])
        return 0;
    return m_specialityTotals[size_t(m_speciality[size_t(s)])].rankOf(m_total[size_t(s)]);
}

int Figures::specialityCourseRank(int s, int c) const
{
    const qint16 v = m_cells[size_t(c)][size_t(s)];
    // Needs finish to have built the ladders with specialityRanks set.
    if (!m_specialityRanks || v <= NoScore)
        return 0;
    return m_specialityLadders[size_t(m_speciality[size_t(s)])][size_t(c)].rankOf(v);
}

struct Builder::Data {
    Marks marks;
    Figures f;
    std::vector<Lines> lines; // per course
    QHash<QString, int> courseIndex, classIndex, specialityIndex;
    // The class and 专业 of the previous student, so that a run of students of one class skips the
    // hash lookups.
    QString lastClass, lastSpeciality;
    int lastClassIndex = -1, lastSpecialityIndex = -1;
};

Builder::Builder(const Marks &marks) : d(std::make_unique<Data>())
{
    d->marks = marks;
    // The Figures get their own copy of the marks, next to the one the Builder uses for lines and
    // for the rank option.
    d->f.m_marks = marks;
}

Builder::~Builder() = default;

int Builder::addStudent(qint64 id, const QString &className, const QString &speciality)
{
    Figures &f = d->f;
    // Students come in runs of one class: most need no lookup.
    if (d->lastClassIndex < 0 || className != d->lastClass) {
        auto it = d->classIndex.constFind(className);
        if (it == d->classIndex.constEnd()) {
            it = d->classIndex.insert(className, int(f.classes.size()));
            f.classes << className;
        }
        d->lastClass = className;
        d->lastClassIndex = it.value();
    }
    if (d->lastSpecialityIndex < 0 || speciality != d->lastSpeciality) {
        auto it = d->specialityIndex.constFind(speciality);
        if (it == d->specialityIndex.constEnd())
            it = d->specialityIndex.insert(speciality, int(d->specialityIndex.size()));
        d->lastSpeciality = speciality;
        d->lastSpecialityIndex = it.value();
    }
    f.m_id.push_back(id);
    f.m_class.push_back(d->lastClassIndex);
    f.m_speciality.push_back(d->lastSpecialityIndex);
    // Cells are not grown here: addScore grows a column when needed, and finish fills every column
    // to the student count.
    return int(f.m_id.size()) - 1;
}

int Builder::course(const QString &name)
{
    auto it = d->courseIndex.constFind(name);
    if (it != d->courseIndex.constEnd())
        return it.value();
    Figures &f = d->f;
    const int c = int(f.courses.size());
    d->courseIndex.insert(name, c);
    f.courses << name;
    // The new column is filled with NoRecord for every student added so far.
    f.m_cells.emplace_back(f.m_id.size(), Figures::NoRecord);
    // The lines are worked out once per course, so the pass line in addScore needs no lookup.
    d->lines.push_back(linesOf(d->marks, name));
    return c;
}

void Builder::addScore(int student, int course, std::optional<int> score, std::optional<int> firstMakeUp,
                       std::optional<int> secondMakeUp)
{
    std::vector<qint16> &column = d->f.m_cells[size_t(course)];
    // A student added after the course's column was made lies past its end until the column is
    // grown.
    if (size_t(student) >= column.size())
        column.resize(size_t(student) + 1, Figures::NoRecord);
    const std::optional<int> v = countedScore(score, firstMakeUp, secondMakeUp, d->lines[size_t(course)].pass);
    // A score kept in 16 bits: a stored value beyond any full mark is held
    // at the edge, which leaves it in the same band and order.
    const qint16 cell = v ? qint16(std::clamp(*v, -32000, 32767)) : Figures::NoScore;
    qint16 &at = column[size_t(student)];
    // NoRecord < NoScore < any clamped score, so the larger value wins. A record without a score
    // replaces no record. Of several records of one course, the best score that counts stays.
    at = std::max(at, cell);
}

namespace {

// Ranks of values, highest first, where values are compared as doubles.
std::vector<int> placesOf(const std::vector<double> &values) { return highestFirst(values); }

// A course's figures over some students, accumulated a score at a time.
struct Tally {
    CourseFigures f;
    qint64 sum = 0;
    double squares = 0;
    void add(int v, const Lines &l)
    {
        // The first value sets both highest and lowest, so their default 0 is never compared.
        f.highest = f.sat ? std::max(f.highest, v) : v;
        f.lowest = f.sat ? std::min(f.lowest, v) : v;
        ++f.sat;
        sum += v;
        squares += double(v) * v;
        if (v >= l.pass)
            ++f.passed;
        if (v >= l.excellent)
            ++f.excellent;
        ++f.bands[size_t(bandOf(v, l.full))];
    }
    void close()
    {
        if (!f.sat)
            return;
        f.average = double(sum) / f.sat;
        // The population deviation as the mean of squares less the squared mean; held at 0 or
        // above, since rounding can make it slightly negative.
        f.deviation = std::sqrt(std::max(0.0, squares / f.sat - f.average * f.average));
    }
};

// The median of values (reordered).
double medianOf(std::vector<int> &v)
{
    if (v.empty())
        return 0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + qsizetype(mid), v.end());
    const int upper = v[mid];
    if (v.size() % 2)
        return upper;
    // After nth_element nothing before mid is greater than v[mid], so the largest of them is the
    // next lower value. {3, 1, 4, 2}: upper 3, lower 2, median 2.5.
    const int lower = *std::max_element(v.begin(), v.begin() + qsizetype(mid));
    return (double(lower) + upper) / 2;
}

// Counts of values per group, highest first as ladders; values in
// [low, high].
template <typename Ladder>
std::vector<Ladder> laddersOf(int groups, int low, int high, const std::function<void(const std::function<void(int, int)> &)> &each)
{
    std::vector<Ladder> out(static_cast<size_t>(groups));
    if (high < low)
        return out;
    const size_t range = size_t(high - low + 1);
    std::vector<std::map<int, int>> sparse;
    std::vector<int> dense;
    // One counter per group and value when that takes at most 1 << 24 ints; otherwise a map per
    // group holding only the values seen.
    const bool isDense = range * size_t(groups) <= (size_t(1) << 24);
    if (isDense)
        dense.assign(range * size_t(groups), 0);
    else
        sparse.resize(size_t(groups));
    each([&](int group, int value) {
        if (isDense)
            ++dense[size_t(group) * range + size_t(value - low)];
        else
            ++sparse[size_t(group)][value];
    });
    for (int g = 0; g < groups; ++g) {
        int above = 0;
        auto add = [&](int value, int count) {
            out[size_t(g)].above.push_back({value, above});
            above += count;
        };
        if (isDense) {
            // Values are walked from high to low, so each rung records how many values lie above
            // it. 95, 90, 90, 80 give (95,0), (90,1), (80,3), matching rankOf.
            for (size_t i = range; i-- > 0;) {
                if (const int n = dense[size_t(g) * range + i])
                    add(low + int(i), n);
            }
        } else {
            for (auto it = sparse[size_t(g)].rbegin(); it != sparse[size_t(g)].rend(); ++it)
                add(it->first, it->second);
        }
    }
    return out;
}

} // namespace

Figures Builder::finish(bool specialityRanks)
{
    Figures f = std::move(d->f);
    const size_t n = f.m_id.size(), nc = f.m_cells.size(), classes = size_t(f.classes.size());
    // Students added after the last score of a course get NoRecord in that course.
    for (auto &column : f.m_cells)
        column.resize(n, Figures::NoRecord);

    // The courses each class takes.
    f.m_takes.assign(classes, std::vector<bool>(nc, false));
    for (size_t c = 0; c < nc; ++c) {
        const std::vector<qint16> &column = f.m_cells[c];
        for (size_t s = 0; s < n; ++s) {
            // Any record, even one with no score, marks the course as one the student's class
            // takes.
            if (column[s] != Figures::NoRecord)
                f.m_takes[size_t(f.m_class[s])][c] = true;
        }
    }

    // Totals, and each course's figures over every student.
    f.m_total.assign(n, 0);
    f.perCourse.resize(nc);
    for (size_t c = 0; c < nc; ++c) {
        const Lines &l = d->lines[c];
        Tally t;
        t.f.course = f.courses.at(qsizetype(c));
        t.f.full = l.full;
        const std::vector<qint16> &column = f.m_cells[c];
        for (size_t s = 0; s < n; ++s) {
            const qint16 v = column[s];
            if (v > Figures::NoScore) {
                t.add(v, l);
                f.m_total[s] += v;
            } else if (v == Figures::NoScore || f.m_takes[size_t(f.m_class[s])][c]) {
                ++t.f.absent;
            }
        }
        t.close();
        // The median from the count of each score.
        if (t.f.sat) {
            std::vector<int> counts(size_t(t.f.highest - t.f.lowest + 1), 0);
            for (size_t s = 0; s < n; ++s) {
                if (column[s] > Figures::NoScore)
                    ++counts[size_t(column[s] - t.f.lowest)];
            }
            // Walks the counts up from the lowest score. Scores 60, 70, 70, 90 with sat 4 take
            // nth(1) = 70 and nth(2) = 70, giving a median of 70.
            auto nth = [&](int k) { // the k-th score from the lowest, from 0
                for (size_t i = 0; i < counts.size(); ++i) {
                    if ((k -= counts[i]) < 0)
                        return t.f.lowest + int(i);
                }
                return t.f.highest;
            };
            t.f.median = t.f.sat % 2 ? nth(t.f.sat / 2) : (double(nth(t.f.sat / 2 - 1)) + nth(t.f.sat / 2)) / 2;
        }
        f.perCourse[c] = t.f;
    }

    // The students by class, in the order the classes first come.
    f.m_classBegin.assign(classes + 1, 0);
    for (size_t s = 0; s < n; ++s)
        ++f.m_classBegin[size_t(f.m_class[s]) + 1];
    // After the counting loop, entry k + 1 holds class k's size. The running sum turns those into
    // start offsets, and the last entry into n.
    std::partial_sum(f.m_classBegin.begin(), f.m_classBegin.end(), f.m_classBegin.begin());
    f.m_order.assign(n, 0);
    {
        std::vector<int> next(f.m_classBegin.begin(), f.m_classBegin.end() - 1);
        for (size_t s = 0; s < n; ++s)
            f.m_order[size_t(next[size_t(f.m_class[s])]++)] = int(s);
    }

    // Ranks on the total within each class, and the class's students by them.
    f.m_rank.assign(n, 0);
    std::vector<int> ranked, totals;
    for (size_t k = 0; k < classes; ++k) {
        const auto begin = f.m_order.begin() + f.m_classBegin[k], end = f.m_order.begin() + f.m_classBegin[k + 1];
        ranked.clear();
        totals.clear();
        for (auto it = begin; it != end; ++it) {
            const int s = *it;
            // Students with no score that counts are never ranked. Students missing a course of
            // their class are ranked only when rankIncomplete is set.
            if (f.coursesCounted(s) > 0 && (d->marks.rankIncomplete || f.complete(s))) {
                ranked.push_back(s);
                totals.push_back(f.m_total[size_t(s)]);
            }
        }
        const std::vector<int> r = competitionRanks(totals);
        for (size_t i = 0; i < ranked.size(); ++i)
            f.m_rank[size_t(ranked[i])] = r[i];
        std::stable_sort(begin, end, [&](int a, int b) {
            const int ra = f.m_rank[size_t(a)], rb = f.m_rank[size_t(b)];
            // Unranked students count as INT_MAX, so they go after the ranked ones. The stable
            // sort keeps them, and tied students, in stored order.
            return (ra ? ra : INT_MAX) < (rb ? rb : INT_MAX);
        });
    }
    f.m_where.assign(n, 0);
    // Must follow the sort, since m_where is the inverse of the final m_order that courseRank
    // relies on.
    for (size_t i = 0; i < n; ++i)
        f.m_where[size_t(f.m_order[i])] = int(i);

    // Each course class by class, with the class's place by average.
    f.m_byClass.assign(nc, {});
    std::vector<int> values;
    for (size_t c = 0; c < nc; ++c) {
        const Lines &l = d->lines[c];
        std::vector<ClassCourse> &rows = f.m_byClass[c];
        for (size_t k = 0; k < classes; ++k) {
            // Only the classes that take the course get a row.
            if (!f.m_takes[k][c])
                continue;
            Tally t;
            t.f.course = f.courses.at(qsizetype(c));
            t.f.full = l.full;
            values.clear();
            for (int i = f.m_classBegin[k]; i < f.m_classBegin[k + 1]; ++i) {
                const qint16 v = f.m_cells[c][size_t(f.m_order[size_t(i)])];
                if (v > Figures::NoScore) {
                    t.add(v, l);
                    values.push_back(v);
                } else {
                    // Here every student of the class without a score that counts is absent, since
                    // the class takes the course.
                    ++t.f.absent;
                }
            }
            t.close();
            t.f.median = medianOf(values);
            rows.push_back({f.classes.at(qsizetype(k)), t.f, 0});
        }
        std::vector<double> averages;
        std::vector<size_t> sat;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Rows whose class has nobody who sat keep place 0 and are not ranked.
            if (rows[i].figures.sat) {
                averages.push_back(rows[i].figures.average);
                sat.push_back(i);
            }
        }
        const std::vector<int> places = placesOf(averages);
        for (size_t i = 0; i < sat.size(); ++i)
            rows[sat[i]].place = places[i];
    }

    // Ranks in the 专业: ladders of each 专业's scores and totals.
    f.m_specialityRanks = specialityRanks;
    if (specialityRanks) {
        const int groups = int(d->specialityIndex.size());
        f.m_specialityLadders.assign(size_t(groups), std::vector<Figures::Ladder>(nc));
        for (size_t c = 0; c < nc; ++c) {
            const std::vector<qint16> &column = f.m_cells[c];
            const auto ladders = laddersOf<Figures::Ladder>(
                groups, f.perCourse[c].lowest, f.perCourse[c].sat ? f.perCourse[c].highest : -1, [&](const auto &add) {
                    for (size_t s = 0; s < n; ++s) {
                        if (column[s] > Figures::NoScore)
                            add(f.m_speciality[s], column[s]);
                    }
                });
            for (int g = 0; g < groups; ++g)
                f.m_specialityLadders[size_t(g)][c] = ladders[size_t(g)];
        }
        // The totals' range covers only the ranked students. When none is ranked, INT_MAX and
        // INT_MIN leave high below low and the ladders empty.
        int low = INT_MAX, high = INT_MIN;
        for (size_t s = 0; s < n; ++s) {
            if (f.m_rank[s]) {
                low = std::min(low, f.m_total[s]);
                high = std::max(high, f.m_total[s]);
            }
        }
        f.m_specialityTotals = laddersOf<Figures::Ladder>(groups, low, high, [&](const auto &add) {
            for (size_t s = 0; s < n; ++s) {
                if (f.m_rank[s])
                    add(f.m_speciality[s], f.m_total[s]);
            }
        });
    }
    return f;
}

Figures compute(const Snapshot &snapshot, const Marks &marks)
{
    Builder b(marks);
    // Students go first so that each record's student index matches the index addStudent returns;
    // 专业 ranks are left off.
    for (const Student &s : snapshot.students)
        b.addStudent(s.id, s.className, s.speciality);
    for (const ScoreRecord &r : snapshot.scores)
        b.addScore(r.student, b.course(r.course), r.score, r.firstMakeUp, r.secondMakeUp);
    return b.finish(false);
}

} // namespace stats
