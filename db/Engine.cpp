// The engine's own members, and the registry of every engine the program
// has open (db/Engines.h).
#include "db/Engine.h"

#include "core/Action.h"
#include "db/EngineObserver.h"
#include "db/Engines.h"
#include "db/StoredTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

namespace store {

namespace {

// Process-wide state for every engine: the open engines by key, the settings read from the
// configuration file, the login, the engines inside a transaction, and the observer told of
// rollbacks.
struct Registry {
    // Weak pointers do not keep an engine alive. Once its owners let it go, sharedEngine makes a
    // new one and commitAll drops the dead slot.
    std::map<QString, std::weak_ptr<Engine>> engines;
    QString configFile;
    // serverOverride comes from setEngineServer and wins over the file's connection whenever it is
    // not empty.
    QString server, serverOverride;
    QString backupFolder;
    QString loginUser, loginPassword;
    // Cleared by setEngineConfigFile, endEngines and resetEngines, so the next getter reads the
    // file again.
    bool configRead = false;
    int busyTimeout = 5000;
    // Strong references keep each engine alive while its transaction is open. setInTransaction
    // adds and removes them.
    std::vector<std::shared_ptr<Engine>> writing; // engines in a transaction
    // A one-shot flag: takeCommitFailureForTesting reads it and clears it.
    bool failNextCommit = false;
    EngineObserver *observer = nullptr;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Reads an INI-like file of [SECTION] headers and key=value lines, comparing section and key names
// in upper case. Only CONNECTION under SERVER, FOLDER under BACKUP, and BUSYTIMEOUT in any other
// section (or before any header) are used, and a later line overrides an earlier one.
void readConfig()
{
    Registry &r = registry();
    if (r.configRead)
        return;
    r.configRead = true;
    // The defaults are put back before each read, so a re-read after a change of file keeps no
    // stale value.
    r.busyTimeout = 5000; // what a missing file or value means
    r.server.clear();
    r.backupFolder.clear();
    if (r.configFile.isEmpty())
        return;
    QFile f(r.configFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return; // no file: the defaults hold
    QString section;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // "[ server ]" becomes the section "SERVER".
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toUpper();
            continue;
        }
        // Lines without '=' are skipped, such as blank lines and headers.
        const int eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toUpper();
        const QString text = line.mid(eq + 1).trimmed();
        bool ok = false;
        // Only BUSYTIMEOUT uses the number. "abc" or "-1" leave the timeout as it was.
        const int value = text.toInt(&ok);
        if (section == QLatin1String("SERVER")) {
            if (key == QLatin1String("CONNECTION"))
                r.server = text;
        } else if (section == QLatin1String("BACKUP")) {
            if (key == QLatin1String("FOLDER"))
                r.backupFolder = text;
        } else if (key == QLatin1String("BUSYTIMEOUT") && ok && value >= 0) {
            r.busyTimeout = value;
        }
    }
}

} // namespace

void setEngineConfigFile(const QString &path)
{
    registry().configFile = path;
    registry().configRead = false;
}

int engineBusyTimeout()
{
    readConfig();
    return registry().busyTimeout;
}

QString engineServer()
{
    readConfig();
    return registry().serverOverride.isEmpty() ? registry().server : registry().serverOverride;
}

QString engineBackupFolder()
{
    readConfig();
    return registry().backupFolder;
}

void setEngineServer(const QString &conninfo) { registry().serverOverride = conninfo; }

bool engineWantsLogin()
{
    const QString server = engineServer().trimmed();
    if (server.isEmpty())
        return false;
    // A URI names its user before the host ("postgresql://clerk@host/db") or
    // among its parameters; the key/value form has a "user=" of its own.
    static const QRegularExpression uriUser(QStringLiteral("^postgres(?:ql)?://[^/?]*@|[?&]user="));
    // The name must start the text or follow whitespace, so "superuser=" does not count as a user.
    static const QRegularExpression keyUser(QStringLiteral("(?:^|\\s)user\\s*="));
    if (server.startsWith(QLatin1String("postgres")) && server.contains(QLatin1String("://")))
        return !uriUser.match(server).hasMatch();
    return !keyUser.match(server).hasMatch();
}

void setEngineLogin(const QString &user, const QString &password)
{
    Registry &r = registry();
    // The same credentials keep the open engines. New ones drop every engine only when the server
    // wants a login.
    if (r.loginUser == user && r.loginPassword == password)
        return;
    r.loginUser = user;
    r.loginPassword = password;
    // An engine of another login (or of a refused attempt) is not reused.
    if (engineWantsLogin())
        r.engines.clear();
}

QString engineLoginUser() { return registry().loginUser; }

QString engineLoginPassword() { return registry().loginPassword; }

void setEngineObserver(EngineObserver *observer) { registry().observer = observer; }

// make is called only when no live engine holds the key. A null result is stored too, so the next
// call calls make again.
std::shared_ptr<Engine> sharedEngine(const QString &key, const std::function<std::shared_ptr<Engine>()> &make)
{
    auto &slot = registry().engines[key];
    if (auto e = slot.lock())
        return e;
    std::shared_ptr<Engine> e = make();
    slot = e;
    return e;
}

// Tries every live engine even after one fails, then throws the first failure's text. Expired
// slots are removed along the way.
void commitAll()
{
    QString firstError;
    for (auto it = registry().engines.begin(); it != registry().engines.end();) {
        if (auto e = it->second.lock()) {
            try {
                e->commit();
            } catch (const Error &err) {
                if (firstError.isEmpty())
                    firstError = err.text();
            }
            ++it;
        } else {
            it = registry().engines.erase(it);
        }
    }
    if (!firstError.isEmpty())
        throw Error(firstError);
}

// The observer is told first, then each engine rolls back. Errors are only warned about, so one
// failure never stops the other engines' rollbacks.
void rollbackAll()
{
    // The error that made the action fail is the one the user is shown; a
    // view that cannot be read again now (a server gone) is read later.
    if (EngineObserver *observer = registry().observer) {
        try {
            observer->rollingBack(action::current());
        } catch (const Error &e) {
            qWarning("%s", qPrintable(e.text()));
        }
    }
    for (auto &entry : registry().engines) {
        if (auto e = entry.second.lock()) {
            try {
                e->rollback();
            } catch (const Error &err) {
                qWarning("%s", qPrintable(err.text()));
            }
        }
    }
}

// Each engine syncs on its own. A failure is warned about and the loop goes on.
void syncAll(bool userAction)
{
    for (auto &entry : registry().engines) {
        if (auto e = entry.second.lock()) {
            try {
                e->syncExternal(userAction);
            } catch (const Error &err) {
                qWarning("%s", qPrintable(err.text()));
            }
        }
    }
}

void endEngines()
{
    // What an unfinished action wrote goes with it; nothing is committed.
    for (auto &entry : registry().engines) {
        if (auto e = entry.second.lock()) {
            try {
                e->rollback();
            } catch (const Error &) {
            }
        }
    }
    // Dropping the strong references in writing lets the rolled-back engines be destroyed along
    // with the registry's slots.
    registry().writing.clear();
    registry().engines.clear();
    registry().configRead = false;
}

// Unlike endEngines, this commits, ignores any failure, and leaves writing as it is.
void resetEngines()
{
    try {
        commitAll();
    } catch (const Error &) {
    }
    registry().engines.clear();
    registry().configRead = false;
}

// -------------------------------------------------------------- LongWork

namespace {

// One callback serves the whole process. LongWork objects nest, each saving and restoring the one
// before it.
LongWork::Tick &currentTick()
{
    static LongWork::Tick tick;
    return tick;
}

} // namespace

LongWork::LongWork(Tick tick) : m_saved(std::move(currentTick())) { currentTick() = std::move(tick); }

LongWork::~LongWork() { currentTick() = std::move(m_saved); }

// Does nothing when no callback is installed.
void LongWork::tick(qint64 done, qint64 total)
{
    if (currentTick())
        currentTick()(done, total);
}

// ---------------------------------------------------------------- Engine

Engine::~Engine() = default;

// The default takes no lock on the table and ignores both arguments. It only begins a write.
void Engine::lockTable(const StoredTable &, bool) { beginWrite(); }

// Tries the exact name first and then any file, hidden ones included, whose name matches ignoring
// case, so "student.db" finds "STUDENT.DB". The first match in listing order wins.
QString Engine::resolveFile(const QString &dir, const QString &name)
{
    QDir d(dir);
    if (!d.exists())
        throw Error(QStringLiteral("数据目录 '%1' 不存在").arg(QDir::toNativeSeparators(dir)));
    const QString exact = d.filePath(name);
    if (QFileInfo(exact).isFile())
        return QDir::cleanPath(QFileInfo(exact).absoluteFilePath());
    const QString wanted = name.toLower();
    const QStringList entries = d.entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.toLower() == wanted)
            return QDir::cleanPath(d.absoluteFilePath(entry));
    }
    throw Error(QStringLiteral("找不到表文件 '%1'").arg(QDir::toNativeSeparators(d.filePath(name))));
}

