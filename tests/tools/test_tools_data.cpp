// quillmere-data's command line: what a scheduled task sees when the line is
// wrong (exit 2, the usage text in Chinese, nothing done).
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <QtTest>

class DataToolTest : public QObject {
    Q_OBJECT
private slots:
    void wrongCommandLinesAreRefused_data();
    void wrongCommandLinesAreRefused();
    void exportAndImportTellTheirOutcome();
    void importSaysAllItChecked();
    void everyToolAnswersHelp_data();
    void everyToolAnswersHelp();
    void killedImportLeavesTheTablesAsTheyWere();
};

void DataToolTest::wrongCommandLinesAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    // Each row pairs arguments with the message expected on stderr. --data combined with --server,
    // and --data without a value, are both reported as unrecognised options, naming --server or
    // --data.
    QTest::newRow("no command") << QStringList{} << QStringLiteral("用法: quillmere-data");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")}
                                     << QStringLiteral("未知的命令: frobnicate");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose"), QStringLiteral("export")}
                                    << QStringLiteral("无法识别的选项: --verbose");
    QTest::newRow("both places") << QStringList{QStringLiteral("--data"), QStringLiteral("/tmp"),
                                                QStringLiteral("--server"), QStringLiteral("host=x")}
                                 << QStringLiteral("无法识别的选项: --server");
    QTest::newRow("option without value") << QStringList{QStringLiteral("--data")}
                                          << QStringLiteral("无法识别的选项: --data");
}

// Every wrong command line must end normally with exit 2 within 30 s. stderr must hold both the
// row's message and the usage text.
void DataToolTest::wrongCommandLinesAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    QProcess tool;
    tool.start(qEnvironmentVariable("QUILLMERE_BIN_DIR") + QStringLiteral("/quillmere-data"), args);
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 2);
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(err.contains(says), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("用法: quillmere-data")), qPrintable(err));
}

namespace {

// Unlike the Run in the copy tests, code holds the bare exit code, whatever the exit status.
struct Run {
    int code;
    QString out, err;
};

// Runs quillmere-data with up to 60 s to finish and reads both streams as UTF-8.
Run run(const QStringList &args)
{
    QProcess tool;
    tool.start(qEnvironmentVariable("QUILLMERE_BIN_DIR") + QStringLiteral("/quillmere-data"), args);
    tool.waitForFinished(60000);
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace

// Exit 0 when done, 1 when rows were refused (nothing written), 2 for a file
// or table that cannot be used; the summary and each refused row in Chinese.
void DataToolTest::exportAndImportTellTheirOutcome()
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + QStringLiteral("/DB_Files");
    QCOMPARE(QProcess::execute(qEnvironmentVariable("QUILLMERE_BIN_DIR") + QStringLiteral("/quillmere-initdb"),
                               {data, QStringLiteral("--demo")}),
             0);
    const QString csv = tmp.path() + QStringLiteral("/students.csv");
    const QStringList on{QStringLiteral("--data"), data};
    // The demo files give the student table the 12 records that the export must count.
    Run r = run(on + QStringList{QStringLiteral("export"), QStringLiteral("学生信息表"), csv});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("已导出 12 条记录")), qPrintable(r.out + r.err));

    // Importing the file just exported refuses all 12 rows, because every 学号 is already in the
    // table, so the exit code is 1. Row numbers count the header as row 1, so the first record is
    // 第2行.
    r = run(on + QStringList{QStringLiteral("import"), QStringLiteral("学生信息表"), csv});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.startsWith(QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 12 行\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("第2行 学号: 表中已有相同的学号")), qPrintable(r.out));

    // With --update the same rows are matched and found unchanged, so the run succeeds and writes
    // nothing.
    r = run(on + QStringList{QStringLiteral("import"), QStringLiteral("学生信息表"), csv, QStringLiteral("--update")});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("新增 0 条, 更新 0 条, 未变 12 条, 拒绝 0 行\n未写入任何记录\n"));

    const struct {
        QStringList args;
        QString says;
    } wrong[] = {
        {{QStringLiteral("import"), QStringLiteral("学生信息表"), tmp.path() + QStringLiteral("/none.csv")}, QStringLiteral("不存在")},
        {{QStringLiteral("export"), QStringLiteral("系统帐户表"), csv}, QStringLiteral("未知的表 '系统帐户表'")},
        {{QStringLiteral("export"), QStringLiteral("学生信息表"), tmp.path() + QStringLiteral("/no/such/dir/x.xlsx")},
         QStringLiteral("无法写入文件")},
        {{QStringLiteral("import"), QStringLiteral("学生信息表")}, QStringLiteral("用法")},
    };
    for (const auto &w : wrong) {
        r = run(on + w.args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(w.says), qPrintable(r.err));
    }
}

