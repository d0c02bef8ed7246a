/*
 * Builds the report cards, one page per student. A detail band prints the student's fields,
 * followed by three sub-detail bands: the score captions once, a row per score record, and a
 * totals row. The students are the master dataset. The scores and totals are Rows sets holding one
 * group per card, and they read the group at the students' current position through a pointer to
 * it. As the layouter steps through the students, each card therefore shows only its own rows.
 * setCards fills all three sets from a snapshot, its figures and the marks; setHeading stores the
 * school and term in Data.
 */
#include "reports/ScoreCards.h"

#include "reports/LayoutFonts.h"

namespace report {

using layout::BandHeight;

namespace {

// Records in groups, one group per student: a sub-detail follows the
// master's current card by its position, not by a key lookup over every
// record, so that the cards of the whole school cost no more per card than
// those of one class.
class Rows : public ReportData {
public:
    // Maps each field name to its column; if a name appears twice, the later column wins.
    Rows(const QStringList &fields, const int *card) : m_card(card)
    {
        for (int i = 0; i < fields.size(); ++i)
            m_index.insert(fields.at(i), i);
    }
    // Leaves `groups` empty groups and rewinds. A master uses only group 0.
    void reset(size_t groups)
    {
        m_groups.assign(groups, {});
        m_pos = 0;
    }
    // `group` must be below groups(); the index is not checked.
    void add(size_t group, QVariantList values) { m_groups[group].push_back(std::move(values)); }
    size_t groups() const { return m_groups.size(); }

    bool active() const override { return true; }
    void first() override { m_pos = 0; }
    void next() override
    {
        if (!eof())
            ++m_pos;
    }
    bool eof() const override { return m_pos >= recordCount(); }
    // Negative counts move nothing and the position stops at the end: at 3 of 5 records, skip(10)
    // leaves 5, which is eof.
    void skip(int records) override { m_pos = std::min(m_pos + std::max(records, 0), recordCount()); }
    // Counts only the group currently followed; a group out of range has 0 records.
    int recordCount() const override
    {
        const std::vector<QVariantList> *g = group();
        return g ? int(g->size()) : 0;
    }
    int fieldIndex(const QString &field) const override { return m_index.value(field, -1); }
    // Gives a null QVariant at eof or for a field outside the row.
    QVariant valueAt(int field) const override
    {
        if (eof())
            return {};
        const QVariantList &row = (*group())[size_t(m_pos)];
        return field >= 0 && field < row.size() ? row.at(field) : QVariant();
    }

    // The master moves the shared card position.
    int *position() { return &m_pos; }

private:
    // The master's records, or a sub-detail's records of the master's card.
    const std::vector<QVariantList> *group() const
    {
        // A master always reads group 0. A sub-detail reads the group numbered by the master's
        // position: with the students at record 2, the scores show group 2, the records setCards
        // filled for card 2. A position past the groups yields no records, and the layouter then
        // prints the band once, blank.
        const size_t g = m_card ? size_t(*m_card) : 0;
        return g < m_groups.size() ? &m_groups[g] : nullptr;
    }

    // Only read here; the position belongs to the master set it points into.
    const int *m_card;  // the master's position; null: this is the master
    QHash<QString, int> m_index;
    std::vector<std::vector<QVariantList>> m_groups;
    int m_pos = 0;
};

// Each name serves both as a field name and as the caption printed for it; the captions record is
// built from ScoreFields itself.
const QStringList StudentFields{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                                QStringLiteral("班级"), QStringLiteral("专业"), QStringLiteral("系别")};
const QStringList ScoreFields{QStringLiteral("科目"), QStringLiteral("成绩"), QStringLiteral("第一次补考成绩"),
                              QStringLiteral("第二次补考成绩"), QStringLiteral("计分成绩"), QStringLiteral("班级名次")};
const QStringList TotalFields{QStringLiteral("总分"), QStringLiteral("平均分"), QStringLiteral("总分名次")};

// The columns of a card's score table: where each text starts, and the
// rules between them (mm from the band's left edge).
constexpr double ScoreX[] = {3.2, 48.2, 68.2, 103.2, 138.2, 163.2};
// Each rule sits between two columns: the rule at 45 lies between the texts at 3.2 and 48.2.
constexpr double ScoreRules[] = {45.0, 65.0, 100.0, 135.0, 160.0};

// A missing value becomes a null QVariant rather than 0.
QVariant number(const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); }

} // namespace

