// What the change log costs: the same actions with and without their
// entries, and how much the log grows per action.
#include "bench/Figures.h"

#include "core/Globals.h"
#include "data/Recheck.h"
#include "data/Table.h"
#include "db/ChangeLog.h"
#include "db/Engines.h"
#include "office/Changes.h"
#include "office/DataModule.h"
#include "office/Records.h"
#include "records/student/TForm3_stud.h"
#include "ui/Instances.h"
#include "ui/Ui.h"


#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The entries of a copy's log: how many, and the bytes of their fields on
// average (what the log stores of each).
struct Entries {
    qint64 count = 0;
    double bytes = 0;
};

Entries logEntries(const Copy &copy)
{
    Entries e;
    double bytes = 0;
    for (const store::LogEntry &entry : office::readLogAt(copy.dir)) {
        ++e.count;
        for (const QString *text : {&entry.login, &entry.host, &entry.program, &entry.operation})
            bytes += text->toUtf8().size();
        bytes += entry.at.toString(Qt::ISODateWithMs).size() + store::encodeChanges(entry.changes).toUtf8().size();
    }
    e.bytes = e.count ? bytes / double(e.count) : 0;
    return e;
}

// One clerk's single-record actions, each its own transaction as in the
// windows: a score changed, a score added. Timed one by one, with the log
// kept and not kept in turns, so that both meet the same disk and cache.
struct SingleRecord {
    double kept = 0, notKept = 0;
    double bytesPerAction = 0;
};

SingleRecord singleRecordActions(const Copy &copy)
{
    Module module(copy);
    DM1->DataModuleCreate();
    store::TTable &scores = *DM1->Table_Scroce_2;
    const int count = scores.recordCount();
    if (count < 2)
        return {};
    std::vector<double> kept, notKept;
    int serial = 0;
    // The clerk's own operations, as the score windows call them: the
    // scores of the first student are added to under the next number.
    const office::Clerk clerk{QStringLiteral("quillmere-bench"), 1};
    DM1->Table_stud->first();
    const store::ShownRecord student(*DM1->Table_stud, {QStringLiteral("学号"), QStringLiteral("姓名")});
    DM1->Table_Object->first();
    const QString course = DM1->Table_Object->isEmpty() ? QString() : DM1->Table_Object->fieldByName(QStringLiteral("课程名称")).asString();
    auto action = [&] {
        ++serial;
        const office::Marks marks{QString::number(50 + serial % 50), QStringLiteral("0"), QStringLiteral("0")};
        if (serial % 2)
            office::changeScore(clerk, scores, 1 + (qint64(serial) * 7919) % count, marks);
        else
            office::addScore(clerk, scores, student, *DM1->Table_Object, course, marks);
        store::commitAll();
    };
    for (int block = 0; block < 12; ++block) {
        const bool keep = block % 2 == 0;
        store::setChangeLogKept(keep);
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer t;
            t.start();
            action();
            (keep ? kept : notKept).push_back(ms(t));
        }
    }
    store::setChangeLogKept(true);
    SingleRecord r;
    r.kept = median(kept);
    r.notKept = median(notKept);
    const Entries entries = logEntries(copy);
    if (entries.count != qint64(kept.size()))
        std::fprintf(stderr, "quillmere-bench: %lld actions left %lld log entries\n", qlonglong(kept.size()), qlonglong(entries.count));
    r.bytesPerAction = entries.bytes;
    return r;
}

// The least a log in a file of its own can cost: the same change of one
// score stored by raw SQL alone, and with one entry's worth of text added to
// a second attached file in the same transaction (the commit then syncs
// both files and the journal that ties them). Files only.
struct Floor {
    double one = 0, two = 0;
};

