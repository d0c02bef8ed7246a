#include "exchange/Clean.h"

#include "core/Dates.h"

#include <QRegularExpression>

namespace exchange::clean {

// A score cell that says the student was absent.
bool absentMark(const Cell &cell)
{
    if (cell.typeId() != QMetaType::QString)
        return false;
    const QString t = cell.toString().trimmed();
    return t == QStringLiteral("缺考") || t == QStringLiteral("缺席") || t == QStringLiteral("缺");
}

bool scoreField(const QString &name)
{
    return name == QStringLiteral("成绩") || name == QStringLiteral("第一次补考成绩") || name == QStringLiteral("第二次补考成绩");
}

// The fields that hold number-like codes (学号, 班号, 课程号): texts that a
// spreadsheet turns into numbers when they are typed into a cell.
bool codeField(const QString &name)
{
    return name == QStringLiteral("学号") || name == QStringLiteral("班号") || name == QStringLiteral("课程号");
}

const QString AsText = QStringLiteral("请把这一列设为文本格式, 按表中的写法输入");

QString lostDigits(const QString &shown)
{
    return QStringLiteral("'%1' 超过 15 位数字, 电子表格已经存不准了: 请把这一列设为文本格式, 重新输入后再导入").arg(shown);
}

// A code a spreadsheet saved in its exponent notation (1.10101E+17): the
// digits it stood for are gone.
bool exponentText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+(\\.\\d+)?[eE][+-]?\\d+$"));
    return re.match(text).hasMatch();
}

// A code without the zeros in front: 0012301 and 12301 are the same number
// to a spreadsheet.
QString unpadded(const QString &code)
{
    qsizetype i = 0;
    while (i + 1 < code.size() && code.at(i) == u'0')
        ++i;
    return code.mid(i);
}

// A code as it is meant: without spaces around it, full-width characters
// or zeros in front. Two codes alike in this are one student, class or course.
QString canonicalCode(const QString &code)
{
    bool folded = false;
    return unpadded(foldWidth(code.trimmed(), &folded));
}

std::optional<QDate> parseDate(const QString &raw)
{
    const QString s = raw.trimmed();
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression chinese(QStringLiteral("^(\\d{4})年(\\d{1,2})月(\\d{1,2})日$"));
    // The year first, as the program stores dates and spreadsheets write
    // them, with a midnight time at most.
    static const QRegularExpression yearFirst(
        QStringLiteral("^(\\d{4})\\s*[-/.]\\s*(\\d{1,2})\\s*[-/.]\\s*(\\d{1,2})(?:[ T]+0?0:00(?::00)?)?$"));
    for (const QRegularExpression *re : {&yearFirst, &compact, &chinese}) {
        const auto m = re->match(s);
        if (m.hasMatch()) {
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
        }
    }
    // 2009-01-05, 2009/1/5, 2009.1.5 and the desktop's own short form.
    if (const auto dt = dates::parse(s))
        return dt->date();
    return std::nullopt;
}

// The first control character of a text (a newline or a tab may be part of
// an ordinary text, never of a code); a null QChar when it has none.
QChar controlIn(const QString &text, bool code)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && (code || (u != u'\n' && u != u'\r' && u != u'\t'))) || u == 0x7f)
            return c.isNull() ? QChar(0xfffe) : c; // a NUL byte is reported as one, not as none
    }
    return QChar();
}

// Full-width digits, letters and signs (a Chinese input method's) as the
// ordinary ones, and the full-width space as a space.
QString foldWidth(const QString &text, bool *changed)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xff01 && u <= 0xff5e) {
            c = QChar(u - 0xfee0);
            *changed = true;
        } else if (u == 0x3000) {
            c = u' ';
            *changed = true;
        }
    }
    return out;
}

} // namespace exchange::clean
