/*
 * Item models behind the statistics window's three tables. Each is filled by one setter that
 * resets the model, and is read back through data and headerData. CourseStatModel and
 * ClassCompareModel copy their rows and show a dash for figures of a course nobody sat. RankModel
 * instead shares the whole figures through a shared pointer and reads student numbers and names
 * lazily, through a cached window of rows. All three answer DisplayRole and EditRole with the same
 * value.
 */
#include "records/stat/StatModels.h"

#include "reports/ScoreCards.h"
#include "statistics/Snapshot.h"

#include <algorithm>

namespace {

// data's case numbers follow these lists: CourseHeaders, then one column per band, then
// CourseTail. Reordering a list means changing the matching cases.
const QStringList CourseHeaders{QStringLiteral("课程"),     QStringLiteral("人数"),     QStringLiteral("缺考"),
                                QStringLiteral("平均分"),   QStringLiteral("最高分"),   QStringLiteral("最低分"),
                                QStringLiteral("及格人数"), QStringLiteral("及格率"),   QStringLiteral("优秀人数"),
                                QStringLiteral("优秀率")};
const QStringList CourseTail{QStringLiteral("满分"), QStringLiteral("标准差"), QStringLiteral("中位数")};
const QStringList CompareHeaders{QStringLiteral("班级"),   QStringLiteral("人数"),   QStringLiteral("缺考"),
                                 QStringLiteral("平均分"), QStringLiteral("及格率"), QStringLiteral("优秀率"),
                                 QStringLiteral("标准差"), QStringLiteral("中位数"), QStringLiteral("名次")};

// A median is a whole score or halfway between two.
QString medianText(double m) { return m == double(qint64(m)) ? QString::number(qint64(m)) : QString::number(m, 'f', 1); }

// Answering EditRole like DisplayRole gives an export or a copy of the grid the text that is
// shown.
bool shownRole(int role) { return role == Qt::DisplayRole || role == Qt::EditRole; }

} // namespace

// rate is a fraction: 0.8567 becomes "85.67%".
QString rateText(double rate) { return QString::number(rate * 100.0, 'f', 2) + u'%'; }

void CourseStatModel::setFigures(const stats::Figures &figures, const QString &course)
{
    beginResetModel();
    m_rows.clear();
    // -1 means no row seen yet. The first row sets the full mark, a later row with the same mark
    // keeps it, and a different one sets 0, which then stays. Example: full marks 100, 100, 150
    // end at 0.
    m_full = -1;
    for (const stats::CourseFigures &c : figures.perCourse) {
        if (course.isEmpty() || c.course == course) {
            m_rows.push_back(c);
            m_full = m_full < 0 || m_full == c.full ? c.full : 0;
        }
    }
    // With no rows, the band headers fall back to a full mark of 100.
    if (m_full < 0)
        m_full = 100;
    endResetModel();
    // headerData reads m_full, so the header labels are reported as changed as well.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void CourseStatModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // shrink_to_fit frees the vector's storage, not just its elements.
    m_rows.shrink_to_fit();
    endResetModel();
}

int CourseStatModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int CourseStatModel::columnCount(const QModelIndex &parent) const
{
    // Ten fixed columns, one per band, then the three tail columns.
    return parent.isValid() ? 0 : int(CourseHeaders.size() + stats::BandCount + CourseTail.size());
}

const stats::CourseFigures *CourseStatModel::course(int row) const
{
    // Null for any row out of range; data and the window's comparison both treat null as no
    // course.
    return row >= 0 && row < int(m_rows.size()) ? &m_rows[size_t(row)] : nullptr;
}

