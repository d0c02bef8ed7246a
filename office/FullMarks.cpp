/*
 * Reads each course's full mark from the statistics settings file, then checks scores against
 * those marks.
 */
#include "office/FullMarks.h"

#include "core/Globals.h"

#include <QSettings>

namespace store::fullmarks {

QHash<QString, int> load()
{
    QHash<QString, int> out;
    // With no engine path there is no file to read, so every course counts as out of 100.
    if (EnginePath.isEmpty())
        return out;
    QSettings s(EnginePath + QStringLiteral("Statistics.ini"), QSettings::IniFormat);
    // Course names are kept as values, not keys: a key cannot hold every
    // character a course name may.
    const int n = s.beginReadArray(QStringLiteral("FullMarks"));
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        const QString course = s.value(QStringLiteral("Course")).toString();
        bool fine = false;
        const int full = s.value(QStringLiteral("Full")).toInt(&fine);
        // Entries with no name, a bad or out-of-range mark, or exactly 100 are dropped.
        if (!course.isEmpty() && fine && valid(full) && full != 100)
            out.insert(course, full);
    }
    s.endArray();
    return out;
}

int of(const QString &course) { return load().value(course, 100); }

QString refusal(const QHash<QString, int> &fullMarks, const QString &field, const QString &course, qint64 score)
{
    const int full = fullMarks.value(course, 100);
    // Equal to the full mark passes: full 100, score 100 accepted, 101 refused.
    if (score <= full)
        return QString();
    return QStringLiteral("%1 %2 超过了课程 \"%3\" 的满分 %4").arg(field).arg(score).arg(course).arg(full);
}

} // namespace store::fullmarks