qint64 Engine::countRecords(StoredTable &file)
{
    Statement st = file.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(file.qualifiedTable()));
    // Gives 0 when the query returns no row.
    return st.step() ? st.columnInt64(0) : 0;
}

// The key comes from locate, and a live cached table for that key is reused. A new one holds this
// engine through shared_from_this, so the engine must be owned by a shared_ptr.
std::shared_ptr<StoredTable> Engine::openTable(const QString &path)
{
    QString schema;
    const QString key = locate(path, &schema);
    auto found = m_files.find(key);
    if (found != m_files.end()) {
        if (auto f = found->second.lock())
            return f;
    }
    auto f = std::make_shared<StoredTable>(shared_from_this(), key, schema);
    m_files[key] = f;
    return f;
}

// Blanks each secret column's values by position and records its name. The first change of a batch
// captures the current Operation name and undo id, so changes made later under other names do not
// alter them.
void Engine::logChange(Change change)
{
    // A password never goes into the log, in any form.
    for (int i = 0; i < change.columns.size(); ++i) {
        if (!isSecretField(change.columns[i]))
            continue;
        change.secret << change.columns[i];
        // Before or after may be shorter than the columns, for example empty, so only positions
        // that exist are blanked.
        for (auto *values : {&change.before, &change.after}) {
            if (size_t(i) < values->size())
                (*values)[size_t(i)] = QVariant();
        }
    }
    if (m_changes.empty()) {
        m_changesOperation = Operation::current();
        m_changesUndo = Operation::currentUndoes();
    }
    m_changes.push_back(std::move(change));
}

