// The change log of an office on its server: a table that no login may
// write to. Entries go in only through a function of the office's owner,
// which stamps each with the login that calls it and the server's own
// time; every login of the office may read them.
#pragma once

#include "db/ChangeLog.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace store::pg {

class Connection;

// The functions that write an entry, and that bring back the entries of a
// log that was lost (one that holds none), with their arguments as the
// server names them.
inline constexpr const char *LogWriter = "quillmere_log_change(text, text, text, bigint, text, text)";
inline constexpr const char *LogTakeBack = "quillmere_log_taken_back(jsonb)";

// Whether the connection's database keeps the change log: an office set up
// before it was kept does not, until quillmere-initdb --upgrade.
bool hasChangeLog(Connection &c);

using StoredEntry = store::StoredLogEntry;

// The entries from since on (all: an invalid time), oldest first, each
// with the user name of the account whose login wrote it; read a batch at
// a time and handed to each one by one.
void readChangeLog(Connection &c, const QDateTime &since, const std::function<void(StoredEntry &&)> &each);
std::vector<StoredEntry> readChangeLog(Connection &c, const QDateTime &since = QDateTime());

// Writes e in the connection's running transaction; the server gives it
// its number and its time and, where each account is a login of its own,
// its login (e.login counts only where every PC shares one login). Returns
// the entry's number.
qint64 writeChangeLog(Connection &c, const LogEntry &e);

// Puts entries back, with their numbers and stamps, into a log that holds
// none (the server refuses otherwise), in the running transaction.
void takeBackChangeLog(Connection &c, const std::vector<StoredEntry> &entries);

} // namespace store::pg
