/*
 * Turns a double into the text a spreadsheet shows for it. numberText gives the General form.
 * formatNumber reads one section of a number-format code character by character, sorting literals
 * into a prefix (before any digit placeholder) and a suffix (after one), counting the
 * placeholders, then builds the digits from those counts. An empty result from formatNumber means
 * the code is General, unusable or beyond what it handles, and the caller falls back to
 * numberText.
 */
#include "exchange/NumberFormat.h"

#include <QStringList>

#include <cmath>

namespace exchange {

// Whole numbers under 1e15 convert exactly through qint64 and print without a point (12301.0 gives
// "12301"); anything else prints with 15 significant digits (1.5 gives "1.5").
QString numberText(double d)
{
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

bool beyondPrecision(double value) { return !std::isfinite(value) || std::fabs(value) >= 1e15; }

namespace {

// The section of a format that applies to the value: "positive;negative;zero;text".
QString sectionFor(const QString &code, double value, bool *absolute)
{
    // Splits on unquoted ';'. A backslash and the character after it stay together, so an escaped
    // ';' stays inside its section; quote characters are kept in the section text.
    QStringList sections;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"')
            quoted = !quoted;
        if (!quoted && c == u'\\' && i + 1 < code.size()) {
            current += c;
            current += code.at(++i);
            continue;
        }
        if (!quoted && c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    *absolute = false;
    // A negative value with a second section takes that section and drops its own sign. Under
    // "0.00;(0.00)", -3 shows as "(3.00)". A negative value with one section keeps its minus sign.
    if (value < 0 && sections.size() > 1) {
        *absolute = true;
        return sections.at(1);
    }
    if (value == 0 && sections.size() > 2)
        return sections.at(2);
    return sections.at(0);
}

} // namespace

QString formatNumber(double value, const QString &code)
{
    if (!std::isfinite(value) || code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return QString();
    bool absolute = false;
    const QString section = sectionFor(code, value, &absolute);
    if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return QString();
    QString prefix, suffix;
    int intZeros = 0, fracZeros = 0, fracHashes = 0;
    bool inFraction = false, digitsSeen = false, thousands = false, text = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        QString literal;
        // A quoted run is a literal; an unterminated quote runs to the end of the section.
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            literal = section.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? section.size() : end;
        } else if (c == u'\\' && i + 1 < section.size()) {
            literal = section.at(++i);
        } else if (c == u'_' || c == u'*') {
            ++i; // a space the width of the next character, or its fill: nothing in the text
            continue;
        } else if (c == u'[') {
            const qsizetype end = section.indexOf(u']', i);
            i = end < 0 ? section.size() : end; // a colour or a condition
            continue;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            // A placeholder after suffix text, as in "0\"x\"0", is refused.
            if (!suffix.isEmpty())
                return QString(); // digits on both sides of a text: beyond these formats
            digitsSeen = true;
            if (inFraction)
                (c == u'0' ? fracZeros : fracHashes) += 1;
            else if (c == u'0')
                ++intZeros;
            continue;
        } else if (c == u'.' && digitsSeen && !inFraction) {
            inFraction = true;
            continue;
        } else if (c == u',' && digitsSeen && !inFraction) {
            thousands = true;
            continue;
        } else if (c == u'@') {
            text = true;
            continue;
        } else if (QStringLiteral("-+() :$").contains(c)) {
            literal = c;
        } else {
            return QString(); // dates, times, exponents, fractions, percentages
        }
        (digitsSeen ? suffix : prefix) += literal;
    }
    // '@' shows the General text between the literals, whatever placeholders the section has.
    if (text)
        return prefix + numberText(value) + suffix;
    // Literals only, e.g. "\"-\"", show the same text for any value.
    if (!digitsSeen)
        return prefix + suffix;
    const int decimals = fracZeros + fracHashes;
    const double shown = absolute ? std::fabs(value) : value;
    if (std::fabs(shown) >= 1e15)
        return QString();
    // Rounds to every decimal placeholder. "#,##0.0#" with 1234.5 gives "1234.50"; the chop below
    // keeps only the '0' places, giving fraction "5", whole "1,234", result "1,234.5".
    QString digits = QString::number(std::fabs(shown), 'f', decimals);
    QString whole = digits.section(u'.', 0, 0), fraction = digits.section(u'.', 1);
    while (fraction.size() > fracZeros && fraction.endsWith(u'0'))
        fraction.chop(1);
    // Under "#.##", 0.5 shows as ".5".
    if (whole == QLatin1String("0") && intZeros == 0)
        whole.clear();
    while (whole.size() < intZeros)
        whole.prepend(u'0');
    if (thousands) {
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, u',');
    }
    QString number = whole;
    if (!fraction.isEmpty() || (decimals > 0 && fracZeros > 0))
        number += u'.' + fraction;
    // Happens when every placeholder is '#' and the value rounds to nothing: "#" with 0.4 shows
    // "0".
    if (number.isEmpty())
        number = QStringLiteral("0");
    // The sign comes from the rounded digits, so -0.004 under "0.00" shows "0.00", not "-0.00".
    const bool negative = shown < 0 && digits.toDouble() != 0;
    return prefix + (negative ? QStringLiteral("-") : QString()) + number + suffix;
}

} // namespace exchange
