// The figures read straight from the tables: one statement, each row
// worked into the figures as it comes, nothing of it kept but one small
// number per student and course.
#include "statistics/Statistics.h"

#include "core/Error.h"
#include "db/Engine.h"
#include "db/StoredTable.h"
#include "db/open/OpenEngine.h"
#include "office/Schema.h"

#include <limits>

namespace stats {

namespace {

// A score's text as a whole number; empty or not a number: no score.
std::optional<int> scoreOf(QByteArrayView text)
{
    qsizetype i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    while (n > i && text[n - 1] == ' ')
        --n;
    if (i == n)
        return std::nullopt;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+')
        negative = text[i++] == '-';
    if (i == n)
        return std::nullopt;
    qint64 v = 0;
    for (; i < n; ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9' || v > std::numeric_limits<int>::max())
            return std::nullopt;
        v = v * 10 + (ch - '0');
    }
    v = negative ? -v : v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

// A score field as a whole number; not entered (NULL, empty) or a text the
// field should not hold (a file filled by another tool) counts as no score.
// A number comes as it is stored, without being made into a text first.
std::optional<int> scoreOf(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        const qlonglong n = v.toLongLong();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(n);
    }
    const QByteArray text = v.toString().toUtf8();
    return scoreOf(QByteArrayView(text));
}

// A score column of the current row, taken as the engine holds it.
std::optional<int> scoreAt(const store::Statement &q, int i)
{
    switch (q.held(i)) {
    case store::Statement::Held::Null:
        return std::nullopt;
    case store::Statement::Held::Integer: {
        const qint64 n = q.columnInt64(i);
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(n);
    }
    case store::Statement::Held::Text:
        return scoreOf(q.columnUtf8(i));
    case store::Statement::Held::Other:
        break;
    }
    return scoreOf(q.column(i));
}

// The students' numbers as the score table's index compares them (ASCII
// letters folded), each to the students that have it: the numbers in one
// block of bytes, found through a table of slots.
class Numbers {
public:
    void reserve(size_t students)
    {
        m_start.reserve(students + 1);
        m_next.reserve(students);
    }
    void add(QByteArrayView number)
    {
        m_start.push_back(quint32(m_bytes.size()));
        m_bytes.append(number.data(), number.size());
        fold(m_bytes.data() + m_start.back(), number.size());
    }
    // Once every student is in.
    void index()
    {
        const size_t n = m_start.size();
        m_start.push_back(quint32(m_bytes.size()));
        size_t count = 16;
        while (count < 2 * n)
            count *= 2;
        m_slots.assign(count, -1);
        m_next.assign(n, -1);
        m_head.assign(n, 0);
        // From the last, so that each chain runs in stored order.
        for (size_t s = n; s-- > 0;) {
            const QByteArrayView key = numberOf(int(s));
            size_t at = hash(key) & (count - 1);
            while (m_slots[at] >= 0 && numberOf(m_slots[at]) != key)
                at = (at + 1) & (count - 1);
            if (m_slots[at] >= 0)
                m_next[s] = m_slots[at];
            m_slots[at] = int(s);
        }
        for (int first : m_slots) {
            if (first >= 0)
                m_head[size_t(first)] = 1;
        }
    }
    // The first student of a number (folded in place); -1: none. Score
    // records mostly come in the students' stored order (a class's course
    // typed in one go): the student of the last record (hint) and the one
    // after it are looked at before the slots.
    int first(QByteArray &number, int hint = -1) const
    {
        fold(number.data(), number.size());
        const QByteArrayView key(number);
        for (int s = hint; s >= 0 && s <= hint + 1 && size_t(s) < m_head.size(); ++s) {
            if (m_head[size_t(s)] && numberOf(s) == key)
                return s;
        }
        size_t at = hash(key) & (m_slots.size() - 1);
        while (m_slots[at] >= 0) {
            if (numberOf(m_slots[at]) == key)
                return m_slots[at];
            at = (at + 1) & (m_slots.size() - 1);
        }
        return -1;
    }
    int next(int student) const { return m_next[size_t(student)]; }

private:
    static void fold(char *p, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] >= 'A' && p[i] <= 'Z')
                p[i] = char(p[i] + ('a' - 'A'));
        }
    }
    static size_t hash(QByteArrayView key)
    {
        quint64 h = 14695981039346656037ull;
        for (char c : key) {
            h ^= quint8(c);
            h *= 1099511628211ull;
        }
        return size_t(h ^ (h >> 29));
    }
    QByteArrayView numberOf(int s) const
    {
        return QByteArrayView(m_bytes.constData() + m_start[size_t(s)], m_start[size_t(s) + 1] - m_start[size_t(s)]);
    }

    QByteArray m_bytes;
    std::vector<quint32> m_start;
    std::vector<int> m_slots, m_next;
    std::vector<char> m_head; // whether a student is the first of its number
};

