#include "office/Changes.h"

#include "core/Error.h"
#include "data/Table.h"
#include "db/Engine.h"
#include "db/StoredTable.h"
#include "office/DataModule.h"
#include "office/Schema.h"

#include <QDir>

#include <algorithm>
#include <set>

namespace office {

namespace {

using store::Change;
using store::LogEntry;

// The data module's table of each stored table's name.
store::StoredTable *fileOf(const QString &table)
{
    for (store::TTable *t : {DM1->Table_stud, DM1->Table_Class, DM1->Table_Object, DM1->Table_Object_Jh,
                             DM1->Table_Scroce_2, DM1->Table_longin}) {
        if (t->file() && t->file()->table() == table)
            return t->file();
    }
    return nullptr;
}

store::Engine *engine()
{
    store::StoredTable *f = DM1 && DM1->Table_stud ? DM1->Table_stud->file() : nullptr;
    if (!f)
        throw store::Error(QStringLiteral("数据表没有打开"));
    return &f->engine();
}

const LogEntry *find(const std::vector<LogEntry> &log, qint64 id)
{
    for (const LogEntry &e : log) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

QString entryText(const LogEntry &e)
{
    return QStringLiteral("第 %1 项 (%2 %3 %4)").arg(e.id).arg(e.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.login, e.operation);
}

// The numbers the entry's deletions took out of the renumbered column, in order.
std::vector<qint64> holesOf(const LogEntry &e, const Change &renumber)
{
    std::vector<qint64> holes;
    for (const Change &c : e.changes) {
        if (c.kind != Change::Kind::Delete || c.table != renumber.table)
            continue;
        const int col = int(c.columns.indexOf(renumber.column));
        if (col < 0 || size_t(col) >= c.before.size())
            continue;
        const qint64 n = c.before[size_t(col)].toLongLong();
        if (n >= renumber.from)
            holes.push_back(n);
    }
    std::sort(holes.begin(), holes.end());
    return holes;
}

} // namespace

std::vector<LogEntry> readLog(const QDateTime &since) { return engine()->readLog(since); }

std::vector<LogEntry> readLogAt(const QString &dataDir, const QDateTime &since)
{
    store::TTable students(QStringLiteral("LogStudents"));
    students.setDatabaseName(dataDir);
    students.setTableName(QDir(dataDir).filePath(store::schema::StudentFile));
    students.open();
    return students.file()->engine().readLog(since);
}

QString undoRefusal(const std::vector<LogEntry> &log, qint64 id)
{
    const LogEntry *e = find(log, id);
    if (!e)
        return QStringLiteral("变更记录中没有第 %1 项").arg(id);
    if (e->undoes > 0)
        return QStringLiteral("%1 是一次撤销,不能再撤销").arg(entryText(*e));
    std::set<std::pair<QString, qint64>> records;
    std::set<QString> renumbered;
    for (const Change &c : e->changes) {
        if (!fileOf(c.table))
            return QStringLiteral("%1 改动的表 '%2' 没有打开").arg(entryText(*e), c.table);
        if (c.kind == Change::Kind::Delete && !c.secret.isEmpty())
            return QStringLiteral("%1 删除的帐户的口令不记入变更记录,无法恢复,请在帐户管理中重新添加").arg(entryText(*e));
        if (c.kind == Change::Kind::Replace)
            return QStringLiteral("%1 用备份替换了全部记录,不能撤销;需要时请再恢复另一个备份").arg(entryText(*e));
        if (c.kind == Change::Kind::Renumber) {
            if (!c.distinct)
                return QStringLiteral("%1 之前 %2 的%3不连续,无法恢复原来的%3").arg(entryText(*e), c.table, c.column);
            renumbered.insert(c.table);
        } else {
            records.emplace(c.table, c.rowid);
        }
    }
    // A later entry undone since, and its undo, gave the records back as
    // they were: together they stand in nobody's way.
    std::set<qint64> undone;
    for (const LogEntry &later : log) {
        if (later.id > e->id && later.undoes > e->id)
            undone.insert(later.undoes);
    }
    for (const LogEntry &later : log) {
        if (later.id <= e->id)
            continue;
        if (later.undoes == e->id)
            return QStringLiteral("%1 已经撤销过了 (%2)").arg(entryText(*e), entryText(later));
        if (undone.count(later.id) || later.undoes > e->id)
            continue;
        for (const Change &c : later.changes) {
            const bool sameRecord = c.kind != Change::Kind::Renumber && records.count({c.table, c.rowid});
            const bool renumberedSince = c.kind == Change::Kind::Renumber && renumbered.count(c.table);
            // A restore replaced the table's records since.
            const bool replaced = c.kind == Change::Kind::Replace &&
                                  (renumbered.count(c.table) ||
                                   std::any_of(records.begin(), records.end(), [&](const auto &r) { return r.first == c.table; }));
            if (sameRecord || renumberedSince || replaced)
                return QStringLiteral("%1 之后,%2 又改动了同样的记录,请先撤销那一项").arg(entryText(*e), entryText(later));
        }
    }
    return QString();
}

qint64 lastOwnEntry(const std::vector<LogEntry> &log, const QString &login, const QString &host,
                    const QStringList &tables)
{
    std::set<qint64> undone;
    for (const LogEntry &e : log) {
        if (e.undoes > 0)
            undone.insert(e.undoes);
    }
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        const LogEntry &e = *it;
        if (e.login != login || e.host != host || e.undoes > 0 || undone.count(e.id))
            continue;
        const bool mine = std::any_of(e.changes.begin(), e.changes.end(),
                                      [&](const Change &c) { return tables.contains(c.table); });
        if (mine)
            return e.id;
    }
    return 0;
}

void undo(const Clerk &clerk, qint64 id)
{
    requireMayChange(clerk);
    store::Engine *eng = engine();
    // Under the files' write lock, nobody can add an entry before this
    // one's; a server's clerks can, and are looked for again below.
    eng->beginWrite();
    const std::vector<LogEntry> log = eng->readLog(QDateTime());
    const QString refusal = undoRefusal(log, id);
    if (!refusal.isEmpty())
        throw store::Error(refusal);
    const LogEntry &e = *find(log, id);
    const store::Operation op(QStringLiteral("撤销: %1").arg(e.operation), e.id);
    std::set<store::StoredTable *> touched;
    for (auto it = e.changes.rbegin(); it != e.changes.rend(); ++it) {
        const Change &c = *it;
        store::StoredTable &file = *fileOf(c.table);
        touched.insert(&file);
        const bool stored = c.kind != Change::Kind::Renumber && !file.fetchStored(c.rowid).empty();
        switch (c.kind) {
        case Change::Kind::Insert:
            if (!stored)
                throw store::Error(QStringLiteral("表 '%1' 中 %2 添加的记录已不存在").arg(c.table, entryText(e)));
            file.remove(c.rowid, 0, true);
            break;
        case Change::Kind::Update: {
            if (!stored)
                throw store::Error(QStringLiteral("表 '%1' 中 %2 修改的记录已不存在").arg(c.table, entryText(e)));
            // A password the log does not hold stays as it is.
            std::vector<bool> dirty(c.before.size(), true);
            for (size_t i = 0; i < dirty.size() && i < size_t(c.columns.size()); ++i)
                dirty[i] = !c.secret.contains(c.columns[int(i)]);
            file.update(c.rowid, c.before, dirty, 0, true);
            break;
        }
        case Change::Kind::Delete:
            if (stored)
                throw store::Error(QStringLiteral("表 '%1' 中 %2 删除的记录的位置已被占用").arg(c.table, entryText(e)));
            file.restoreRecord(c.rowid, c.before);
            break;
        case Change::Kind::Renumber:
            file.openHoles(file.columnIndex(c.column), holesOf(e, c));
            break;
        case Change::Kind::Replace:
            break; // refused above
        }
    }
    // An engine without one write lock for all its tables (a server) lets
    // another clerk store a change of the same records between the check
    // above and the writes: now that this action holds each record it
    // wrote, a change stored before is in the log, and a later one waits
    // for this action and then finds the records changed.
    const QString late = undoRefusal(eng->readLog(QDateTime()), id);
    if (!late.isEmpty())
        throw store::Error(late);
    for (store::StoredTable *f : touched)
        f->invalidateAll();
    // The windows' views of those tables show the records given back.
    for (store::TTable *t : {DM1->Table_stud, DM1->Table_Class, DM1->Table_Object, DM1->Table_Object_Jh,
                             DM1->Table_Object_Jh2, DM1->Table_Scroce_1, DM1->Table_Scroce_2, DM1->Table_longin}) {
        if (t && t->active() && touched.count(t->file()))
            t->refresh();
    }
}

} // namespace office