// Returns no entries whatever time is given.
std::vector<LogEntry> Engine::readLog(const QDateTime &) { return {}; }

// Builds one entry from the pending batch and does nothing if there is none. Without an operation
// name, describeChanges supplies one.
void Engine::writePendingLog()
{
    if (m_changes.empty())
        return;
    LogEntry e;
    e.at = QDateTime::currentDateTime();
    e.login = logLogin();
    e.program = logProgram();
    e.host = QSysInfo::machineHostName();
    e.operation = m_changesOperation.isEmpty() ? describeChanges(m_changes) : m_changesOperation;
    e.undoes = m_changesUndo;
    e.changes = std::move(m_changes);
    // A moved-from vector has an unspecified state, so clearing it makes sure the next batch
    // starts empty.
    m_changes.clear();
    writeLog(e);
}

void Engine::setInTransaction(bool on)
{
    if (on == m_inTxn)
        return;
    m_inTxn = on;
    // Pending changes are dropped both when a transaction begins and when it ends, so a batch
    // never spans two transactions.
    m_changes.clear();
    auto &writing = registry().writing;
    if (on) {
        writing.push_back(shared_from_this());
    } else {
        // Not through shared_from_this: the engine may be in its destructor.
        std::erase_if(writing, [this](const std::shared_ptr<Engine> &e) { return e.get() == this; });
    }
}

// Invalidates a table only if its cached object is still alive.
void Engine::invalidate(const QString &key)
{
    auto it = m_files.find(key);
    if (it == m_files.end())
        return;
    if (auto f = it->second.lock())
        f->invalidateAll();
}

void Engine::invalidateEverything()
{
    for (auto &entry : m_files) {
        if (auto f = entry.second.lock())
            f->invalidateAll();
    }
}

void failNextCommitForTesting() { registry().failNextCommit = true; }

bool takeCommitFailureForTesting()
{
    const bool fail = registry().failNextCommit;
    registry().failNextCommit = false;
    return fail;
}

} // namespace store
