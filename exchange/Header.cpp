// The header of a file for a table: found among its first rows, by the
// fields' own names or the names offices give them.
#include "exchange/Header.h"

#include "exchange/Tables.h"

#include <QRegularExpression>

namespace exchange {

// A header names a field by the field's own name; blanks and colons (half
// or full width) around or inside it do not count.
QString headerName(const Cell &cell)
{
    QString s = cell.toString();
    s.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}:：]")));
    return s;
}

namespace {

// The names offices give the fields in their own sheets, each with the
// field it stands for (in the tables that have that field and not the
// name itself).
const std::vector<std::pair<QString, QStringList>> &aliases()
{
    static const std::vector<std::pair<QString, QStringList>> list = {
        {QStringLiteral("学号"), {QStringLiteral("学生学号")}},
        {QStringLiteral("姓名"), {QStringLiteral("学生姓名"), QStringLiteral("名字")}},
        {QStringLiteral("出生日期"), {QStringLiteral("出生年月"), QStringLiteral("出生年月日"), QStringLiteral("生日"), QStringLiteral("出生时间")}},
        {QStringLiteral("入学日期"), {QStringLiteral("入学时间"), QStringLiteral("入学年月")}},
        {QStringLiteral("班级"), {QStringLiteral("班级名称"), QStringLiteral("班名"), QStringLiteral("所在班级")}},
        {QStringLiteral("系别"), {QStringLiteral("院系"), QStringLiteral("系"), QStringLiteral("系部"), QStringLiteral("所在系")}},
        {QStringLiteral("专业"), {QStringLiteral("专业名称")}},
        {QStringLiteral("科目"), {QStringLiteral("课程"), QStringLiteral("课程名称"), QStringLiteral("课程名"), QStringLiteral("科目名称")}},
        {QStringLiteral("成绩"), {QStringLiteral("分数"), QStringLiteral("考试成绩"), QStringLiteral("得分")}},
        {QStringLiteral("班号"), {QStringLiteral("班级编号"), QStringLiteral("班级号"), QStringLiteral("班级代码")}},
        {QStringLiteral("课程号"), {QStringLiteral("课程编号"), QStringLiteral("课程代码")}},
        {QStringLiteral("课程名称"), {QStringLiteral("课程名"), QStringLiteral("课程")}},
        {QStringLiteral("开课学期"), {QStringLiteral("学期")}},
    };
    return list;
}

} // namespace

// The field of the table a header names (by the field's own name or a
// common one); empty when it names none.
QString fieldNamed(const QString &name, const TableDef &def)
{
    if (def.fields.contains(name))
        return name;
    for (const auto &[field, names] : aliases()) {
        if (names.contains(name) && def.fields.contains(field))
            return field;
    }
    return QString();
}

QString rowText(const Row &row)
{
    QStringList cells;
    for (size_t i = 0; i < row.cells.size(); ++i) {
        const QString t = row.text(i).simplified();
        if (!t.isEmpty())
            cells << t;
    }
    const QString text = cells.join(QStringLiteral(" | "));
    return u'\'' + (text.size() > 60 ? text.left(60) + QStringLiteral("...") : text) + u'\'';
}

// Columns of a teacher's score sheet that are worked out from the scores
// or written beside them: never a course.
bool derivedColumn(const QString &name)
{
    static const QStringList names = {QStringLiteral("总分"), QStringLiteral("总成绩"), QStringLiteral("平均分"),
                                      QStringLiteral("平均成绩"), QStringLiteral("平均"), QStringLiteral("名次"),
                                      QStringLiteral("排名"), QStringLiteral("班级排名"), QStringLiteral("年级排名"),
                                      QStringLiteral("班名次"), QStringLiteral("级名次"), QStringLiteral("备注"),
                                      QStringLiteral("合计")};
    return names.contains(name);
}

bool HeaderFound::next(RowReader &reader, Row &row)
{
    if (ahead.empty())
        return reader.next(row);
    row = std::move(ahead.front());
    ahead.pop_front();
    return true;
}

HeaderFound findHeader(RowReader &reader, const TableDef &def)
{
    // A title, a date, a class above the table: a few rows at most.
    constexpr int Looked = 10;
    HeaderFound found;
    std::vector<Row> read;
    int filled = 0;
    Row row;
    while (filled < Looked && reader.next(row)) {
        if (row.blank())
            continue;
        ++filled;
        read.push_back(std::move(row));
        row = Row();
    }
    auto namesFields = [&](const Row &r) {
        int fields = 0;
        bool key = false;
        for (const Cell &c : r.cells) {
            const QString field = fieldNamed(headerName(c), def);
            if (!field.isEmpty()) {
                ++fields;
                key = key || field == def.key.first();
            }
        }
        return key || fields >= 2;
    };
    size_t at = read.size();
    for (size_t i = 0; i < read.size() && at == read.size(); ++i) {
        if (namesFields(read[i]))
            at = i;
    }
    if (at == read.size() && !read.empty())
        at = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        if (i < at)
            found.above.push_back(std::move(read[i]));
        else if (i == at)
            found.header = std::move(read[i]);
        else if (i > at)
            found.ahead.push_back(std::move(read[i]));
    }
    return found;
}

} // namespace exchange
