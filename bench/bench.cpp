// quillmere-bench [--students N --scores M] [--data DIR] [--server CONNINFO]
//                 [--clerks N [--seconds S] [--think MS] [--every-kind]] [--only GROUP]
// Prints one line per figure, "name: value unit", on a data directory of N
// students and M scores (10,000 and 100,000 unless told otherwise),
// generated with quillmere-initdb, or a copy of DIR made by it earlier with
// the same numbers (generating a million scores takes a while). With a
// server, every working copy is moved into a database of its own there
// (dropped at the end) and the program and the baselines run on it.
// With --clerks only the load figures are printed: N clerks at once on one
// copy for S seconds (60 unless told), then the check that nothing was lost.
#include "bench/Figures.h"
#include "bench/Load.h"

#include "core/Error.h"
#include "data/DataSet.h"
#include "db/Engines.h"
#include "tools/CodepageCheck.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace bench;

namespace {

const char *const UsageText =
    "用法: quillmere-bench [--students N --scores M] [--data 数据目录] [--server 连接串] [--only 组]\n"
    "      quillmere-bench [--server 连接串] --clerks N [--seconds S] [--think 毫秒] [--every-kind]\n";

const char *const HelpText =
    "在 N 个学生、M 条成绩 (默认 10000 和 100000) 的数据上测量, 每项一行 \"名称: 值 单位\"。\n"
    "  --data 数据目录        在 quillmere-initdb 建立的数据目录的副本上测量\n"
    "  --server 连接串        在服务器上测量 (每个副本一个数据库, 结束时删除)\n"
    "  --only 组              只测一组: module, reports, statistics, renumber, delete, changelog, backup, exchange\n"
    "  --clerks N             N 个职员同时操作 S 秒 (默认 60), 然后检查有没有丢失记录\n"
    "  --think 毫秒           职员两次操作之间的平均停顿\n"
    "  --every-kind           每个职员先把每种操作各做一次\n"
    "\n"
    "退出码:\n"
    "  0  测量完成\n"
    "  1  测量没有完成, 或多个职员同时操作时丢失了记录\n"
    "  2  命令行不对\n";

// The options that take a value, and those that stand alone.
const QStringList Valued = {QStringLiteral("--students"), QStringLiteral("--scores"), QStringLiteral("--data"),
                            QStringLiteral("--server"), QStringLiteral("--clerks"), QStringLiteral("--seconds"),
                            QStringLiteral("--think"), QStringLiteral("--only")};
const QStringList Flags = {QStringLiteral("--every-kind")};

// What is wrong with the command line; empty when nothing is.
QString wrongOption(const QStringList &args)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (Flags.contains(args[i]))
            continue;
        if (!Valued.contains(args[i]))
            return QStringLiteral("无法识别的选项: %1").arg(args[i]);
        if (i + 1 >= args.size())
            return QStringLiteral("%1 后面要写它的值").arg(args[i]);
        const QString &value = args[++i];
        const QStringList numeric = {QStringLiteral("--students"), QStringLiteral("--scores"), QStringLiteral("--clerks"),
                                     QStringLiteral("--seconds"), QStringLiteral("--think")};
        bool ok = true;
        if (numeric.contains(args[i - 1]) && value.toInt(&ok) < 0)
            ok = false;
        if (!ok)
            return QStringLiteral("%1 后面要写一个数: %2").arg(args[i - 1], value);
    }
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    if (isClerk(argc, argv))
        return runClerk(argc, argv);
    {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            std::printf("%s\n%s", UsageText, HelpText);
            return 0;
        }
        if (const QString wrong = wrongOption(args); !wrong.isEmpty()) {
            std::fprintf(stderr, "%s\n%s", wrong.toUtf8().constData(), UsageText);
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (const int refused = tools::refuseWithoutCodepage("quillmere-bench"))
        return refused;
    Scale scale;
    QString source;
    LoadPlan load;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--students"))
            scale.students = args[i + 1].toInt();
        if (args[i] == QLatin1String("--scores"))
            scale.scores = args[i + 1].toInt();
        if (args[i] == QLatin1String("--data"))
            source = args[i + 1];
        if (args[i] == QLatin1String("--server"))
            setServer(args[i + 1]);
        if (args[i] == QLatin1String("--clerks"))
            load.clerks = args[i + 1].toInt();
        if (args[i] == QLatin1String("--seconds"))
            load.seconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--think"))
            load.thinkMs = args[i + 1].toInt();
    }
    load.everyKind = args.contains(QLatin1String("--every-kind"));
    QTemporaryDir tmp;
    if (source.isEmpty()) {
        source = tmp.path() + QStringLiteral("/DB_Files");
        const QString initdb = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillmere-initdb"));
        QElapsedTimer gen;
        gen.start();
        if (QProcess::execute(initdb, {source, QStringLiteral("--students"), QString::number(scale.students),
                                       QStringLiteral("--scores"), QString::number(scale.scores)}) != 0) {
            std::fprintf(stderr, "quillmere-bench: could not generate the data directory with %s\n", qPrintable(initdb));
            return 1;
        }
        figure("generate_data", ms(gen), "ms");
    }

    int rc = 0;
    try {
        if (load.clerks > 0) {
            rc = loadFigures(source, tmp.path(), load);
            store::resetEngines();
            dropServerCopies();
            return rc;
        }
        // Memory first, before the other figures have grown the process.
        // --only GROUP prints one group (to look at it closely).
        const QString only = args.contains(QLatin1String("--only")) ? args.value(args.indexOf(QLatin1String("--only")) + 1) : QString();
        const auto wanted = [&](const char *group) { return only.isEmpty() || only == QLatin1String(group); };
        if (wanted("module"))
            dataModuleFigures(source, tmp.path(), scale);
        if (wanted("reports"))
            reportFigures(source, tmp.path());
        if (wanted("statistics"))
            statisticsFigures(source, tmp.path());
        if (wanted("renumber"))
            renumberFigures(source, tmp.path());
        if (wanted("delete"))
            deleteStudentFigures(source, tmp.path(), scale);
        if (wanted("changelog"))
            changeLogFigures(source, tmp.path(), scale);
        if (wanted("backup"))
            backupFigures(source, tmp.path());
        if (wanted("exchange"))
            exchangeFigures(source, tmp.path(), scale);
    } catch (const store::Error &e) {
        std::fprintf(stderr, "quillmere-bench: %s\n", qPrintable(e.text()));
        rc = 1;
    }
    store::resetEngines();
    dropServerCopies();
    return rc;
}
