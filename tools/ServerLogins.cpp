#include "tools/ServerLogins.h"

#include "core/Error.h"
#include "core/Globals.h"
#include "db/Codepage.h"
#include "db/Statement.h"
#include "db/server/Logins.h"
#include "db/server/Postgres.h"
#include "db/server/ServerLog.h"
#include "office/Schema.h"
#include "tools/CreateTables.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace tools {

namespace pg = store::pg;
namespace sch = store::schema;
using store::Error;
using store::sql::quoteId;

namespace {

QString tableOf(const QString &file) { return QFileInfo(file).completeBaseName(); }

// What a SCRAM verifier looks like; anything else is refused unread (it
// might be a password, which the server must never be given to keep).
const char *const VerifierPattern = "^SCRAM-SHA-256\\$[0-9]+:[A-Za-z0-9+/=]+\\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$";

// The account table's functions on the server, made by the owner role. No
// name of the database is written into them: they work it out from
// current_database(), as the program does (db/server/Logins.h). The office
// keeps a record of the logins it made (their role's oid): it changes,
// disables and drops those only, never a role of that name it did not make.
QStringList accountFunctions(const QString &schema)
{
    const QString accounts = QStringLiteral("quillmere_private.") + quoteId(tableOf(sch::AccountFile));
    const QString definer = QStringLiteral("SECURITY DEFINER SET search_path = %1, pg_temp").arg(quoteId(schema));
    QStringList out;
    auto fn = [&out](const QString &head, const QString &body) { out << head + QStringLiteral(" AS ") + dollarQuoted(body); };
    fn(QStringLiteral("CREATE FUNCTION quillmere_prefix() RETURNS text LANGUAGE sql STABLE"),
       QStringLiteral("SELECT replace(replace(current_database(), chr(92), chr(92) || chr(92)), '.', chr(92) || '.')"));
    // As the server keeps it: a name longer than a role's is cut.
    fn(QStringLiteral("CREATE FUNCTION quillmere_login(name text) RETURNS name LANGUAGE sql STABLE"),
       QStringLiteral("SELECT (CASE WHEN octet_length(quillmere_prefix() || '.' || name) <= 63 THEN quillmere_prefix() || '.' || name "
                      "ELSE quillmere_prefix() || '.' || md5(name) END)::name"));
    fn(QStringLiteral("CREATE FUNCTION quillmere_group(level text) RETURNS name LANGUAGE sql STABLE"),
       QStringLiteral("SELECT (quillmere_prefix() || CASE WHEN level = '1' THEN ':admin' ELSE ':user' END)::name"));
    fn(QStringLiteral("CREATE FUNCTION quillmere_owner() RETURNS name LANGUAGE sql STABLE"),
       QStringLiteral("SELECT (quillmere_prefix() || ':owner')::name"));
    fn(QStringLiteral("CREATE FUNCTION quillmere_ours(login text) RETURNS boolean LANGUAGE sql STABLE"),
       QStringLiteral("SELECT EXISTS (SELECT 1 FROM quillmere_private.logins l JOIN pg_roles r ON r.oid = l.role "
                      "WHERE l.login = $1 AND r.rolname = $1 AND NOT r.rolsuper)"));
    // The password as it arrives: a verifier, or nothing (no login).
    fn(QStringLiteral("CREATE FUNCTION quillmere_secret(stored bytea) RETURNS text LANGUAGE plpgsql IMMUTABLE"),
       QStringLiteral("DECLARE v text := encode(stored, 'escape'); BEGIN IF stored IS NULL THEN RETURN NULL; END IF; "
                      "IF v !~ %1 THEN RAISE EXCEPTION '口令只能以校验值送到数据库服务器:请用本系统的程序设置口令!' "
                      "USING ERRCODE = 'QM004'; END IF; RETURN v; END")
           .arg(QStringLiteral("'") + QString::fromLatin1(VerifierPattern) + QStringLiteral("'")));
    fn(QStringLiteral("CREATE FUNCTION quillmere_ungroup(login text) RETURNS void LANGUAGE plpgsql"),
       QStringLiteral("DECLARE g name; BEGIN FOR g IN SELECT r.rolname FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid "
                      "WHERE m.member = (SELECT oid FROM pg_roles WHERE rolname = login) "
                      "AND r.rolname IN (quillmere_group('1'), quillmere_group('2')) "
                      "LOOP EXECUTE format('REVOKE %I FROM %I', g, login); END LOOP; END"));
    // Logins of deleted accounts go at the next change; one the server
    // cannot drop yet (something of it in another database) stays unable
    // to log in and is tried again at the change after.
    fn(QStringLiteral("CREATE FUNCTION quillmere_sweep() RETURNS void LANGUAGE plpgsql"),
       QStringLiteral("DECLARE r record; BEGIN FOR r IN SELECT l.login, l.role FROM quillmere_private.logins l "
                      "WHERE NOT EXISTS (SELECT 1 FROM %1 a WHERE quillmere_login(a.\"用户名\") = l.login) LOOP "
                      "IF NOT quillmere_ours(r.login) THEN DELETE FROM quillmere_private.logins WHERE login = r.login; CONTINUE; END IF; "
                      "BEGIN EXECUTE format('DROP OWNED BY %I', r.login); EXECUTE format('DROP ROLE %I', r.login); "
                      "DELETE FROM quillmere_private.logins WHERE login = r.login; "
                      "EXCEPTION WHEN others THEN NULL; END; END LOOP; END")
           .arg(accounts));
    // The login of an account: made (and recorded) when there is none,
    // given the verifier and the group of its right; a role of that name the
    // office did not make is never touched. Without a verifier, an account
    // that has no login gets none (it cannot log in).
    fn(QStringLiteral("CREATE FUNCTION quillmere_set_login(name text, secret text, level text) RETURNS void LANGUAGE plpgsql"),
       QStringLiteral("DECLARE login text := quillmere_login(name); BEGIN "
                      "IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = login) THEN "
                      "IF NOT quillmere_ours(login) THEN "
                      "RAISE EXCEPTION '用户名 % 已被数据库服务器上的其他登录名占用,请换一个用户名!', name USING ERRCODE = 'QM005'; END IF; "
                      "ELSIF secret IS NULL THEN RETURN; "
                      "ELSE EXECUTE format('CREATE ROLE %I NOLOGIN', login); "
                      "INSERT INTO quillmere_private.logins VALUES (login, (SELECT oid FROM pg_roles WHERE rolname = login)); "
                      "EXECUTE format('GRANT %I TO %I', login, quillmere_owner()); END IF; "
                      "IF secret IS NOT NULL THEN EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', login, secret); END IF; "
                      "IF (SELECT rolcanlogin FROM pg_roles WHERE rolname = login) THEN PERFORM quillmere_ungroup(login); "
                      "EXECUTE format('GRANT %I TO %I', quillmere_group(level), login); END IF; END"));
    fn(QStringLiteral("CREATE FUNCTION quillmere_add_login(name text, secret text, level text, id integer, row_id bigint) "
                      "RETURNS void LANGUAGE plpgsql %1").arg(definer),
       QStringLiteral("BEGIN IF name IS NULL OR name = '' THEN RAISE EXCEPTION '用户名不能为空!' USING ERRCODE = 'QM001'; END IF; "
                      "PERFORM quillmere_sweep(); "
                      "IF EXISTS (SELECT 1 FROM %1 a WHERE a.\"用户名\" = name OR quillmere_login(a.\"用户名\") = quillmere_login(name)) THEN "
                      "RAISE EXCEPTION '已经有用户名为 % 的帐户:数据库服务器上每个用户名只能有一个帐户!', name USING ERRCODE = 'QM002'; END IF; "
                      "PERFORM quillmere_set_login(name, secret, level); "
                      "INSERT INTO %1(\"用户名\", \"权限\", \"Id\", rowid) VALUES (name, level, id, row_id); END")
           .arg(accounts));
    fn(QStringLiteral("CREATE FUNCTION quillmere_account_added() RETURNS trigger LANGUAGE plpgsql %1").arg(definer),
       QStringLiteral("BEGIN PERFORM quillmere_add_login(NEW.\"用户名\", quillmere_secret(NEW.\"口令\"), NEW.\"权限\", NEW.\"Id\", NEW.rowid); "
                      "RETURN NEW; END"));
    fn(QStringLiteral("CREATE FUNCTION quillmere_account_changed() RETURNS trigger LANGUAGE plpgsql %1").arg(definer),
       QStringLiteral("DECLARE secret text := quillmere_secret(NEW.\"口令\"); BEGIN "
                      "IF NEW.\"用户名\" IS DISTINCT FROM OLD.\"用户名\" OR NEW.rowid IS DISTINCT FROM OLD.rowid THEN "
                      "RAISE EXCEPTION '数据库服务器上帐户的用户名不能修改!' USING ERRCODE = 'QM003'; END IF; "
                      "IF secret IS NOT NULL OR quillmere_group(NEW.\"权限\") <> quillmere_group(OLD.\"权限\") THEN "
                      "PERFORM quillmere_set_login(OLD.\"用户名\", secret, NEW.\"权限\"); END IF; "
                      "UPDATE %1 SET \"权限\" = NEW.\"权限\", \"Id\" = NEW.\"Id\" WHERE rowid = OLD.rowid; RETURN NEW; END")
           .arg(accounts));
    // A deleted account's rights go at once: out of its group, unable to log
    // in, its other sessions ended; the login itself goes at the next change.
    // The session that deletes its own account leaves the group as its
    // transaction commits (quillmere_account_gone), so that the rest of the
    // action can be stored.
    fn(QStringLiteral("CREATE FUNCTION quillmere_account_deleted() RETURNS trigger LANGUAGE plpgsql %1").arg(definer),
       QStringLiteral("DECLARE login text := quillmere_login(OLD.\"用户名\"); BEGIN "
                      "PERFORM quillmere_sweep(); "
                      "DELETE FROM %1 WHERE rowid = OLD.rowid; IF NOT FOUND THEN RETURN NULL; END IF; "
                      "IF quillmere_ours(login) THEN IF login <> session_user THEN PERFORM quillmere_ungroup(login); END IF; "
                      "EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', login); "
                      "PERFORM pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = login AND pid <> pg_backend_pid(); END IF; "
                      "RETURN OLD; END")
           .arg(accounts));
    fn(QStringLiteral("CREATE FUNCTION quillmere_account_gone() RETURNS trigger LANGUAGE plpgsql %1").arg(definer),
       QStringLiteral("DECLARE login text := quillmere_login(OLD.\"用户名\"); BEGIN "
                      "IF quillmere_ours(login) AND NOT EXISTS (SELECT 1 FROM %1 a WHERE quillmere_login(a.\"用户名\") = login) "
                      "AND NOT (SELECT rolcanlogin FROM pg_roles WHERE rolname = login) THEN PERFORM quillmere_ungroup(login); END IF; "
                      "RETURN NULL; END")
           .arg(accounts));
    for (const char *f : {"quillmere_account_gone()", "quillmere_ours(text)", "quillmere_ungroup(text)", "quillmere_sweep()", "quillmere_set_login(text, text, text)",
                          "quillmere_add_login(text, text, text, integer, bigint)", "quillmere_account_added()",
                          "quillmere_account_changed()", "quillmere_account_deleted()"})
        out << QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC").arg(QString::fromLatin1(f));
    return out;
}

// Revokes the functions of pg_catalog that match from everyone in this
// database; grants them to role, if given.
void restrictFunctions(pg::Connection &c, const QString &condition, const QString &role)
{
    const pg::Result fs = c.exec(QStringLiteral("SELECT oid::regprocedure::text FROM pg_proc WHERE pronamespace = "
                                                "'pg_catalog'::regnamespace AND (%1) ORDER BY 1").arg(condition));
    for (int i = 0; i < fs.rows(); ++i) {
        c.exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC").arg(fs.text(i, 0)));
        if (!role.isEmpty())
            c.exec(QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(fs.text(i, 0), quoteId(role)));
    }
}

// As the owner, on the account table's view and the hidden table behind
// it: the record of the office's logins, the functions and the triggers.
void installAccountFunctions(pg::Connection &c, const QString &schema)
{
    const QString accountTable = tableOf(sch::AccountFile);
    const QString hidden = QStringLiteral("quillmere_private.") + quoteId(accountTable), at = quoteId(accountTable),
                  sc = quoteId(schema);
    auto exec = [&c](const QString &sql) { c.exec(sql); };
    exec(QStringLiteral("CREATE TABLE quillmere_private.logins(login name PRIMARY KEY, role oid NOT NULL UNIQUE)"));
    exec(QStringLiteral("COMMENT ON COLUMN %1.\"口令\" IS 'quillmere:verifier'").arg(at));
    for (const QString &f : accountFunctions(schema))
        exec(f);
    exec(QStringLiteral("CREATE TRIGGER quillmere_account_added INSTEAD OF INSERT ON %1 FOR EACH ROW "
                        "EXECUTE FUNCTION quillmere_account_added()").arg(at));
    exec(QStringLiteral("CREATE TRIGGER quillmere_account_changed INSTEAD OF UPDATE ON %1 FOR EACH ROW "
                        "EXECUTE FUNCTION quillmere_account_changed()").arg(at));
    exec(QStringLiteral("CREATE TRIGGER quillmere_account_deleted INSTEAD OF DELETE ON %1 FOR EACH ROW "
                        "EXECUTE FUNCTION quillmere_account_deleted()").arg(at));
    // Deferred to the commit: a session that deleted its own account leaves
    // its group only then.
    exec(QStringLiteral("CREATE CONSTRAINT TRIGGER quillmere_account_gone AFTER DELETE ON %1 DEFERRABLE INITIALLY DEFERRED "
                        "FOR EACH ROW EXECUTE FUNCTION %2.quillmere_account_gone()").arg(hidden, sc));
}

// The change log to the office's groups: every login may read it (the
// program's backups carry it, whoever takes them); the administrators,
// whose actions store something, write it through its functions only.
void grantServerLog(pg::Connection &c, const QString &database)
{
    const QString admins = quoteId(pg::adminGroup(database)), users = quoteId(pg::userGroup(database));
    c.exec(QStringLiteral("GRANT SELECT ON %1 TO %2, %3").arg(quoteId(store::ChangeLogTable), admins, users));
    for (const char *f : {pg::LogWriter, pg::LogTakeBack})
        c.exec(QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(QString::fromLatin1(f), admins));
}

} // namespace