// What the command line says of an office's list: the summary, whether
// anything was written, the columns and rows left out, and each refused row
// with all its reasons under it; a file in another encoding than the one
// named, a sheet not in the file and a binary file are refused with exit 2.
void DataToolTest::importSaysAllItChecked()
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + QStringLiteral("/DB_Files");
    QCOMPARE(QProcess::execute(qEnvironmentVariable("QUILLMERE_BIN_DIR") + QStringLiteral("/quillmere-initdb"),
                               {data, QStringLiteral("--demo")}),
             0);
    // Every run below imports into the student table; only the file and its options change.
    const QStringList on{QStringLiteral("--data"), data, QStringLiteral("import"), QStringLiteral("学生信息表")};
    // Writes the bytes exactly as given, so the tests control the encoding and content of each
    // file.
    auto file = [&](const QString &name, const QByteArray &bytes) {
        QFile f(tmp.path() + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    // Row 1 is a title above the header, row 2 the header, rows 3 and 4 students, and row 5 a
    // total line. The header 出生年月 is reported under the field 出生日期, 联系电话 is a column left out, and
    // row 4 has an impossible date and an empty name.
    const QString list = file(QStringLiteral("list.csv"),
                              QStringLiteral("计算机01班 学生名单,,,\n学号,姓名,出生年月,联系电话\n0099001,甲,2009-01-05,139\n"
                                             "0099002,,2009-02-30,138\n合计,2人,,\n")
                                  .toUtf8());
    Run r = run(on + QStringList{list});
    QCOMPARE(r.code, 1);
    // One refused row stops all writing: row 3 counts as new, yet nothing is written and the exit
    // code is 1. Left-out lines come before refused rows, and each reason for a row sits indented
    // under it.
    QCOMPARE(r.out, QStringLiteral("新增 1 条, 更新 0 条, 未变 0 条, 拒绝 1 行, 不导入 2 行\n"
                                   "未写入任何记录\n"
                                   "不导入的列: 联系电话\n"
                                   "第1行 不导入: 在标题行 (第2行) 之上: '计算机01班 学生名单'\n"
                                   "第5行 不导入: 学号 '合计' 是合计、平均或备注, 不是一条记录\n"
                                   "第4行 出生日期: '2009-02-30' 不是一个有效的日期\n"
                                   "      姓名: 不能为空\n"));
    // These GBK bytes import cleanly only when --encoding gbk names their encoding.
    const QString good = file(QStringLiteral("good.csv"), QStringEncoder("GBK").encode(QStringLiteral("学号,姓名\n0099003,乙\n")));
    r = run(on + QStringList{good, QStringLiteral("--encoding"), QStringLiteral("gbk")});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("新增 1 条, 更新 0 条, 未变 0 条, 拒绝 0 行\n已写入 1 条记录\n"));

    const struct {
        QStringList args;
        QString says;
    } wrong[] = {
        {{good, QStringLiteral("--encoding"), QStringLiteral("utf-8")}, QStringLiteral("文件第1行不是 UTF-8 编码的文字")},
        {{good, QStringLiteral("--encoding"), QStringLiteral("big5")}, QStringLiteral("不支持的编码 'big5'")},
        {{QStringLiteral("--sheet"), QStringLiteral("二班"), QString::fromUtf8(qgetenv("QUILLMERE_SOURCE_DIR")) + QStringLiteral("/tests/exchange/files/class-list.xls")},
         QStringLiteral("文件中没有名为 '二班' 的工作表")},
        {{file(QStringLiteral("photo.csv"), QByteArray("\x89PNG\r\n\x1a\n").append(QByteArray(64, '\0')))}, QStringLiteral("请另存为 .xlsx 或 .csv")},
    };
    for (const auto &w : wrong) {
        r = run(on + w.args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(w.says), qPrintable(r.err));
    }
}

