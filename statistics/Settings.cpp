/*
 * Keeps the statistics window's choices in one INI file under EnginePath, with each call opening
 * its own QSettings on it, so no state is shared between calls. With EnginePath empty, the loads
 * return the defaults and the saves return false without touching any file. Full marks go out as a
 * FullMarks array and come back through store::fullmarks::load.
 */
#include "statistics/Settings.h"

#include "core/Globals.h"
#include "office/FullMarks.h"

#include <QSettings>

namespace stats {

QString settingsFile() { return EnginePath + QStringLiteral("Statistics.ini"); }

Marks loadMarks()
{
    Marks m;
    if (EnginePath.isEmpty())
        return m;
    QSettings s(settingsFile(), QSettings::IniFormat);
    bool ok = false;
    const int pass = s.value(QStringLiteral("Marks/Pass")).toInt(&ok);
    bool ok2 = false;
    const int excellent = s.value(QStringLiteral("Marks/Excellent")).toInt(&ok2);
    // Both lines are taken or neither: Pass=60 with Excellent=abc leaves both at their defaults.
    if (ok && ok2 && validMark(pass) && validMark(excellent)) {
        m.pass = pass;
        m.excellent = excellent;
    }
    m.rankIncomplete = s.value(QStringLiteral("Ranks/Incomplete"), false).toBool();
    m.fullMarks = store::fullmarks::load();
    return m;
}

bool saveMarks(const Marks &marks)
{
    if (EnginePath.isEmpty())
        return false;
    QSettings s(settingsFile(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Marks/Pass"), marks.pass);
    s.setValue(QStringLiteral("Marks/Excellent"), marks.excellent);
    s.setValue(QStringLiteral("Ranks/Incomplete"), marks.rankIncomplete);
    QStringList courses = marks.fullMarks.keys();
    // Sorted so that the array's order follows the course names rather than the hash's.
    courses.sort();
    // Written as store::fullmarks reads them.
    s.remove(QStringLiteral("FullMarks"));
    s.beginWriteArray(QStringLiteral("FullMarks"), int(courses.size()));
    for (int i = 0; i < courses.size(); ++i) {
        s.setArrayIndex(i);
        s.setValue(QStringLiteral("Course"), courses.at(i));
        s.setValue(QStringLiteral("Full"), marks.fullMarks.value(courses.at(i)));
    }
    s.endArray();
    // Flushed now, so that a failed write shows in status() before returning.
    s.sync();
    return s.status() == QSettings::NoError;
}

CardHeading loadCardHeading()
{
    CardHeading h;
    if (EnginePath.isEmpty())
        return h;
    QSettings s(settingsFile(), QSettings::IniFormat);
    h.school = s.value(QStringLiteral("Cards/School")).toString();
    h.term = s.value(QStringLiteral("Cards/Term")).toString();
    return h;
}

bool saveCardHeading(const CardHeading &heading)
{
    if (EnginePath.isEmpty())
        return false;
    QSettings s(settingsFile(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Cards/School"), heading.school);
    s.setValue(QStringLiteral("Cards/Term"), heading.term);
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace stats