bool hasPersonalLogins(pg::Connection &c) { return pg::hasPersonalLogins(c); }

bool addServerLog(pg::Connection &c)
{
    const pg::Result who = c.exec(QStringLiteral(
        "SELECT current_database(), (SELECT rolsuper FROM pg_roles WHERE rolname = current_user)"));
    if (who.text(0, 1) != QLatin1String("t"))
        throw Error(QStringLiteral("建立变更记录要用数据库服务器的超级用户(例如 postgres)连接"));
    if (pg::hasChangeLog(c))
        return false;
    const QString database = who.text(0, 0);
    c.exec(QStringLiteral("SET LOCAL ROLE %1").arg(quoteId(pg::ownerRole(database))));
    createServerLog(c);
    grantServerLog(c, database);
    c.exec(QStringLiteral("RESET ROLE"));
    return true;
}

QStringList movePasswordsToLogins(pg::Connection &c)
{
    const pg::Result who = c.exec(QStringLiteral(
        "SELECT current_database(), current_schema(), (SELECT rolsuper FROM pg_roles WHERE rolname = current_user)"));
    const QString database = who.text(0, 0), schema = who.text(0, 1);
    if (who.text(0, 2) != QLatin1String("t"))
        throw Error(QStringLiteral("建立本系统的登录名和组要用数据库服务器的超级用户(例如 postgres)连接"));
    if (pg::hasPersonalLogins(c))
        throw Error(QStringLiteral("数据库 '%1' 上已经有本系统的登录名和组").arg(database));
    if (pg::rolePrefix(database).toUtf8().size() > pg::LongestRolePrefix)
        throw Error(QStringLiteral("数据库名 '%1' 太长:登录名以数据库名开头,数据库名最多 %2 个字节(每个 . 和 \\ 算两个字节)")
                        .arg(database)
                        .arg(pg::LongestRolePrefix));
    const QString accountTable = tableOf(sch::AccountFile);
    if (c.exec(QByteArray("SELECT to_regclass(quote_ident($1))"), {QVariant(accountTable)}).isNull(0, 0))
        throw Error(QStringLiteral("数据库 '%1' 上没有本系统的数据表").arg(database));
    const pg::Result twice = c.exec(QStringLiteral("SELECT coalesce(\"用户名\", '') FROM %1 GROUP BY 1 HAVING count(*) > 1 "
                                                   "OR coalesce(\"用户名\", '') = '' ORDER BY 1")
                                        .arg(quoteId(accountTable)));
    if (twice.rows() > 0) {
        QStringList names;
        for (int i = 0; i < twice.rows(); ++i)
            names << u'\'' + twice.text(i, 0) + u'\'';
        throw Error(QStringLiteral("帐户表中这些用户名为空或有不止一个帐户:%1。数据库服务器上每个用户名只能有一个登录名:"
                                   "请先在原来的程序中删去多余的帐户")
                        .arg(names.join(QStringLiteral(", "))));
    }

    const QString owner = quoteId(pg::ownerRole(database)), admins = quoteId(pg::adminGroup(database)),
                  users = quoteId(pg::userGroup(database)), db = quoteId(database), sc = quoteId(schema);
    QStringList records;
    for (const QString &f : sch::fileNames()) {
        if (f != sch::AccountFile)
            records << quoteId(tableOf(f));
    }
    auto exec = [&c](const QString &sql) { c.exec(sql); };

    // The login that owned the tables (the one every PC shared), if not the
    // superuser: it may log in no more afterwards.
    const pg::Result shared = c.exec(QByteArray("SELECT r.rolname FROM pg_class t JOIN pg_roles r ON r.oid = t.relowner "
                                                "WHERE t.oid = to_regclass(quote_ident($1)) AND NOT r.rolsuper AND r.rolcanlogin"),
                                     {QVariant(accountTable)});

    // As the superuser: the roles, the database, the schema and the tables
    // change hands; nobody else may create anything or take the office's
    // write lock (holding it would stop every administrator's writes).
    exec(QStringLiteral("CREATE ROLE %1 NOLOGIN CREATEROLE").arg(owner));
    exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(admins));
    exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(users));
    exec(QStringLiteral("GRANT %1, %2 TO %3 WITH ADMIN OPTION").arg(admins, users, owner));
    exec(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(db, owner));
    exec(QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(db));
    exec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2, %3").arg(db, admins, users));
    exec(QStringLiteral("ALTER SCHEMA %1 OWNER TO %2").arg(sc, owner));
    exec(QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(sc));
    // Only the groups may connect; a session whose account was deleted is
    // told that it may no longer read the tables, not that there are none.
    exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO PUBLIC").arg(sc));
    QStringList ours = records;
    ours << quoteId(accountTable) << QStringLiteral("quillmere_tables");
    for (const QString &t : ours)
        exec(QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(t, owner));
    exec(QStringLiteral("ALTER FUNCTION quillmere_count() OWNER TO %1").arg(owner));
    // The change log, made first where an earlier version left none, is the
    // owner's too: its functions write the entries in the owner's right.
    if (!pg::hasChangeLog(c))
        createServerLog(c);
    exec(QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(quoteId(store::ChangeLogTable), owner));
    for (const char *f : {pg::LogWriter, pg::LogTakeBack})
        exec(QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(QString::fromLatin1(f), owner));
    for (const QString &f : sch::fileNames())
        exec(QStringLiteral("ALTER FUNCTION %1() OWNER TO %2").arg(quoteId(tableOf(f) + QStringLiteral("_auto")), owner));
    // The write lock's functions are the administrators' only; large
    // objects nobody's: a login that owns or was granted one could not be
    // dropped.
    restrictFunctions(c, QStringLiteral("proname LIKE 'pg\\_%advisory%'"), pg::adminGroup(database));
    restrictFunctions(c, QStringLiteral("proname LIKE 'lo\\_%' OR proname IN ('loread', 'lowrite')"), QString());
    // As the owner: what it makes is its own, and the logins it creates are
    // its to drop again.
    exec(QStringLiteral("SET LOCAL ROLE %1").arg(owner));
    exec(QStringLiteral("CREATE SCHEMA quillmere_private"));
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO quillmere_old_accounts").arg(quoteId(accountTable)));
    const QString hidden = QStringLiteral("quillmere_private.") + quoteId(accountTable);
    exec(QStringLiteral("CREATE TABLE %1(\"用户名\" varchar(50) COLLATE \"C\", \"权限\" varchar(50) COLLATE \"C\", "
                        "\"Id\" integer, rowid bigint NOT NULL UNIQUE)").arg(hidden));
    const QString at = quoteId(accountTable);
    exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %3.%4()")
             .arg(quoteId(accountTable + QStringLiteral("_auto")), hidden, sc, quoteId(accountTable + QStringLiteral("_auto"))));
    exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 REFERENCING NEW TABLE AS changed FOR EACH STATEMENT "
                        "EXECUTE FUNCTION %3.quillmere_count()").arg(quoteId(accountTable + QStringLiteral("_added")), hidden, sc));
    exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 REFERENCING OLD TABLE AS changed FOR EACH STATEMENT "
                        "EXECUTE FUNCTION %3.quillmere_count()").arg(quoteId(accountTable + QStringLiteral("_removed")), hidden, sc));
    // The program reads the account table as before; its password field is
    // always empty, and takes a password only as its verifier.
    exec(QStringLiteral("CREATE VIEW %1 AS SELECT \"用户名\", NULL::bytea AS \"口令\", \"权限\", \"Id\", rowid FROM %2")
             .arg(at, hidden));
    installAccountFunctions(c, schema);
    exec(QStringLiteral("GRANT SELECT ON %1, quillmere_tables, %2 TO %3").arg(records.join(QStringLiteral(", ")), at, users));
    exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1, %2 TO %3").arg(records.join(QStringLiteral(", ")), at, admins));
    exec(QStringLiteral("GRANT SELECT, UPDATE ON quillmere_tables TO %1").arg(admins));
    grantServerLog(c, database);

    // Each account becomes a login, its password sent as its verifier; the
    // table that held the passwords goes (its file with it), and the count
    // starts again from the logins.
    const pg::Result old = c.exec(QStringLiteral("SELECT \"用户名\", \"口令\", \"权限\", \"Id\", rowid FROM quillmere_old_accounts ORDER BY rowid"));
    QStringList logins;
    for (int i = 0; i < old.rows(); ++i) {
        const QByteArray stored = old.isNull(i, 1) ? QByteArray() : old.value(i, 1).toByteArray();
        c.exec(QByteArray("SELECT quillmere_add_login($1, $2, $3, $4, $5)"),
               {old.value(i, 0), QVariant(QString::fromLatin1(pg::verifierOfStored(c, stored))), old.value(i, 2), old.value(i, 3),
                old.value(i, 4)});
        logins << old.text(i, 0);
    }
    exec(QStringLiteral("DROP TABLE quillmere_old_accounts"));
    c.exec(QByteArray("UPDATE quillmere_tables SET records = (SELECT count(*) FROM ") + hidden.toUtf8()
               + "), version = version + 1 WHERE name = $1",
           {QVariant(accountTable)});
    exec(QStringLiteral("RESET ROLE"));
    for (int i = 0; i < shared.rows(); ++i)
        exec(QStringLiteral("ALTER ROLE %1 NOLOGIN PASSWORD NULL").arg(quoteId(shared.text(i, 0))));
    return logins;
}