// A text column's value made once per run of equal values.
class Names {
public:
    const QString &of(QByteArrayView bytes)
    {
        if (!m_set || bytes != QByteArrayView(m_last)) {
            m_last = bytes.toByteArray();
            m_name = QString::fromUtf8(m_last);
            m_set = true;
        }
        return m_name;
    }

private:
    QByteArray m_last;
    QString m_name;
    bool m_set = false;
};

} // namespace

std::optional<Figures> readFigures(const QString &dataPath, const QString &className, const Marks &marks,
                                   const ReadProgress &progress)
{
    using store::sql::quoteId;
    auto engine = store::openEngine(dataPath);
    auto students = engine->openTable(dataPath + store::schema::StudentFile);
    auto scores = engine->openTable(dataPath + store::schema::ScoreFile);

    auto f = [](const char16_t *name) { return quoteId(QString::fromUtf16(name)); };
    const QString number = f(u"学号"), inClass = QStringLiteral(" WHERE %1 = ?1").arg(f(u"班级"));
    // One statement over both tables, so that each engine reads both from
    // one snapshot (one read lock over both files, or one server snapshot):
    // the students first, then the score records, each read straight
    // through (the whole school) or through the number index (a class).
    QString sql = QStringLiteral("SELECT 0, rowid, %1, %2, %3, NULL, NULL, NULL FROM %4")
                      .arg(number, f(u"班级"), f(u"专业"), students->qualifiedTable());
    if (!className.isEmpty())
        sql += inClass;
    sql += QStringLiteral(" UNION ALL SELECT 1, 0, %1, %2, NULL, %3, %4, %5 FROM %6")
               .arg(number, f(u"科目"), f(u"成绩"), f(u"第一次补考成绩"), f(u"第二次补考成绩"), scores->qualifiedTable());
    if (!className.isEmpty())
        sql += QStringLiteral(" WHERE %1 IN (SELECT %2 FROM %3%4)")
                   .arg(engine->noCase(number), engine->noCase(number), students->qualifiedTable(), inClass);
    // The files give the two runs in the order written; the server may mix
    // them, and is told.
    if (engine->typedColumns())
        sql += QStringLiteral(" ORDER BY 1, 2");
    const qint64 expected = className.isEmpty() ? std::max<qint64>(students->rowCount(), 0) +
                                                      std::max<qint64>(scores->rowCount(), 0)
                                                : 0;
    store::Statement q = engine->prepare(sql, store::schema::ScoreFile);
    if (!className.isEmpty())
        q.bind(1, className);

    Builder b(marks);
    Numbers numbers;
    if (className.isEmpty())
        numbers.reserve(size_t(std::max<qint64>(students->rowCount(), 0)));
    Names classes, specialities;
    QByteArray key; // one buffer for every lookup
    bool indexed = false;
    int lastCourse = -1;
    QByteArray lastCourseBytes;
    qint64 rows = 0;
    int hint = -1;
    while (q.step()) {
        if (progress && (++rows & 0xFFFF) == 0 && !progress(rows, expected))
            return std::nullopt;
        if (q.columnInt64(0) == 0) {
            if (indexed)
                throw store::Error(QStringLiteral("成绩统计读到的记录次序不对,请重新统计"));
            b.addStudent(q.columnInt64(1), classes.of(q.columnUtf8(3)), specialities.of(q.columnUtf8(4)));
            numbers.add(q.columnUtf8(2));
            continue;
        }
        if (!indexed) {
            numbers.index();
            indexed = true;
        }
        // Records come in runs of one course.
        const QByteArrayView course = q.columnUtf8(3);
        if (lastCourse < 0 || course != QByteArrayView(lastCourseBytes)) {
            lastCourseBytes = course.toByteArray();
            lastCourse = b.course(QString::fromUtf8(lastCourseBytes));
        }
        const QByteArrayView no = q.columnUtf8(2);
        key.truncate(0);
        key.append(no.data(), no.size());
        int st = numbers.first(key, hint);
        if (st < 0)
            continue;
        hint = st;
        const std::optional<int> score = scoreAt(q, 5), first = scoreAt(q, 6), second = scoreAt(q, 7);
        for (; st >= 0; st = numbers.next(st))
            b.addScore(st, lastCourse, score, first, second);
    }
    if (progress && !progress(rows, expected))
        return std::nullopt;
    // The numbers' index is done with: its memory goes before the ranks
    // take theirs.
    numbers = Numbers();
    q = store::Statement();
    return b.finish(className.isEmpty());
}

} // namespace stats
