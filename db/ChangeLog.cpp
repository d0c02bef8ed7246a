/*
 * Turns the records a transaction changed into compact JSON text and back, and holds the
 * process-wide settings the log reads: who is logged in, which program runs, which field names
 * have their values withheld, whether the log is written, and the name of the running operation.
 * Each value is wrapped in a one-key object whose key names its kind, so decoding gives back
 * dates, times, bytes and numbers instead of text. encodeChanges writes each table's field list
 * once under "fields" and every change under "changes", and decodeChanges gives each change its
 * table's list again. Operation objects nest: each saves the name and undo id before it and puts
 * them back when destroyed, so the innermost live one is current. shownValue and describeChanges
 * build the text that readers of the log see.
 */
#include "db/ChangeLog.h"

#include <atomic>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace store {

namespace {

// login and program are set by setLogIdentity; operation and undoes are set and restored by
// Operation objects.
struct Identity {
    QString login, program;
    QString operation;
    qint64 undoes = 0;
};

// A function-local static, so one instance serves the whole process and every function here reads
// the same values.
Identity &identity()
{
    static Identity i;
    return i;
}

// Values keep their kind: a date stays a date, bytes stay bytes, a number
// is never read back as text.
QJsonValue toJson(const QVariant &v)
{
    // Null and invalid values both become JSON null, which fromJson turns back into an invalid
    // QVariant.
    if (v.isNull() || !v.isValid())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        // Every integer kind goes under the same key as text, so it reads back as a qint64: a
        // Short 7 becomes {"i":"7"}.
        return QJsonObject{{QStringLiteral("i"), QString::number(v.toLongLong())}};
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough for a double to read back as the same double, so
        // 0.1 is written as 0.10000000000000001.
        return QJsonObject{{QStringLiteral("r"), QString::number(v.toDouble(), 'g', 17)}};
    case QMetaType::Bool:
        // A bool shares the integer key, so true is written {"i":"1"} and reads back as the
        // integer 1.
        return QJsonObject{{QStringLiteral("i"), v.toBool() ? QStringLiteral("1") : QStringLiteral("0")}};
    case QMetaType::QDate:
        return QJsonObject{{QStringLiteral("d"), v.toDate().toString(Qt::ISODate)}};
    case QMetaType::QDateTime:
        return QJsonObject{{QStringLiteral("t"), v.toDateTime().toString(Qt::ISODateWithMs)}};
    case QMetaType::QTime:
        return QJsonObject{{QStringLiteral("h"), v.toTime().toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        // Base64 uses only ASCII characters, so Latin-1 is enough to carry it as text.
        return QJsonObject{{QStringLiteral("x"), QString::fromLatin1(v.toByteArray().toBase64())}};
    default:
        // Any other type is stored as a bare JSON string, which fromJson returns as a QString.
        return v.toString();
    }
}

// Reverses toJson by testing the keys in a fixed order. A number, bool or array gives an empty
// object from toObject, so it falls through to an invalid QVariant, as does an object with none of
// the keys.
QVariant fromJson(const QJsonValue &j)
{
    if (j.isNull() || j.isUndefined())
        return QVariant();
    if (j.isString())
        return j.toString();
    const QJsonObject o = j.toObject();
    // Text that does not parse as a number gives 0.
    if (o.contains(QStringLiteral("i")))
        return QVariant(o.value(QStringLiteral("i")).toString().toLongLong());
    if (o.contains(QStringLiteral("r")))
        return QVariant(o.value(QStringLiteral("r")).toString().toDouble());
    if (o.contains(QStringLiteral("d")))
        return QDate::fromString(o.value(QStringLiteral("d")).toString(), Qt::ISODate);
    if (o.contains(QStringLiteral("t")))
        return QDateTime::fromString(o.value(QStringLiteral("t")).toString(), Qt::ISODateWithMs);
    if (o.contains(QStringLiteral("h")))
        return QTime::fromString(o.value(QStringLiteral("h")).toString(), Qt::ISODateWithMs);
    if (o.contains(QStringLiteral("x")))
        return QByteArray::fromBase64(o.value(QStringLiteral("x")).toString().toLatin1());
    return QVariant();
}

// Keeps order and length, so element i still matches the table's column i.
QJsonArray toJson(const std::vector<QVariant> &values)
{
    QJsonArray a;
    for (const QVariant &v : values)
        a.append(toJson(v));
    return a;
}

// Anything that is not an array gives an empty vector, so a missing "b" or "a" key decodes to
// empty before or after values.
std::vector<QVariant> valuesOf(const QJsonValue &j)
{
    std::vector<QVariant> out;
    for (const QJsonValue &v : j.toArray())
        out.push_back(fromJson(v));
    return out;
}

} // namespace

// logLogin and logProgram read these when an entry is written, so a later call changes only the
// entries written after it.
void setLogIdentity(const QString &login, const QString &program)
{
    identity().login = login;
    identity().program = program;
}

QString logLogin() { return identity().login; }

namespace {

// Set by setSecretFields. contains compares whole names with case.
QStringList &secretFields()
{
    static QStringList names;
    return names;
}

} // namespace

namespace {
// Atomic, so the flag can be set from one thread and read from another. It starts true.
std::atomic<bool> g_logKept{true};
} // namespace

void setChangeLogKept(bool kept) { g_logKept = kept; }
bool changeLogKept() { return g_logKept; }

void setSecretFields(const QStringList &names) { secretFields() = names; }
bool isSecretField(const QString &name) { return secretFields().contains(name); }
QString logProgram() { return identity().program; }

// Saves the outer operation first and then installs its own. Objects must be destroyed in the
// reverse order of creation, as scoped locals are, or an outer name would be put back too early.
Operation::Operation(const QString &name, qint64 undoes) : m_saved(identity().operation), m_savedUndoes(identity().undoes)
{
    identity().operation = name;
    identity().undoes = undoes;
}

Operation::~Operation()
{
    identity().operation = m_saved;
    identity().undoes = m_savedUndoes;
}

QString Operation::current() { return identity().operation; }
qint64 Operation::currentUndoes() { return identity().undoes; }

// The first change of a table decides that table's field list. Later changes of the same table
// write none of their own, so decoding gives them the first one's list.
QString encodeChanges(const std::vector<Change> &changes)
{
    // Each table's field names once, then the changes.
    QJsonObject fields;
    QJsonArray list;
    for (const Change &c : changes) {
        if (!fields.contains(c.table))
            fields.insert(c.table, QJsonArray::fromStringList(c.columns));
        // The kind's character becomes a one-character string, so Update is written "u".
        QJsonObject o{{QStringLiteral("k"), QString(QChar(char(c.kind)))}, {QStringLiteral("t"), c.table}};
        // A Replace keeps no record, so it carries nothing beyond its kind and table.
        if (c.kind == Change::Kind::Replace) {
            // The table alone.
        } else if (c.kind == Change::Kind::Renumber) {
            o.insert(QStringLiteral("c"), c.column);
            o.insert(QStringLiteral("f"), QString::number(c.from));
            o.insert(QStringLiteral("s"), c.distinct);
        } else {
            o.insert(QStringLiteral("id"), QString::number(c.rowid));
            // Empty value lists are left out, and valuesOf turns the missing key back into an
            // empty vector.
            if (!c.before.empty())
                o.insert(QStringLiteral("b"), toJson(c.before));
            if (!c.after.empty())
                o.insert(QStringLiteral("a"), toJson(c.after));
            if (!c.secret.isEmpty())
                o.insert(QStringLiteral("x"), QJsonArray::fromStringList(c.secret));
        }
        list.append(o);
    }
    // Gives text shaped like
    // {"fields":{"T":["a","b"]},"changes":[{"k":"u","t":"T","id":"5","b":[…],"a":[…]}]}.
    const QJsonObject doc{{QStringLiteral("fields"), fields}, {QStringLiteral("changes"), list}};
    return QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object gives an empty object, so it yields no changes.
std::vector<Change> decodeChanges(const QString &text)
{
    std::vector<Change> out;
    const QJsonObject doc = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonObject fields = doc.value(QStringLiteral("fields")).toObject();
    for (const QJsonValue &v : doc.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject o = v.toObject();
        Change c;
        const QString k = o.value(QStringLiteral("k")).toString();
        // A missing or unknown kind drops that change but keeps the rest. "iudnr" holds the
        // characters of the five kinds.
        if (k.size() != 1 || !QStringLiteral("iudnr").contains(k))
            continue;
        c.kind = Change::Kind(k.at(0).toLatin1());
        c.table = o.value(QStringLiteral("t")).toString();
        // A table that is missing from "fields" leaves the change with no columns.
        for (const QJsonValue &f : fields.value(c.table).toArray())
            c.columns << f.toString();
        if (c.kind == Change::Kind::Replace) {
        } else if (c.kind == Change::Kind::Renumber) {
            c.column = o.value(QStringLiteral("c")).toString();
            c.from = o.value(QStringLiteral("f")).toString().toLongLong();
            c.distinct = o.value(QStringLiteral("s")).toBool();
        } else {
            c.rowid = o.value(QStringLiteral("id")).toString().toLongLong();
            c.before = valuesOf(o.value(QStringLiteral("b")));
            c.after = valuesOf(o.value(QStringLiteral("a")));
            for (const QJsonValue &x : o.value(QStringLiteral("x")).toArray())
                c.secret << x.toString();
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Moves the strings out of stored, which is left emptied, and decodes the stored content into
// changes.
LogEntry decodeEntry(StoredLogEntry &&stored)
{
    LogEntry e;
    e.id = stored.id;
    e.at = stored.at;
    e.login = std::move(stored.login);
    e.host = std::move(stored.host);
    e.program = std::move(stored.program);
    e.operation = std::move(stored.operation);
    e.undoes = stored.undoes;
    e.changes = decodeChanges(stored.content);
    return e;
}

// Null or invalid gives an empty string, so an empty field shows as nothing.
QString shownValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        // Three bytes show as "(3 字节)", never their contents.
        return QStringLiteral("(%1 字节)").arg(v.toByteArray().size());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        // A date-time at exactly 00:00:00 is shown by its date alone. Any other time adds hours,
        // minutes and seconds.
        return t.toString(t.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

// Builds a verb followed by the table names.
QString describeChanges(const std::vector<Change> &changes)
{
    // The kind of the records' changes, and the tables they are in.
    std::map<QString, int> tables;
    bool inserted = false, updated = false, deleted = false;
    for (const Change &c : changes) {
        // The map keeps each table name once and sorts them, so the names come out in sorted order
        // whatever order the changes came in.
        tables.emplace(c.table, 0);
        inserted |= c.kind == Change::Kind::Insert;
        // Renumbering and replacing count as updates, so they always lead to the general verb.
        updated |= c.kind == Change::Kind::Update || c.kind == Change::Kind::Renumber || c.kind == Change::Kind::Replace;
        deleted |= c.kind == Change::Kind::Delete;
    }
    QString verb = QStringLiteral("修改");
    // The specific verb is chosen only when every change is of one kind. For example, inserts
    // alone in two tables give the insert verb and both names, while an insert mixed with a delete
    // gives the general verb.
    if (inserted && !updated && !deleted)
        verb = QStringLiteral("新增");
    else if (deleted && !inserted && !updated)
        verb = QStringLiteral("删除");
    QStringList names;
    for (const auto &t : tables)
        names << t.first;
    // With no changes, this returns the general verb, a space and no names.
    return verb + u' ' + names.join(QStringLiteral("、"));
}

} // namespace store