QVariant CourseStatModel::data(const QModelIndex &index, int role) const
{
    const stats::CourseFigures *c = course(index.row());
    if (!c)
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (!shownRole(role))
        return {};
    // Nobody sat it: no average, no highest or lowest, no rates.
    const QVariant none = c->sat ? QVariant() : QVariant(QStringLiteral("—"));
    switch (index.column()) {
    case 0: return c->course;
    case 1: return c->sat;
    case 2: return c->absent;
    case 3: return c->sat ? QVariant(report::twoDecimals(c->average)) : none;
    case 4: return c->sat ? QVariant(c->highest) : none;
    case 5: return c->sat ? QVariant(c->lowest) : none;
    case 6: return c->passed;
    case 7: return c->sat ? QVariant(rateText(c->passRate())) : none;
    case 8: return c->excellent;
    case 9: return c->sat ? QVariant(rateText(c->excellentRate())) : none;
    }
    // Past the ten fixed columns, the column less ten picks a band. Columns past the bands pick
    // 满分, 标准差 and 中位数 in turn.
    const int band = index.column() - int(CourseHeaders.size());
    if (band < stats::BandCount)
        return c->bands[size_t(band)];
    switch (band - stats::BandCount) {
    case 0: return c->full;
    case 1: return c->sat ? QVariant(report::twoDecimals(c->deviation)) : none;
    case 2: return c->sat ? QVariant(medianText(c->median)) : none;
    }
    return {};
}

QVariant CourseStatModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section < CourseHeaders.size())
        return CourseHeaders.at(section);
    const int band = section - int(CourseHeaders.size());
    if (band < stats::BandCount)
        return m_full > 0 ? stats::bandName(band, m_full) : stats::bandShare(band);
    // QStringList::value gives an empty string for any section past the end.
    return CourseTail.value(band - stats::BandCount);
}

void ClassCompareModel::setRows(const std::vector<stats::ClassCourse> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int ClassCompareModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ClassCompareModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(CompareHeaders.size());
}

QVariant ClassCompareModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (!shownRole(role))
        return {};
    const stats::ClassCourse &r = m_rows[size_t(index.row())];
    const stats::CourseFigures &c = r.figures;
    // Unlike the course table, this dash does not depend on sat. The place column also uses it
    // whenever place is 0.
    const QVariant none = QStringLiteral("—");
    switch (index.column()) {
    case 0: return r.className;
    case 1: return c.sat;
    case 2: return c.absent;
    case 3: return c.sat ? QVariant(report::twoDecimals(c.average)) : none;
    case 4: return c.sat ? QVariant(rateText(c.passRate())) : none;
    case 5: return c.sat ? QVariant(rateText(c.excellentRate())) : none;
    case 6: return c.sat ? QVariant(report::twoDecimals(c.deviation)) : none;
    case 7: return c.sat ? QVariant(medianText(c.median)) : none;
    case 8: return r.place ? QVariant(r.place) : none;
    }
    return {};
}

QVariant ClassCompareModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return CompareHeaders.value(section);
}

void RankModel::setFigures(std::shared_ptr<const stats::Figures> figures, const QString &course,
                           const QString &dataPath)
{
    beginResetModel();
    m_figures = std::move(figures);
    m_dataPath = dataPath;
    // A start of -1 makes the next textOf read the names for the new figures.
    m_windowStart = -1;
    m_window.clear();
    const stats::Figures &f = *m_figures;
    const bool speciality = f.hasSpecialityRanks();
    // Each shown course takes two columns (score and class rank), or three when the figures hold
    // speciality ranks. data divides by this to find the course and the column within it.
    m_perCourse = speciality ? 3 : 2;
    m_headers = QStringList{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级")};
    m_shownCourses.clear();
    // m_shownCourses maps a shown course's position to its index in f.courses. An empty course
    // shows them all.
    for (int c = 0; c < f.courses.size(); ++c) {
        if (course.isEmpty() || f.courses.at(c) == course) {
            m_shownCourses.push_back(c);
            m_headers << f.courses.at(c) << QStringLiteral("%1班级名次").arg(f.courses.at(c));
            if (speciality)
                m_headers << QStringLiteral("%1专业名次").arg(f.courses.at(c));
        }
    }
    m_headers << QStringLiteral("总分") << QStringLiteral("平均分") << QStringLiteral("总分班级名次");
    if (speciality)
        m_headers << QStringLiteral("总分专业名次");
    endResetModel();
}

void RankModel::clear()
{
    beginResetModel();
    m_figures.reset();
    m_headers.clear();
    m_shownCourses.clear();
    m_window.clear();
    m_window.shrink_to_fit();
    m_windowStart = -1;
    endResetModel();
}

int RankModel::rowCount(const QModelIndex &parent) const
{
    // Rows follow the figures' order(), and each row maps through it to a student index.
    return parent.isValid() || !m_figures ? 0 : int(m_figures->order().size());
}

int RankModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_headers.size()); }

