// import TABLE FILE [--update] [--dry-run] [--encoding E] [--sheet S]:
// checked as a whole, written as a whole (one transaction) or not at all.
#include "core/Error.h"
#include "db/EngineTexts.h"
#include "db/Engines.h"
#include "exchange/Import.h"
#include "tools/data/Exchange.h"
#include "office/Clerk.h"
#include "backup/Folder.h"

namespace datatool {

namespace {

// The encodings by the names a command line gives them.
QString encodingNamed(const QString &name)
{
    const QString n = name.toLower().remove(u'-').remove(u'_');
    if (n == QLatin1String("utf8"))
        return exchange::encoding::Utf8;
    if (n == QLatin1String("gb18030") || n == QLatin1String("gbk") || n == QLatin1String("gb2312") || n == QLatin1String("ansi"))
        return exchange::encoding::Gb18030;
    if (n == QLatin1String("utf16") || n == QLatin1String("utf16le"))
        return exchange::encoding::Utf16Le;
    if (n == QLatin1String("utf16be"))
        return exchange::encoding::Utf16Be;
    return QString();
}

} // namespace

int importCommand(Context &context, const QStringList &args)
{
    exchange::ImportOptions options;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--update")) {
            options.update = true;
        } else if (a == QLatin1String("--dry-run")) {
            options.dryRun = true;
        } else if (a == QLatin1String("--encoding") || a == QLatin1String("--sheet")) {
            if (i + 1 >= args.size()) {
                context.err << QStringLiteral("%1 后面要写%2\n").arg(a, a == QLatin1String("--sheet") ? QStringLiteral("工作表的名字") : QStringLiteral("编码: utf-8, gb18030, utf-16le 或 utf-16be"))
                            << usageText();
                return Usage;
            }
            const QString value = args[++i];
            if (a == QLatin1String("--sheet")) {
                options.read.sheet = value;
                continue;
            }
            options.read.encoding = encodingNamed(value);
            if (options.read.encoding.isEmpty()) {
                context.err << QStringLiteral("不支持的编码 '%1': 可用 utf-8, gb18030, utf-16le 或 utf-16be\n").arg(value);
                return Usage;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            context.err << QStringLiteral("无法识别的选项: %1\n").arg(a) << usageText();
            return Usage;
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2) {
        context.err << usageText();
        return Usage;
    }
    const exchange::TableDef *def = exchange::findTable(positional.at(0));
    if (!def) {
        context.err << exchange::unknownTableText(positional.at(0)) << u'\n';
        return Usage;
    }
    exchange::ImportOutcome outcome;
    try {
        // The records are backed up before the import writes; a backup that
        // fails is said, and the import goes on.
        exchange::beforeImport = [&context](const QString &dir) {
            try {
                backup::takeBeforeChange(backup::placeOf(dir), QStringLiteral("导入之前"));
            } catch (const store::Error &e) {
                context.err << QStringLiteral("导入之前的自动备份没有成功: %1\n").arg(e.text());
            }
        };
        outcome = exchange::importTable(scriptClerk(), context.dataDir, *def, positional.at(1), options);
        if (outcome.written)
            store::commitAll();
        else
            store::rollbackAll();
    } catch (const store::Conflict &e) {
        store::rollbackAll();
        context.err << e.text() << u'\n' << QStringLiteral("没有导入任何记录,请重新导入。\n");
        return Conflict;
    } catch (const store::Error &e) {
        store::rollbackAll();
        context.err << e.text() << u'\n';
        if (store::texts::isBusy(e.text())) {
            context.err << QStringLiteral("没有导入任何记录: 数据正被其他程序修改,请稍后再导入。\n");
            return Busy;
        }
        return Usage;
    }
    // The summary, whether anything was written, then all the check has to
    // say: the columns left out, what was cleaned, the rows not imported and
    // each refused row with its reasons.
    context.out << outcome.summary() << (options.dryRun ? QStringLiteral(" (仅检查, 未写入)") : QString()) << u'\n';
    if (!options.dryRun) {
        if (outcome.written)
            context.out << QStringLiteral("已写入 %1 条记录\n").arg(outcome.added + outcome.updated);
        else
            context.out << QStringLiteral("未写入任何记录\n");
    }
    for (const QString &line : outcome.plan())
        context.out << line << u'\n';
    return outcome.refused.empty() ? Done : Refused;
}

} // namespace datatool