void DataToolTest::everyToolAnswersHelp_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("usage");
    // One row per tool; each expects its help to begin with a usage line that names that tool.
    for (const char *tool : {"quillmere-data", "quillmere-initdb", "quillmere-bench"})
        QTest::newRow(tool) << QString::fromLatin1(tool) << QStringLiteral("用法: ") + QString::fromLatin1(tool);
}

// --help prints the usage and the exit codes and does nothing else; an
// unknown option is refused with exit 2 (the benchmark runs neither).
void DataToolTest::everyToolAnswersHelp()
{
    QFETCH(QString, tool);
    QFETCH(QString, usage);
    QProcess p;
    p.start(qEnvironmentVariable("QUILLMERE_BIN_DIR") + u'/' + tool, {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.startsWith(usage), qPrintable(out));
    // The help must contain the exit-code section, beginning with code 0.
    QVERIFY2(out.contains(QStringLiteral("退出码:\n  0  ")), qPrintable(out));
    p.start(qEnvironmentVariable("QUILLMERE_BIN_DIR") + u'/' + tool, {QStringLiteral("--students"), QStringLiteral("5"), QStringLiteral("--no-such-option")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The expected text stops at '--', so any refused option matches it, including --students for
    // a tool that lacks that option.
    QVERIFY2(err.contains(QStringLiteral("无法识别的选项: --")) && err.contains(usage), qPrintable(err));
}

// kill -9 in the middle of a large import: the tables are as they were,
// whole, and the next import goes through.
void DataToolTest::killedImportLeavesTheTablesAsTheyWere()
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + QStringLiteral("/DB_Files");
    QCOMPARE(QProcess::execute(qEnvironmentVariable("QUILLMERE_BIN_DIR") + QStringLiteral("/quillmere-initdb"),
                               {data, QStringLiteral("--demo")}),
             0);
    const QString csv = tmp.path() + QStringLiteral("/big.csv");
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 200000 rows with keys K0 to K199999 make the import long enough to be caught partway
        // through.
        QByteArray text = QStringLiteral("学号,姓名\n").toUtf8();
        for (int i = 0; i < 200000; ++i)
            text += QStringLiteral("K%1,学生%1\n").arg(i).toUtf8();
        f.write(text);
    }
    // The table files use journal_mode=DELETE, so a write transaction keeps this -journal file
    // next to the student file until it ends. Seeing the file shows that writing has begun.
    const QString journal = data + QStringLiteral("/学生信息表.DB-journal");
    QProcess tool;
    tool.start(qEnvironmentVariable("QUILLMERE_BIN_DIR") + QStringLiteral("/quillmere-data"),
               {QStringLiteral("--data"), data, QStringLiteral("import"), QStringLiteral("学生信息表"), csv});
    QVERIFY(tool.waitForStarted());
    // The first record written opens the student file's journal.
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 µs for up to 60 s and stops early if the tool exits.
    while (!QFileInfo::exists(journal) && tool.state() == QProcess::Running && waited.elapsed() < 60000)
        QThread::usleep(200);
    QVERIFY2(tool.state() == QProcess::Running, "the import ended before it was seen writing");
    // A further 100 ms lets the import get into its writes before SIGKILL, which gives the tool no
    // chance to clean up.
    QThread::msleep(100);
    ::kill(pid_t(tool.processId()), SIGKILL);
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);

    // Reads the file through the sqlite3 shell found on PATH, apart from the program's own code.
    auto sqlite = [&](const QString &sql) {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {data + QStringLiteral("/学生信息表.DB"), sql});
        shell.waitForFinished(30000);
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    };
    QCOMPARE(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // 12 rows means every write of the killed import was undone. The rerun then adds its 200000
    // rows to reach 200012.
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM 学生信息表")), QStringLiteral("12"));
    const Run again = run({QStringLiteral("--data"), data, QStringLiteral("import"), QStringLiteral("学生信息表"), csv});
    QCOMPARE(again.code, 0);
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM 学生信息表")), QStringLiteral("200012"));
}

QTEST_GUILESS_MAIN(DataToolTest)
#include "test_tools_data.moc"
