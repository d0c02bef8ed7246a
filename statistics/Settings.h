// The statistics window's remembered choices: the pass and excellent lines
// (parts of the full mark), the rank option, each course's full mark, and
// what the report cards print above the figures (the school, the term).
// Kept in a small file beside the engine settings (EnginePath) so that they
// follow the program's copy, as its engine settings do; the table files
// stay as they are.
#pragma once

#include "statistics/Statistics.h"

namespace stats {

// The marks last saved; the defaults (60%, 85%, incomplete not ranked,
// every course out of 100) where none were, or where what is stored makes
// no sense.
Marks loadMarks();
// False when the file cannot be written (a read-only program directory):
// the marks then hold for this run only.
bool saveMarks(const Marks &marks);
// The file, beside IDAPI32.CFG.
QString settingsFile();

// A line the window accepts: 0 to 100 percent of the full mark.
inline bool validMark(int mark) { return mark >= 0 && mark <= 100; }

// What the report cards print in their heading.
struct CardHeading {
    QString school, term;
};
CardHeading loadCardHeading();
bool saveCardHeading(const CardHeading &heading);

} // namespace stats
