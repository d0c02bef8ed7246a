// Backups of the office's six tables and their restore, on either engine.
//
// A backup file is a plain SQLite database: the six tables (each record with
// its row id), and two tables describing it (quillmere_backup: format,
// program, source engine, time; quillmere_backup_tables: each table's
// records, high-water mark and fingerprint). Both engines write the same
// format, and either engine takes back what either wrote.
#pragma once

#include "core/Error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace backup {

// The format this program writes; a file of a higher one is refused.
constexpr int Format = 1;

// Where the records are: a data directory's files, or the server.
struct Place {
    QString dataDir;        // ends with a separator
    QString server;         // libpq connection string; empty: the files in dataDir
    int busyTimeout = 5000; // ms to wait for another program's lock
    QString folder;         // the backup folder; empty: the default for dataDir
    // The account logged in, where the server checks each clerk's own
    // login (empty: the connection string's own user).
    QString user = {}, password = {};
    // The server login and password a connection is made with (empty: the string's).
    QString serverLogin() const;
    QString serverPassword() const;
};
// The records the program uses for dataDir: the server the engine settings
// name (or the one set for this process), else the directory's files; with
// the settings' busy timeout and backup folder. A backup may then run on
// another thread: nothing else of the settings is read.
Place placeOf(const QString &dataDir);

struct TableInfo {
    QString table; // the table's name (its file's base name)
    qint64 records = 0;
    qint64 highWater = 0;
    QString fingerprint;
};

struct Info {
    QString path;
    int format = 0;
    QString program;   // the program version that wrote it
    QString engine;    // "files" or "server"
    QString reason;    // why it was taken, in the user's words
    QDateTime takenAt; // local time
    qint64 tookMs = 0;
    std::vector<TableInfo> tables; // in the six tables' order
    QString fingerprint;           // of all six
    // The entries of the change log the backup carries (-1: it carries
    // none, an earlier program's or a server's without one).
    qint64 logEntries = -1;
    // An earlier backup that holds exactly the records asked for, which
    // served instead of a new one.
    bool earlier = false;

    qint64 records(const QString &table) const;
    // "文件" or "服务器".
    QString engineText() const;
};

// A file refused as a backup, or a restore refused: nothing was changed.
class Refused : public store::Error {
public:
    using store::Error::Error;
};
// A file that cannot be found, read or written (a full disk, no rights).
class FileError : public store::Error {
public:
    using store::Error::Error;
};
// The user cancelled; nothing was changed.
class Cancelled : public store::Error {
public:
    using store::Error::Error;
};

// done out of total steps; returning false cancels the work.
using ProgressFn = std::function<bool(qint64 done, qint64 total)>;

// Writes a backup of the records at place into file, as of one moment: one
// read transaction over the six files, or one repeatable-read snapshot on
// the server. The file is written under a temporary name beside it (readable
// by its owner only: it holds the accounts), checked against its fingerprint,
// and only then renamed; an existing file is never overwritten. The records'
// row ids are kept, gaps included. A failure names the file and says that
// the records were not changed.
Info take(const Place &place, const QString &file, const QString &reason, const ProgressFn &progress = {});

// What a backup of the records at place would say of them now (each
// table's records and fingerprint, and the whole fingerprint), read as of
// one moment like a backup, without writing one.
Info fingerprintNow(const Place &place, const ProgressFn &progress = {});

// What a backup file says of itself; refuses (Refused) a file that is not a
// backup, cannot be read, or comes from a newer format.
Info describe(const QString &file);
// The same, after reading every record: refuses a damaged file and one
// whose records do not match their fingerprint.
Info verify(const QString &file, const ProgressFn &progress = {});

// The records stored at place now, per table.
std::vector<TableInfo> currentCounts(const Place &place);

// The restore's entry in the change log: what it names the backup by.
QString restoreOperation(const Info &backup);

// Replaces the six tables at place with the backup's, in one transaction
// under the write lock: all or nothing, checked against the backup's
// fingerprint before it is committed. The other programs re-read their
// views. The caller verifies the file and backs up the current records
// first (restoreWithBackup does both).
// The change log is kept: the restore is an entry of its own in it, and no
// entry before it can be undone any more. A log lost since the backup (none
// beside the files, or an empty one) is taken from the backup.
// On a server where each account is a login of its own, the accounts and
// their logins stay as they are (no password or right is taken from a
// backup, no deleted account logs in again); an account of the backup that
// is not there now comes back, with its login and password where the
// backup is of files that hold one, else unable to log in until an
// administrator adds it again. A backup of such a server (it holds no
// passwords) restored onto files leaves the files' accounts as they are.
// Returns the accounts that came back unable to log in.
QStringList restore(const Place &place, const QString &file, const ProgressFn &progress = {});

// What the user is told of the accounts a restore brought back unable to log in.
QString withoutLoginText(const QStringList &accounts);

// Tests: called at named points of the work ("backup-written": before the
// rename; "restore-written": before the commit).
void setStageHookForTesting(std::function<void(const QString &stage)> hook);

} // namespace backup
