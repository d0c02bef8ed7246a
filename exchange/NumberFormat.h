// A number as a spreadsheet shows it. A clerk who types 0012301 into a
// number cell keeps the zeros only through the cell's number format
// ("0000000"); the text a field receives is what the sheet shows, never the
// bare value or its exponent notation.
#pragma once

#include <QString>

namespace exchange {

// The value in the sheet's General format: 12301, 1.5; never 1.2301E+4.
QString numberText(double value);

// The text the number format shows for the value, for the formats offices
// put on number-like texts: zero-padded ("000000"), fixed decimals ("0.00"),
// thousands ("#,##0"), literal text around the digits ("\"S\"0000"), text
// ("@"). Empty for General, dates and times, and what lies beyond these
// (exponents, fractions, percentages): the caller then uses numberText.
QString formatNumber(double value, const QString &code);

// Whether the file can no longer hold the number a clerk typed: a
// spreadsheet keeps 15 significant digits, so a whole number of 16 digits
// or more has lost its last ones.
bool beyondPrecision(double value);

} // namespace exchange
