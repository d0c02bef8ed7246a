// The names an office's roles have on its server. A server holds the roles
// of every database on it, and one server may keep several offices: each
// office's roles start with its database's name, written so that no two
// databases (whatever their names) and no login and group ever share a
// role name. The database's own functions name them the same way.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace store::pg {

class Connection;

// What every role of the office starts with: the database's name, with
// each "\" and "." written "\\" and "\.", so that the first plain "." of a
// login's name ends it.
QString rolePrefix(const QString &database);
// The longest prefix (in bytes) whose logins all fit the server's role
// names: a long user name's login is the prefix, "." and its 32-digit MD5.
constexpr int LongestRolePrefix = 30;
// The role without login that owns the office's tables.
QString ownerRole(const QString &database);
// The groups of the program's two right levels.
QString adminGroup(const QString &database);
QString userGroup(const QString &database);
// The server login of the program's account user: "prefix.user", or, where
// that is longer than a role name may be, the user name's MD5.
QString loginRole(const QString &database, const QString &user);
// The account whose login role is: its user name, read off the role's
// name; a long user name's login (its MD5) is found among users, the
// accounts' user names. A role that is no login of the office (the
// server's superuser, a login every PC shares) stays as it is.
QString userOfLogin(const QString &database, const QString &role, const QStringList &users = {});
// Whether role is a login whose name holds the MD5 of a long user name.
bool isHashedLogin(const QString &database, const QString &role);
// What the server is sent as the password typed: the text itself; an
// account without a password (which the program allows an administrator)
// has a fixed stand-in, since the server checks no empty password.
QString serverPassword(const QString &typed);
// The stand-in, for the database's functions.
QString emptyPasswordStandIn();
// The database a connection string names (empty: none).
QString databaseOf(const QString &conninfo);

// What the server keeps of a password (the SCRAM verifier, salted and
// hashed here, as psql's \password does): only this travels to the server
// when an account is added or its password set; the password itself never.
QByteArray verifier(Connection &c, const QString &typed);
// The same for a password as the account table stores it (pair-swapped
// code page 936; empty: the stand-in).
QByteArray verifierOfStored(Connection &c, const QByteArray &stored);

// Whether the connection's database keeps the office's groups (each
// account a login of its own).
bool hasPersonalLogins(Connection &c);
// Whether its account table takes passwords only as verifiers (not so on a
// database an earlier version moved to personal logins, until
// quillmere-initdb --upgrade brings it up to date).
bool takesVerifiers(Connection &c, const QString &accountTable);

} // namespace store::pg
