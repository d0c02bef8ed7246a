// The change log of the office's records, and the undo of one entry.
#pragma once

#include "db/ChangeLog.h"
#include "office/Clerk.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace office {

// The entries of the log beside the records the data module opens, from
// since on (all: an invalid time), oldest first.
std::vector<store::LogEntry> readLog(const QDateTime &since = QDateTime());

// The same for the records of a data directory (its engine settings may
// name a server), without the data module: the command-line tools.
std::vector<store::LogEntry> readLogAt(const QString &dataDir, const QDateTime &since = QDateTime());

// Why entry id of log cannot be undone (empty: it can): it is an undo
// itself or was undone already, a later entry changed the same records, or
// its numbers cannot be given back.
QString undoRefusal(const std::vector<store::LogEntry> &log, qint64 id);

// The newest entry the login stored from this PC that changed a record of
// one of tables (names as the log gives them) and that is neither an undo
// nor undone since; 0: none. Whether it can still be undone is
// undoRefusal's to say.
qint64 lastOwnEntry(const std::vector<store::LogEntry> &log, const QString &login, const QString &host,
                    const QStringList &tables);

// Gives back the records entry id changed as they were before it: a deleted
// record under its old row id and with its old values, the numbers a
// renumbering moved back where they were, an added record removed, a
// changed one restored. One transaction of the running action, logged as
// undoing the entry; checked again under the write lock. Only a clerk who
// may change records undoes (NotPermitted). Throws store::Error with the
// refusal.
void undo(const Clerk &clerk, qint64 id);

} // namespace office
