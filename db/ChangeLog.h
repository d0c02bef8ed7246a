// The change log: every transaction that stores something leaves one entry,
// written in the same transaction, naming who changed what, with each
// record's values before and after. Entries are what an undo works from.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace store {

// One record changed by a transaction, or one renumbering.
struct Change {
    // Replace: every record of the table put in place of what was there
    // (a restore); nothing of the records is kept, and no entry before it
    // can be undone in that table.
    enum class Kind : char { Insert = 'i', Update = 'u', Delete = 'd', Renumber = 'n', Replace = 'r' };
    Kind kind = Kind::Insert;
    QString table;          // the table's name (the file's base name)
    QStringList columns;    // the table's fields, in stored order
    qint64 rowid = 0;       // Insert, Update, Delete
    std::vector<QVariant> before, after;
    // Fields whose values the log never keeps (passwords): empty in before
    // and after.
    QStringList secret;
    // Renumber: the records whose column held from or more were numbered
    // on from from; distinct: the column held 1 ... n before.
    QString column;
    qint64 from = 0;
    bool distinct = false;
};

struct LogEntry {
    qint64 id = 0;
    QDateTime at;
    QString login, host, program, operation;
    qint64 undoes = 0; // the entry this one undid
    std::vector<Change> changes;
};

// An entry as a log table stores it, its changes in their stored form.
struct StoredLogEntry {
    qint64 id = 0;
    QDateTime at; // local time
    QString login, host, program, operation;
    qint64 undoes = 0;
    QString content;
};

// Who works with the records in this program: the login (the account's
// name) and the program's name; set at login.
void setLogIdentity(const QString &login, const QString &program);
QString logLogin();
QString logProgram();

// Whether the engines that keep a log write its entries: always in the
// program and its tools; the benchmark turns it off for a while to measure
// what the log costs.
void setChangeLogKept(bool kept);
bool changeLogKept();

// Fields the log never holds the values of, whatever table they are in
// (the accounts' passwords); set by whoever defines the tables.
void setSecretFields(const QStringList &names);
bool isSecretField(const QString &name);

// Names what the running action does ("删除学生"): the entry of the next
// transaction that stores something takes the innermost name given when its
// first change is made.
class Operation {
public:
    explicit Operation(const QString &name, qint64 undoes = 0);
    ~Operation();
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;
    static QString current();
    static qint64 currentUndoes();

private:
    QString m_saved;
    qint64 m_savedUndoes;
};

// An entry read from a log table, its changes decoded.
LogEntry decodeEntry(StoredLogEntry &&stored);

// The changes in the log's stored form (JSON) and back; a text that is not
// such a form gives no change.
QString encodeChanges(const std::vector<Change> &changes);
std::vector<Change> decodeChanges(const QString &text);
// A value of a change as the log's readers show it: a date as 1986-03-06
// (with its time only when it has one, whichever engine held it), bytes by
// their count, nothing for an empty field.
QString shownValue(const QVariant &v);
// What an entry does without a name of its own: "新增 学生信息表".
QString describeChanges(const std::vector<Change> &changes);

// The log's table: its file beside the six, and its fields as a table file
// (and a backup) declares them.
inline const QString ChangeLogFile = QStringLiteral("变更记录.DB");
inline const QString ChangeLogTable = QStringLiteral("变更记录");
inline constexpr const char *ChangeLogColumns = "\"序号\" INTEGER PRIMARY KEY, \"时间\" TEXT, \"登录\" TEXT, \"电脑\" TEXT, "
                                                "\"程序\" TEXT, \"操作\" TEXT, \"撤销\" INTEGER, \"内容\" TEXT";

} // namespace store
