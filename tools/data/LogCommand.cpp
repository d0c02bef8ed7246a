// log [--since DATE]: the change log's entries, one line each with its
// records below, for scripts.
#include "core/Error.h"
#include "db/ChangeLog.h"
#include "office/Changes.h"
#include "tools/data/Commands.h"

namespace datatool {

namespace {

// Renders a field for the listing: null or invalid values print as the empty marker, anything else
// through store::shownValue. Updates are compared through this function, so two values count as
// equal exactly when they print the same.
QString value(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QStringLiteral("(空)");
    return store::shownValue(v);
}

} // namespace

int logCommand(Context &context, const QStringList &args)
{
    // Stays an invalid QDateTime when --since is not given, and is passed to readLogAt as it is.
    QDateTime since;
    QStringList rest = args;
    const qsizetype at = rest.indexOf(QStringLiteral("--since"));
    if (at >= 0) {
        // --since needs a following argument that parses as yyyy-MM-dd; a missing or unparsable
        // one gives an invalid date and the Usage exit.
        const QDate day = at + 1 < rest.size() ? QDate::fromString(rest.at(at + 1), QStringLiteral("yyyy-MM-dd")) : QDate();
        if (!day.isValid()) {
            context.err << QStringLiteral("--since 后面要写日期,例如 2026-09-01\n") << usageText();
            return Usage;
        }
        // The given day counts from midnight, local time.
        since = QDateTime(day, QTime(0, 0));
        // Takes out only the first --since and its value, so anything left, a repeated --since
        // included, is refused as unknown below.
        rest.remove(at, 2);
    }
    if (!rest.isEmpty()) {
        context.err << QStringLiteral("不认识的参数 '%1'\n").arg(rest.first()) << usageText();
        return Usage;
    }
    try {
        for (const store::LogEntry &e : office::readLogAt(context.dataDir, since)) {
            // One tab-separated line per entry (id, time, login, host, program/operation), so a
            // script can split it on tabs.
            context.out << QStringLiteral("%1\t%2\t%3\t%4/%5\t%6")
                               .arg(e.id)
                               .arg(e.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.login, e.host, e.program, e.operation);
            // Only an entry whose undoes is above zero names the entry it undoes.
            if (e.undoes > 0)
                context.out << QStringLiteral("\t撤销第 %1 项").arg(e.undoes);
            context.out << u'\n';
            for (const store::Change &c : e.changes) {
                // Renumber and Replace carry no field values, so each prints a single line and
                // skips the field loop.
                if (c.kind == store::Change::Kind::Renumber) {
                    context.out << QStringLiteral("\t%1\t重新编号 %2 从 %3 起\n").arg(c.table, c.column).arg(c.from);
                    continue;
                }
                if (c.kind == store::Change::Kind::Replace) {
                    context.out << QStringLiteral("\t%1\t全部替换\n").arg(c.table);
                    continue;
                }
                QStringList fields;
                for (int i = 0; i < c.columns.size(); ++i) {
                    // before and after may be shorter than columns; a missing value becomes an
                    // invalid QVariant, which value() prints as the empty marker.
                    const QVariant was = size_t(i) < c.before.size() ? c.before[size_t(i)] : QVariant();
                    const QVariant now = size_t(i) < c.after.size() ? c.after[size_t(i)] : QVariant();
                    // For an update only changed fields are listed: before {A, 80} and after {A,
                    // 85} print just the second column as 80 → 85.
                    if (c.kind == store::Change::Kind::Update && value(was) == value(now))
                        continue;
                    fields << (c.kind == store::Change::Kind::Insert   ? c.columns[i] + u'=' + value(now)
                               : c.kind == store::Change::Kind::Delete ? c.columns[i] + u'=' + value(was)
                                                                       : c.columns[i] + u'=' + value(was) + QStringLiteral(" → ") + value(now));
                }
                // Any kind other than Insert and Delete is labelled as a change.
                const QString kind = c.kind == store::Change::Kind::Insert   ? QStringLiteral("新增")
                                     : c.kind == store::Change::Kind::Delete ? QStringLiteral("删除")
                                                                             : QStringLiteral("修改");
                context.out << QStringLiteral("\t%1\t%2 #%3\t%4\n").arg(c.table, kind).arg(c.rowid).arg(fields.join(QStringLiteral(", ")));
            }
        }
        return Done;
    } catch (const store::Error &e) {
        context.err << e.text() << u'\n';
        // A failure to read the log exits with Usage, the same code as a file that cannot be read.
        return Usage;
    }
}

} // namespace datatool