const stats::StudentText &RankModel::textOf(int row) const
{
    // A screen of rows and some either side, read in one statement.
    constexpr int Window = 256;
    // A row outside the cached range triggers one read of up to 256 rows, starting a quarter
    // window before it, so scrolling either way stays in the cache. Example: row 1000 loads rows
    // 936 to 1191.
    if (m_windowStart < 0 || row < m_windowStart || row >= m_windowStart + int(m_window.size())) {
        const std::vector<int> &order = m_figures->order();
        m_windowStart = std::max(0, row - Window / 4);
        const int end = std::min(int(order.size()), m_windowStart + Window);
        std::vector<qint64> ids;
        for (int i = m_windowStart; i < end; ++i)
            ids.push_back(m_figures->id(order[size_t(i)]));
        // The old texts are cleared before studentTexts runs, so two windows are never held at
        // once.
        m_window.clear();
        m_window = stats::studentTexts(m_dataPath, ids);
    }
    return m_window[size_t(row - m_windowStart)];
}

QVariant RankModel::data(const QModelIndex &index, int role) const
{
    if (!shownRole(role) || !m_figures || index.row() < 0 || index.row() >= rowCount())
        return {};
    const stats::Figures &f = *m_figures;
    // s is the student's index in the figures; order only decides where it appears.
    const int s = f.order()[size_t(index.row())];
    int col = index.column();
    switch (col) {
    case 0: return textOf(index.row()).number;
    case 1: return textOf(index.row()).name;
    case 2: return f.className(s);
    }
    col -= 3;
    // A rank of 0 shows as an empty cell.
    auto rankText = [](int rank) { return rank ? QString::number(rank) : QString(); };
    if (col < m_perCourse * int(m_shownCourses.size())) {
        const int c = m_shownCourses[size_t(col / m_perCourse)];
        switch (col % m_perCourse) {
        case 0: {
            const std::optional<int> v = f.counted(s, c);
            // The score that counts, if there is one. Otherwise the cell reads 缺考 when the student
            // is absent from that course, or stays empty.
            return v ? QString::number(*v) : f.absent(s, c) ? QStringLiteral("缺考") : QString();
        }
        case 1: return rankText(f.courseRank(s, c));
        default: return rankText(f.specialityCourseRank(s, c));
        }
    }
    // After the course columns come total and average, shown only when at least one course
    // counted, then the total's class rank. Case 3, the speciality rank, has a header only when
    // the figures hold speciality ranks.
    switch (col - m_perCourse * int(m_shownCourses.size())) {
    case 0: return f.coursesCounted(s) ? QString::number(f.total(s)) : QString();
    case 1: return f.coursesCounted(s) ? report::twoDecimals(f.average(s)) : QString();
    case 2: return report::totalRankText(f, s);
    case 3: return rankText(f.specialityRank(s));
    }
    return {};
}

QVariant RankModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return m_headers.value(section);
}

// id and className are written only when the row exists.
bool RankModel::student(int row, qint64 *id, QString *className) const
{
    if (!m_figures || row < 0 || row >= rowCount())
        return false;
    const int s = m_figures->order()[size_t(row)];
    *id = m_figures->id(s);
    *className = m_figures->className(s);
    return true;
}
