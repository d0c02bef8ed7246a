// The texts of a sheet on their way into fields: codes (学号, 班号, 课程号)
// and what a spreadsheet or an input method does to them (numbers, leading
// zeros, exponent notation, full-width characters, spaces, control
// characters), absent scores and dates as offices type them.
#pragma once

#include "exchange/Read.h"

#include <QDate>
#include <QString>

#include <optional>

namespace exchange::clean {

// The fields that hold number-like codes (学号, 班号, 课程号): texts that a
// spreadsheet turns into numbers when they are typed into a cell.
bool codeField(const QString &name);
bool scoreField(const QString &name);
// A score cell that says the student was absent (缺考).
bool absentMark(const Cell &cell);

// What to do about a code a spreadsheet made a number of.
extern const QString AsText;
// The refusal of a number whose digits past the fifteenth are gone.
QString lostDigits(const QString &shown);
// A code a spreadsheet saved in its exponent notation (1.10101E+17).
bool exponentText(const QString &text);
// A code without the zeros in front.
QString unpadded(const QString &code);
// A code as it is meant: without spaces around it, full-width characters
// or zeros in front. Two codes alike in this are one student, class or course.
QString canonicalCode(const QString &code);
// The first control character of a text (a newline or a tab may be part of
// an ordinary text, never of a code); a null QChar when it has none, U+FFFE
// for a NUL.
QChar controlIn(const QString &text, bool code);
// Full-width digits, letters and signs (a Chinese input method's) as the
// ordinary ones, and the full-width space as a space.
QString foldWidth(const QString &text, bool *changed);
// A date as offices type it: the year first, 20090105, 2009年1月5日, or the
// desktop's short form.
std::optional<QDate> parseDate(const QString &raw);

} // namespace exchange::clean
