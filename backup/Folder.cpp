/*
 * Finds, names and prunes the backup files of one folder, and takes backups into it. entries turns
 * the file names that fit namePattern into Entry values sorted newest first. newName picks a free
 * name in the same pattern. toRemove decides from that sorted list what to delete, and rotate
 * deletes it, then clears the .part files of backups that were cut off. takeInto, takeBeforeChange
 * and restoreWithBackup resolve the folder from the Place, take or reuse a backup through take,
 * describe, verify and restore, and pass one progress callback through their stages.
 */
#include "backup/Folder.h"

#include "backup/Records.h"

#include "core/Globals.h"
#include "db/Engines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace backup {

namespace {

// Indexed by int(Kind), so the order must stay Daily, Manual, BeforeChange as in the enum; the
// same words are the kinds namePattern accepts.
const char *const KindNames[] = {"daily", "manual", "before"};

const QRegularExpression &namePattern()
{
    // Captures 8 date digits, 6 time digits and the kind. The optional -N between time and kind is
    // the counter newName adds on a clash, and parsing ignores it. Built once, on first use.
    static const QRegularExpression re(QStringLiteral("^quillmere-(\\d{8})-(\\d{6})(?:-\\d+)?-(daily|manual|before)\\.sqlite$"));
    return re;
}

// Monday of the week of day: the week a backup belongs to.
QDate weekOf(const QDate &day) { return day.addDays(1 - day.dayOfWeek()); }

} // namespace

// Resolved against the parent of the cleaned data directory, not the directory itself. With no
// setting the folder is Backup beside the data directory. A relative setting is taken from that
// parent, and absoluteFilePath leaves an absolute one unchanged.
QString folderFor(const QString &dataDir)
{
    const QString parent = QFileInfo(QDir::cleanPath(dataDir)).absolutePath();
    const QString setting = store::engineBackupFolder();
    if (setting.isEmpty())
        return QDir(parent).filePath(QStringLiteral("Backup"));
    return QDir::cleanPath(QDir(parent).absoluteFilePath(setting));
}

std::vector<Entry> entries(const QString &folder)
{
    std::vector<Entry> out;
    // The name order only keeps the listing stable; the sort below sets the real order.
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const auto m = namePattern().match(name);
        if (!m.hasMatch())
            continue;
        Entry e;
        e.path = QDir(folder).filePath(name);
        e.written = QFileInfo(e.path).lastModified();
        e.at = QDateTime::fromString(m.captured(1) + m.captured(2), QStringLiteral("yyyyMMddHHmmss"));
        // A name that fits the pattern but whose digits are no real date and time (a 13th month,
        // say) is skipped rather than reported.
        if (!e.at.isValid())
            continue;
        const QString kind = m.captured(3);
        e.kind = kind == QLatin1String("daily") ? Kind::Daily : kind == QLatin1String("manual") ? Kind::Manual : Kind::BeforeChange;
        out.push_back(e);
    }
    // Newest first by the time in the name. Backups named in the same second (the -N variants)
    // fall back to the file's modification time, newer first. toRemove depends on this order.
    std::stable_sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) {
        return a.at != b.at ? a.at > b.at : a.written > b.written;
    });
    return out;
}

