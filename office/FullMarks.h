// Each course's full mark: 100 unless the statistics settings say otherwise
// (Statistics.ini beside the engine settings, EnginePath), so that a score
// window, an import and the statistics agree on what a course is out of.
// The table files stay as they are.
#pragma once

#include <QHash>
#include <QString>

namespace store::fullmarks {

// The courses not out of 100, as last saved.
QHash<QString, int> load();
// The full mark of one course.
int of(const QString &course);
// A full mark the settings take: 1 to 1000.
inline bool valid(int full) { return full >= 1 && full <= 1000; }
// Why a score may not be stored in a course, given the full marks load()
// gave: empty when it may.
QString refusal(const QHash<QString, int> &fullMarks, const QString &field, const QString &course, qint64 score);

} // namespace store::fullmarks
