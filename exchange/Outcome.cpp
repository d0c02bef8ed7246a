// What an import's check says: its summary and the lines under it.
#include "exchange/Import.h"

#include <QHash>
#include <QSet>

namespace exchange {

// The refused count is of rows, not reasons: a row refused for two fields counts once.
QString ImportOutcome::summary() const
{
    QString text = QStringLiteral("新增 %1 条, 更新 %2 条, 未变 %3 条, 拒绝 %4 行")
                       .arg(added)
                       .arg(updated)
                       .arg(unchanged)
                       .arg(refusedRows());
    if (!skipped.empty())
        text += QStringLiteral(", 不导入 %1 行").arg(skipped.size());
    return text;
}

int ImportOutcome::refusedRows() const
{
    QSet<int> rows;
    for (const Refusal &r : refused)
        rows.insert(r.row);
    return int(rows.size());
}

// Collects each row's reasons in the order its first refusal appeared. A reason with a field reads
// "field: reason"; one without a field reads as the reason alone.
QStringList ImportOutcome::refusalLines() const
{
    // A row's reasons together, in the order the rows were refused.
    QList<int> order;
    QHash<int, QStringList> reasons;
    for (const Refusal &r : refused) {
        auto it = reasons.find(r.row);
        if (it == reasons.end()) {
            order << r.row;
            it = reasons.insert(r.row, {});
        }
        it->append(r.field.isEmpty() ? r.reason : QStringLiteral("%1: %2").arg(r.field, r.reason));
    }
    QStringList lines;
    for (int row : order) {
        const QString head = QStringLiteral("第%1行 ").arg(row);
        const QStringList &rs = reasons.value(row);
        for (qsizetype i = 0; i < rs.size(); ++i)
            lines << (i == 0 ? head : QString(head.size() + 2, u' ')) + rs.at(i); // under the first, past 第N行
    }
    return lines;
}

QStringList ImportOutcome::skippedLines() const
{
    QStringList lines;
    for (const Refusal &r : skipped)
        lines << QStringLiteral("第%1行 不导入: %2").arg(r.row).arg(r.reason);
    return lines;
}

// The order is the ignored columns, then the notes, the rows left out and the refused rows.
QStringList ImportOutcome::plan() const
{
    QStringList lines;
    if (!ignored.isEmpty())
        lines << QStringLiteral("不导入的列: ") + ignored.join(QStringLiteral(", "));
    lines << notes << skippedLines() << refusalLines();
    return lines;
}

} // namespace exchange