QString newName(const QString &folder, Kind kind, const QDateTime &at)
{
    const QString stem = QStringLiteral("quillmere-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString tail = u'-' + QString::fromLatin1(KindNames[int(kind)]) + QStringLiteral(".sqlite");
    // The counter starts at 2, so the first clash gives stem-2-kind. A name counts as taken while
    // either the finished file or its .part, a backup still being written, exists.
    QString path = QDir(folder).filePath(stem + tail);
    // Two programs starting in the same second each get a file of their own.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".part")); ++n)
        path = QDir(folder).filePath(stem + u'-' + QString::number(n) + tail);
    return path;
}

// One pass that needs all newest first: the first entry met for a day or a week is its newest, and
// each cap fills with the most recent. A path kept by any rule stays. Everything not kept is
// returned, in the order of all.
std::vector<QString> toRemove(const std::vector<Entry> &all, const QDateTime &now)
{
    std::set<QString> keep;
    std::set<QDate> days, weeks;
    int beforeChange = 0;
    // The 30-day window applies only to manual and before-change backups; daily ones are limited
    // by the day and week counts alone.
    const QDateTime monthAgo = now.addDays(-30);
    for (const Entry &e : all) { // newest first
        switch (e.kind) {
        case Kind::BeforeChange:
            // Older before-change backups outside the window don't use up the cap. Once
            // BeforeChangeKept newer ones are kept, every older one goes.
            if (e.at >= monthAgo && beforeChange < BeforeChangeKept) {
                ++beforeChange;
                keep.insert(e.path);
            }
            break;
        case Kind::Manual:
            // Asked for by someone: never pushed out by another backup.
            if (e.at >= monthAgo)
                keep.insert(e.path);
            break;
        case Kind::Daily: {
            const QDate day = e.at.date();
            // A day already seen means an older backup of that day, which this rule doesn't keep.
            // The cap is 7 distinct days with a daily backup, which need not be consecutive.
            if (!days.count(day) && days.size() < 7) {
                days.insert(day);
                keep.insert(e.path);
            }
            // Checked apart from the day rule. A backup older than the seventh day can still be
            // kept as the newest of one of the 4 latest weeks. Example: weekOf maps a Sunday
            // (dayOfWeek 7) six days back, to its Monday.
            const QDate week = weekOf(day);
            if (!weeks.count(week) && weeks.size() < 4) {
                weeks.insert(week);
                keep.insert(e.path);
            }
            break;
        }
        }
    }
    std::vector<QString> out;
    for (const Entry &e : all) {
        if (!keep.count(e.path))
            out.push_back(e.path);
    }
    return out;
}

void removeLeftovers(const QString &folder)
{
    QDir dir(folder);
    QSet<QString> parts;
    for (const QString &name : dir.entryList({QStringLiteral("quillmere-*.sqlite.part")}, QDir::Files))
        parts.insert(dir.filePath(name));
    // A lock whose part is gone already (the program died between the two).
    for (const QString &name : dir.entryList({QStringLiteral("quillmere-*.sqlite.part.lock")}, QDir::Files | QDir::Hidden))
        parts.insert(dir.filePath(name.chopped(5)));
    for (const QString &part : parts) {
        // A part is being written while its lock is held by a live program.
        QLockFile lock(detail::partLockName(part));
        lock.setStaleLockTime(0);
        // tryLock(0) returns at once. Parts whose lock another program still holds are skipped, so
        // a backup being written is left alone.
        if (!lock.tryLock(0))
            continue;
        // Removed while this lock is held, so no writer can start on the same part in between.
        QFile::remove(part);
        lock.unlock();
    }
}

void rotate(const QString &folder, const QDateTime &now)
{
    // A failed deletion is ignored; the file is looked at again at the next rotation.
    for (const QString &path : toRemove(entries(folder), now))
        QFile::remove(path);
    removeLeftovers(folder);
}

bool dailyDue(const QString &folder, const QDate &today)
{
    for (const Entry &e : entries(folder)) {
        // A manual backup counts as today's daily one, but a before-change backup does not. An
        // empty or missing folder gives true.
        if (e.kind != Kind::BeforeChange && e.at.date() == today)
            return false;
    }
    return true;
}

Info takeInto(const Place &place, Kind kind, const QString &reason, const ProgressFn &progress)
{
    const QString folder = place.folder.isEmpty() ? folderFor(place.dataDir) : place.folder;
    // The same time names the file and measures the rotation, so the new backup falls inside every
    // window it is judged by.
    const QDateTime now = QDateTime::currentDateTime();
    // If take throws, nothing is rotated.
    Info info = take(place, newName(folder, kind, now), reason, progress);
    rotate(folder, now);
    return info;
}

namespace {

// A share [from, to) in thousandths of a progress that covers a whole.
ProgressFn share(const ProgressFn &progress, int from, int to)
{
    if (!progress)
        return {};
    return [progress, from, to](qint64 done, qint64 total) {
        // Example: share(progress, 300, 1000) with 50 of 100 done gives part 500 and reports 300 +
        // 500*700/1000 = 650 of 1000. A total of 0 counts as finished, and the callback's go-on
        // answer is passed back.
        const qint64 part = total > 0 ? std::min<qint64>(done * 1000 / total, 1000) : 1000;
        return progress(from + part * (to - from) / 1000, 1000);
    };
}

} // namespace

Info takeBeforeChange(const Place &place, const QString &reason, const ProgressFn &progress)
{
    const QString folder = place.folder.isEmpty() ? folderFor(place.dataDir) : place.folder;
    const std::vector<Entry> all = entries(folder);
    if (!all.empty()) {
        // The current records are fingerprinted only when there is a backup to compare with, in
        // the first 300 thousandths.
        const Info now = fingerprintNow(place, share(progress, 0, 300));
        try {
            // describe only reads the stored description. Only a match leads on to verify, which
            // recomputes the fingerprint from the records.
            if (describe(all.front().path).fingerprint == now.fingerprint) {
                // The description is what the file says; its records must say it too.
                Info last = verify(all.front().path, share(progress, 300, 600));
                if (last.fingerprint == now.fingerprint) {
                    last.earlier = true;
                    return last;
                }
            }
        } catch (const Cancelled &) {
            // A cancel ends the whole operation instead of being taken as an unreadable backup.
            throw;
        } catch (const store::Error &) {
            // A damaged or unreadable newest backup serves nobody: a new one is taken.
        }
    }
    return takeInto(place, Kind::BeforeChange, reason, share(progress, all.empty() ? 0 : 300, 1000));
}

bool backupBeforeChange(const QString &why, QString *error)
{
    try {
        takeBeforeChange(placeOf(DataPath), why);
        return true;
    } catch (const store::Error &e) {
        if (error)
            *error = e.text();
        return false;
    }
}

Info restoreWithBackup(const office::Clerk &clerk, const Place &place, const QString &file, const ProgressFn &progress,
                       QStringList *withoutLogin)
{
    // The permission check comes before any file is read.
    office::requireMayChange(clerk);
    // Three stretches of about the same work: checking the file, backing up
    // what is there, restoring.
    auto part = [&](int n) -> ProgressFn {
        if (!progress)
            return {};
        return [&progress, n](qint64 done, qint64 total) {
            const qint64 share = total > 0 ? done * 1000 / total : 1000;
            return progress(n * 1000 + std::min<qint64>(share, 1000), 3000);
        };
    };
    // Throws before anything is written when the file is unusable.
    verify(file, part(0));
    const QString folder = place.folder.isEmpty() ? folderFor(place.dataDir) : place.folder;
    Info before;
    try {
        before = takeBeforeChange(place, QStringLiteral("恢复前自动备份"), part(1));
    } catch (const Cancelled &) {
        throw;
    } catch (const store::Error &e) {
        // Without a backup of what is there now, a restore could not be undone.
        throw Refused(QStringLiteral("没有恢复:恢复之前要先备份现有数据,而这次备份没有完成。\n%1").arg(e.text()));
    }
    const QStringList noLogin = restore(place, file, part(2));
    if (withoutLogin)
        *withoutLogin = noLogin;
    // A fresh time is used after the restore. The before-change backup just taken or reused is the
    // newest, so it stays.
    rotate(folder, QDateTime::currentDateTime());
    return before;
}

} // namespace backup
