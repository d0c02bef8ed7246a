/*
 * Builds the server role names for one office's database and turns passwords into SCRAM verifiers.
 * Every name starts from rolePrefix, so loginRole, isHashedLogin and userOfLogin always agree:
 * userOfLogin undoes loginRole, searching the given user names when the role holds a hash.
 * Computing a verifier needs an open Connection, since libpq builds it. verifierOfStored first
 * unscrambles the account table's stored bytes. hasPersonalLogins and takesVerifiers each ask the
 * server's catalogs one question.
 */
#include "db/server/Logins.h"

#include "core/Error.h"
#include "core/Globals.h"
#include "db/Codepage.h"
#include "db/server/Postgres.h"

#include <libpq-fe.h>

#include <QCryptographicHash>
#include <QRegularExpression>

namespace store::pg {

namespace {

// A role name holds at most this many bytes: the server cuts longer ones.
constexpr int RoleNameBytes = 63;

} // namespace

QString rolePrefix(const QString &database)
{
    QString out;
    out.reserve(database.size() + 2);
    // For example, database "a.b" gives "a\.b", so the login "a\.b.x" cannot be mistaken for
    // database "a" with user "b.x".
    for (const QChar ch : database) {
        if (ch == u'\\' || ch == u'.')
            out += u'\\';
        out += ch;
    }
    return out;
}

QString ownerRole(const QString &database) { return rolePrefix(database) + QStringLiteral(":owner"); }

QString adminGroup(const QString &database) { return rolePrefix(database) + QStringLiteral(":admin"); }

QString userGroup(const QString &database) { return rolePrefix(database) + QStringLiteral(":user"); }

QString loginRole(const QString &database, const QString &user)
{
    const QString plain = rolePrefix(database) + u'.' + user;
    // The limit is in UTF-8 bytes, not characters. With a 30-byte prefix, the hashed form is 30 +
    // 1 + 32 = 63 bytes, exactly the limit.
    if (plain.toUtf8().size() <= RoleNameBytes)
        return plain;
    // toHex gives lowercase digits, which is the form isHashedLogin's pattern accepts.
    return rolePrefix(database) + u'.' + QString::fromLatin1(QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isHashedLogin(const QString &database, const QString &role)
{
    const QString prefix = rolePrefix(database) + u'.';
    if (!role.startsWith(prefix))
        return false;
    const QString rest = role.mid(prefix.size());
    static const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}$"));
    return md5.match(rest).hasMatch();
}

QString userOfLogin(const QString &database, const QString &role, const QStringList &users)
{
    const QString prefix = rolePrefix(database) + u'.';
    if (!role.startsWith(prefix))
        return role;
    // If no listed user hashes to this role, the code falls through and tries to read the name off
    // the role as plain text.
    if (isHashedLogin(database, role)) {
        for (const QString &user : users) {
            if (loginRole(database, user) == role)
                return user;
        }
    }
    const QString user = role.mid(prefix.size());
    // A name the program would not give this login is not read off it.
    return loginRole(database, user) == role ? user : role;
}

QString emptyPasswordStandIn() { return QStringLiteral("quillmere-no-password"); }

// The same mapping must be used when logging in and when building verifiers, or an account without
// a password could never log in.
QString serverPassword(const QString &typed) { return typed.isEmpty() ? emptyPasswordStandIn() : typed; }

QString databaseOf(const QString &conninfo) { return settingOf(conninfo, "dbname"); }

QByteArray verifier(Connection &c, const QString &typed)
{
    // The user name plays no part in a SCRAM verifier; libpq asks for one.
    char *made = PQencryptPasswordConn(c.handle(), serverPassword(typed).toUtf8().constData(), "quillmere", "scram-sha-256");
    if (!made)
        throw Error(QStringLiteral("无法计算口令的校验值(数据库服务器的客户端库太旧?)"));
    // The string is copied before PQfreemem releases libpq's memory.
    QByteArray out(made);
    PQfreemem(made);
    return out;
}

QByteArray verifierOfStored(Connection &c, const QByteArray &stored)
{
    QByteArray typed = stored;
    ScramblePassword(typed); // gives back the password as it was typed
    return verifier(c, cp936::decode(typed));
}

bool hasPersonalLogins(Connection &c)
{
    // The group is looked up for the database the connection is in now, not one named by a caller.
    const Result r = c.exec(QByteArray("SELECT 1 FROM pg_roles WHERE rolname = $1"),
                            {QVariant(adminGroup(c.exec(QStringLiteral("SELECT current_database()")).text(0, 0)))});
    return r.rows() > 0;
}

bool takesVerifiers(Connection &c, const QString &accountTable)
{
    const Result r = c.exec(QByteArray("SELECT col_description(a.attrelid, a.attnum) FROM pg_attribute a "
                                       "WHERE a.attrelid = to_regclass(quote_ident($1)) AND a.attname = $2"),
                            {QVariant(accountTable), QVariant(QStringLiteral("口令"))});
    // Exactly one matching column must exist, and its comment must carry the marker.
    return r.rows() == 1 && r.text(0, 0) == QLatin1String("quillmere:verifier");
}

} // namespace store::pg