bool bringLoginsUpToDate(pg::Connection &c)
{
    const pg::Result who = c.exec(QStringLiteral(
        "SELECT current_database(), current_schema(), (SELECT rolsuper FROM pg_roles WHERE rolname = current_user), "
        "to_regclass('quillmere_private.logins') IS NOT NULL"));
    const QString database = who.text(0, 0), schema = who.text(0, 1);
    if (who.text(0, 2) != QLatin1String("t"))
        throw Error(QStringLiteral("更新本系统的登录名和组要用数据库服务器的超级用户(例如 postgres)连接"));
    if (who.text(0, 3) == QLatin1String("t"))
        return false;
    if (pg::rolePrefix(database).toUtf8().size() > pg::LongestRolePrefix)
        throw Error(QStringLiteral("数据库名 '%1' 太长:登录名以数据库名开头,数据库名最多 %2 个字节(每个 . 和 \\ 算两个字节)")
                        .arg(database)
                        .arg(pg::LongestRolePrefix));
    auto exec = [&c](const QString &sql) { c.exec(sql); };
    // The earlier names began with the database's name as it is.
    auto rename = [&](const QString &from, const QString &to) {
        if (from != to && c.exec(QByteArray("SELECT 1 FROM pg_roles WHERE rolname = $1"), {QVariant(from)}).rows() > 0)
            exec(QStringLiteral("ALTER ROLE %1 RENAME TO %2").arg(quoteId(from), quoteId(to)));
    };
    rename(database + QStringLiteral(":owner"), pg::ownerRole(database));
    rename(database + QStringLiteral(":admin"), pg::adminGroup(database));
    rename(database + QStringLiteral(":user"), pg::userGroup(database));
    const QString hidden = QStringLiteral("quillmere_private.") + quoteId(tableOf(sch::AccountFile));
    const pg::Result users = c.exec(QStringLiteral("SELECT \"用户名\" FROM %1").arg(hidden));
    for (int i = 0; i < users.rows(); ++i) {
        const QString user = users.text(i, 0);
        const QString plain = database + u'.' + user;
        rename(plain.toUtf8().size() <= 63 ? plain
                                           : database + u'.' +
                                                 QString::fromLatin1(QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Md5).toHex()),
               pg::loginRole(database, user));
    }
    restrictFunctions(c, QStringLiteral("proname LIKE 'lo\\_%' OR proname IN ('loread', 'lowrite')"), QString());
    exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO PUBLIC").arg(quoteId(schema)));

    exec(QStringLiteral("SET LOCAL ROLE %1").arg(quoteId(pg::ownerRole(database))));
    for (const char *f : {"quillmere_account_added()", "quillmere_account_changed()", "quillmere_account_deleted()",
                          "quillmere_add_login(text, bytea, text, integer, bigint)", "quillmere_sweep()", "quillmere_group(text)",
                          "quillmere_password(bytea)", "quillmere_login(text)"})
        exec(QStringLiteral("DROP FUNCTION IF EXISTS %1 CASCADE").arg(QString::fromLatin1(f)));
    installAccountFunctions(c, schema);
    // The logins of today's accounts in one of the office's groups are the
    // office's own; the owner may end their sessions and drop what they hold.
    const pg::Result ours = c.exec(QStringLiteral(
        "INSERT INTO quillmere_private.logins SELECT DISTINCT r.rolname, r.oid FROM pg_roles r JOIN %1 a "
        "ON r.rolname = quillmere_login(a.\"用户名\") JOIN pg_auth_members m ON m.member = r.oid "
        "WHERE NOT r.rolsuper AND m.roleid IN (SELECT oid FROM pg_roles WHERE rolname IN (quillmere_group('1'), quillmere_group('2'))) "
        "RETURNING login").arg(hidden));
    for (int i = 0; i < ours.rows(); ++i)
        exec(QStringLiteral("GRANT %1 TO %2").arg(quoteId(ours.text(i, 0)), quoteId(pg::ownerRole(database))));
    exec(QStringLiteral("RESET ROLE"));
    return true;
}

void addLogin(pg::Connection &c, const QString &user, const QString &password, const QString &right)
{
    QByteArray stored = store::cp936::encode(password);
    ScramblePassword(stored);
    // Through the view the server takes the verifier only.
    if (pg::hasPersonalLogins(c))
        stored = pg::verifierOfStored(c, stored);
    c.exec(QByteArray("INSERT INTO ") + quoteId(tableOf(sch::AccountFile)).toUtf8() + "(\"用户名\", \"口令\", \"权限\") VALUES ($1, $2, $3)",
           {QVariant(user), QVariant(stored), QVariant(right)});
}

} // namespace tools