// For example, 72.5 becomes "72.50".
QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

// A positive rank prints as a number. Otherwise, when at least one course counted and a missing
// course is known, that course is named. With no counted course at all, the text is empty.
QString totalRankText(const stats::Figures &f, int student)
{
    if (f.rank(student) > 0)
        return QString::number(f.rank(student));
    const int missing = f.missingCourse(student);
    if (f.coursesCounted(student) > 0 && missing >= 0)
        return QStringLiteral("缺科不排名: %1").arg(f.courses.at(missing));
    return QString();
}

// students must be declared before scores and totals: members initialise in declaration order, and
// those two take its position pointer. captions has a null card pointer, so it always reads its
// one group and prints once per card.
struct ScoreCards::Data {
    Rows students{StudentFields, nullptr};
    Rows captions{ScoreFields, nullptr};
    Rows scores{ScoreFields, students.position()};
    Rows totals{TotalFields, students.position()};
    QString school, term;
};

ScoreCards::ScoreCards() : d(std::make_unique<Data>())
{
    // The captions set's only record holds the field names themselves as values.
    d->students.reset(1);
    d->captions.reset(1);
    d->captions.add(0, QVariantList(ScoreFields.begin(), ScoreFields.end()));

    Report1.setTitle(QStringLiteral("学生成绩单"));
    Report1.setMaster(&d->students);
    Report1.setMargins(QMarginsF(10.0, 10.0, 10.0, 10.0));
    Report1.setDefaultFont(layout::arial());
    // The layouter closes the page before each student's detail band once the page has a body,
    // which gives one card per page.
    Report1.setNewPagePerRecord(true);

    Band &head = Report1.addBand(BandKind::PageHeader, BandHeight);
    head.addText(80.0, 3.2, QStringLiteral("学生成绩单"), layout::hei(14, true));
    head.addDate(157.7, 3.2);

    // The student: two rows of captions and values.
    Band &student = Report1.addBand(BandKind::Detail, 2 * BandHeight).setFrame(FrameAll);
    const struct {
        double x, y;
        const char16_t *field;
    } cells[] = {{3.2, 3.2, u"学号"}, {52.0, 3.2, u"姓名"}, {105.0, 3.2, u"性别"}, {135.0, 3.2, u"班级"},
                 {3.2, 13.8, u"专业"}, {52.0, 13.8, u"系别"}};
    for (const auto &c : cells) {
        const QString field = QString::fromUtf16(c.field);
        student.addText(c.x, c.y, field, layout::song(11, true));
        // The value sits 13 mm right of its caption and reads the master field of the same name.
        student.addDataText(c.x + 13.0, c.y, field).setFont(layout::song(11));
    }

    // The captions of the score table, once per card, then a row per record.
    Band &captions = Report1.addSubDetail(&d->captions, BandHeight).setFrame(FrameAll);
    Band &scores = Report1.addSubDetail(&d->scores, BandHeight).setFrame(FrameAll);
    for (int i = 0; i < ScoreFields.size(); ++i) {
        captions.addText(ScoreX[i], 3.2, ScoreFields.at(i), layout::song(11, true));
        scores.addDataText(ScoreX[i], 3.2, ScoreFields.at(i)).setFont(layout::song(11));
    }
    // Both bands carry rules at the same x positions, so the rules join into continuous columns.
    for (double x : ScoreRules) {
        captions.addVerticalLine(x);
        scores.addVerticalLine(x);
    }

    Band &totals = Report1.addSubDetail(&d->totals, BandHeight).setFrame(FrameAll);
    const struct {
        double x;
        const char16_t *caption;
    } totalCells[] = {{3.2, u"总分"}, {58.2, u"平均分"}, {108.2, u"总分名次"}};
    // Three, one for each of the three TotalFields.
    for (int i = 0; i < 3; ++i) {
        const QString caption = QString::fromUtf16(totalCells[i].caption);
        totals.addText(totalCells[i].x, 3.2, caption, layout::song(11, true));
        totals.addDataText(totalCells[i].x + 22.0, 3.2, TotalFields.at(i)).setFont(layout::song(11));
    }

    Report1.addBand(BandKind::PageFooter, BandHeight)
            .addExpression(85.7, 4.2, QStringLiteral("'第 '+PAGENUMBER+' 页'"));
}