Floor rawFloor(const Copy &copy, double entryBytes)
{
    // An empty file is an empty database: the raw connection attaches only
    // files that are there.
    QFile(copy.dir + QStringLiteral("floor-log.db")).open(QIODevice::WriteOnly);
    auto raw = Raw::open(copy);
    raw->exec(QStringLiteral("ATTACH DATABASE ?1 AS lg"), {copy.dir + QStringLiteral("floor-log.db")});
    raw->exec(QStringLiteral("PRAGMA lg.journal_mode=DELETE"));
    raw->exec(QStringLiteral("PRAGMA lg.synchronous=FULL"));
    raw->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS lg.l(%1)").arg(QString::fromUtf8(store::ChangeLogColumns)));
    const qint64 count = raw->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(raw->scores()));
    if (count < 1)
        return {};
    const QString entry(int(std::max(1.0, entryBytes)), QLatin1Char('x'));
    std::vector<double> one, two;
    for (int i = 0; i < 480; ++i) {
        const bool logged = (i / 40) % 2 == 0;
        QElapsedTimer t;
        t.start();
        raw->exec(QStringLiteral("BEGIN IMMEDIATE"));
        raw->exec(QStringLiteral("UPDATE %1 SET 成绩 = ?1 WHERE rowid = ?2").arg(raw->scores()),
                  {50 + i % 50, 1 + (qint64(i) * 7919) % count});
        if (logged)
            raw->exec(QStringLiteral("INSERT INTO lg.l(\"内容\") VALUES (?1)"), {entry});
        raw->exec(QStringLiteral("COMMIT"));
        (logged ? two : one).push_back(ms(t));
    }
    return {median(one), median(two)};
}

// A copy as an office that works with it has it: its log there already
// (the first logged action would otherwise make the file in its time).
void giveLog(const Copy &copy)
{
    if (!copy.conninfo.isEmpty())
        return;
    QFile(copy.dir + store::ChangeLogFile).open(QIODevice::WriteOnly | QIODevice::Append);
    auto raw = Raw::open(copy);
    raw->exec(QStringLiteral("ATTACH DATABASE ?1 AS lg"), {copy.dir + store::ChangeLogFile});
    raw->exec(QStringLiteral("PRAGMA lg.journal_mode=DELETE"));
    raw->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS lg.\"%1\"(%2)").arg(store::ChangeLogTable, QString::fromUtf8(store::ChangeLogColumns)));
}

// The student window's deletion, with the log kept or not.
double deleteStudent(const Copy &copy, const Scale &scale, bool keepLog)
{
    store::setChangeLogKept(keepLog);
    const double took = timeStudentDeletion(copy, scale);
    store::setChangeLogKept(true);
    return took;
}

double overheadPercent(double kept, double notKept) { return notKept > 0 ? (kept / notKept - 1.0) * 100.0 : 0.0; }

} // namespace

void changeLogFigures(const QString &source, const QString &workRoot, const Scale &scale)
{
    const Copy singleCopy = makeCopy(source, workRoot, QStringLiteral("changelog_single"));
    giveLog(singleCopy);
    const SingleRecord single = singleRecordActions(singleCopy);
    store::resetEngines();
    figure("changelog_single_record", single.kept, "ms");
    figure("changelog_single_record_without_log", single.notKept, "ms");
    figure("changelog_overhead_single_record", overheadPercent(single.kept, single.notKept), "%");
    figure("changelog_bytes_per_single_record", single.bytesPerAction, "B");
    if (singleCopy.conninfo.isEmpty()) {
        const Floor floor = rawFloor(makeCopy(source, workRoot, QStringLiteral("changelog_floor")), single.bytesPerAction);
        figure("changelog_overhead_single_record_raw_sql", overheadPercent(floor.two, floor.one), "%");
    }

    // Each deletion on a copy of its own, in turns without and with the log
    // (without first and last), so that neither has the disk's cache to
    // itself.
    std::vector<double> kept, notKept;
    double deletionBytes = 0;
    for (int run = 0; run < 5; ++run) {
        const bool keep = run % 2 == 1;
        const Copy copy = makeCopy(source, workRoot, QStringLiteral("changelog_delete_%1").arg(run));
        giveLog(copy);
        const double took = deleteStudent(copy, scale, keep);
        store::resetEngines();
        (keep ? kept : notKept).push_back(took);
        const Entries entries = logEntries(copy);
        if (entries.count != (keep ? 1 : 0))
            std::fprintf(stderr, "quillmere-bench: a deletion left %lld log entries\n", qlonglong(entries.count));
        if (keep)
            deletionBytes = entries.bytes;
    }
    const double withLog = median(kept), withoutLog = median(notKept);
    figure("changelog_delete_student", withLog, "ms");
    figure("changelog_delete_student_without_log", withoutLog, "ms");
    figure("changelog_overhead_delete_student", overheadPercent(withLog, withoutLog), "%");
    figure("changelog_bytes_per_delete_student", deletionBytes, "B");
}

} // namespace bench