ScoreCards::~ScoreCards() = default;

// All cards sit in the master's group 0.
int ScoreCards::cardCount() const { return d->students.recordCount(); }

void ScoreCards::setHeading(const QString &school, const QString &term)
{
    d->school = school;
    d->term = term;
}

void ScoreCards::setCards(const stats::Snapshot &snapshot, const stats::Figures &figures, const stats::Marks &marks,
                          int only)
{
    // A negative `only` chooses every student; an index outside the students chooses none, leaving
    // no cards.
    std::vector<int> chosen;
    for (int i = 0; i < int(snapshot.students.size()); ++i) {
        if (only < 0 || i == only)
            chosen.push_back(i);
    }
    d->students.reset(1);
    d->scores.reset(chosen.size());
    d->totals.reset(chosen.size());
    // Maps a snapshot index to its card, or -1 for a student not chosen, so that score records can
    // be routed below.
    std::vector<int> cardOf(snapshot.students.size(), -1);
    for (size_t card = 0; card < chosen.size(); ++card) {
        const int i = chosen[card];
        cardOf[size_t(i)] = int(card);
        const stats::Student &s = snapshot.students[size_t(i)];
        d->students.add(0, {s.number, s.name, s.sex, s.className, s.speciality, s.department});
        const QString rank = totalRankText(figures, i);
        // With no course counted, the total and average stay empty, but the rank text is still
        // set.
        const bool counted = figures.coursesCounted(i) > 0;
        d->totals.add(card, {counted ? QVariant(figures.total(i)) : QVariant(),
                             counted ? QVariant(twoDecimals(figures.average(i))) : QVariant(),
                             rank});
    }
    std::vector<std::vector<bool>> seen(chosen.size(), std::vector<bool>(size_t(figures.courses.size()), false));
    for (const stats::ScoreRecord &r : snapshot.scores) {
        // r.student must be an index into snapshot.students.
        const int card = cardOf[size_t(r.student)];
        if (card < 0)
            continue;
        // A course missing from the figures gives -1: its row then has no rank and is not marked
        // as seen.
        const int c = figures.courseIndex(r.course);
        const stats::Lines lines = stats::linesOf(marks, r.course);
        // When no counted score comes out of the score and its make-ups measured against the pass
        // line, the row shows 缺考 instead.
        const std::optional<int> counted = stats::countedScore(r.score, r.firstMakeUp, r.secondMakeUp, lines.pass);
        const int rank = c >= 0 ? figures.courseRank(r.student, c) : 0;
        const QVariant shown = counted ? QVariant(*counted) : QVariant(QStringLiteral("缺考"));
        d->scores.add(size_t(card), {r.course, number(r.score), number(r.firstMakeUp), number(r.secondMakeUp), shown,
                                     rank > 0 ? QVariant(rank) : QVariant()});
        // Records the course so the absence pass below skips it.
        if (c >= 0)
            seen[size_t(card)][size_t(c)] = true;
    }
    // A course of the class the student has no record of: absent from it.
    for (size_t card = 0; card < chosen.size(); ++card) {
        for (int c = 0; c < figures.courses.size(); ++c) {
            // These rows are added after the records, so absent courses come last on a card, and
            // only where figures.absent says so.
            if (!seen[card][size_t(c)] && figures.absent(chosen[card], c))
                d->scores.add(card, {figures.courses.at(c), QVariant(), QVariant(), QVariant(), QStringLiteral("缺考"),
                                     QVariant()});
        }
    }
}

} // namespace report
