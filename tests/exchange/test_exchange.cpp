// Spreadsheets in and out: files as offices have them, the refusals of an
// import (nothing written, each reason with its row), updates, the wide
// score sheet, and round trips of every table through .xlsx and .csv.
#include "db/Engines.h"
#include "exchange/Import.h"
#include "exchange/Tables.h"
#include "core/Globals.h"
#include "office/FullMarks.h"
#include "office/Schema.h"
#include "tests/support/Fixture.h"
#include "tests/exchange/XlsxFixture.h"

#include <QSettings>
#include <QStringEncoder>
#include <QtTest>


namespace sch = store::schema;

class ExchangeTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each test function and before each data row, so every case starts
    // from freshly reset engines and no transaction or state carries over from the previous case.
    void init() { store::resetEngines(); }
    void officeFilesImportTheSameStudents_data();
    void officeFilesImportTheSameStudents();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void updateByNumberAndAgain();
    void wideScoreSheet();
    void courseOutOf150();
    void roundTripEveryTable_data();
    void roundTripEveryTable();
    void manyRowsRoundTrip();
    void csvKeepsCodesForSpreadsheets();
    void mixedCellsAndLostCells_data();
    void mixedCellsAndLostCells();
};

namespace {

// The column names are in the order that students() selects, so index 3 is the birth date and
// index 4 the enrolment date.
const QString Header = QStringLiteral("学号,姓名,性别,出生日期,入学日期\n");
// The same two students in the date shapes offices type.
const QString Body = QStringLiteral("00123,张三,男,2009-01-05,2009/9/1\n"
                                    "\n"
                                    "00124,\"李,四\",女,2009年1月5日,20090901\n");

// The bytes are written raw, so any encoding or byte order mark is exactly what the caller built.
// A failed open ends only this helper, and the QFile destructor closes the file at the end of the
// scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs the import as the fixture's admin. It commits only when the outcome says rows were written
// and rolls back otherwise, so a refused import leaves every table as it was. A thrown
// store::Error is turned into a refusal with row 0 and an empty field. Callers that check refused
// or written therefore fail and show the error text instead of stopping the whole run. The table
// name must be one that findTable knows.
exchange::ImportOutcome import(fixture::DataDir &dir, const QString &table, const QString &file, bool update = false)
{
    exchange::ImportOptions options;
    options.update = update;
    exchange::ImportOutcome out;
    try {
        out = exchange::importTable(fixture::admin(), dir.path(), *exchange::findTable(table), file, options);
    } catch (const store::Error &e) {
        qWarning("%s", qPrintable(e.text())); // the test fails on the missing outcome
        store::rollbackAll();
        out.refused.push_back({0, QString(), e.text()});
        return out;
    }
    if (out.written)
        store::commitAll();
    else
        store::rollbackAll();
    return out;
}

// Sorting by 学号 makes rows[0] the student 00123 and rows[1] the student 00124, whatever order the
// import inserted them in.
QList<QVariantList> students(fixture::DataDir &dir)
{
    return dir.rows(sch::StudentFile, QStringLiteral("SELECT 学号, 姓名, 性别, 出生日期, 入学日期 FROM $T ORDER BY 学号"));
}

// Exports the stored table to file, passing the encoding through even when it is empty. It returns
// the path so that callers can collect several exports in a list.
QString exportTo(fixture::DataDir &dir, const QString &table, const QString &file, const QString &encoding = QString())
{
    auto source = exchange::storedTable(dir.path(), *exchange::findTable(table));
    exchange::WriteOptions options;
    options.encoding = encoding;
    exchange::exportTable(*source, file, options);
    return file;
}

} // namespace

// Each data row gives a file name whose extension the import sees, the raw bytes, and the encoding
// the outcome must report. Empty bytes stand for the xlsx fixture.
void ExchangeTest::officeFilesImportTheSameStudents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    const QString text = Header + Body;
    // The text is encoded as GBK, but the import is expected to report GB18030.
    QTest::newRow("Excel's CSV on a Chinese Windows (GBK)") << QStringLiteral("a.csv") << QByteArray(QStringEncoder("GBK").encode(text)) << QStringLiteral("GB18030");
    QTest::newRow("UTF-8 with BOM") << QStringLiteral("b.csv") << QByteArray("\xEF\xBB\xBF" + text.toUtf8()) << QStringLiteral("UTF-8");
    QTest::newRow("UTF-8 without BOM, CRLF") << QStringLiteral("c.csv") << QString(text).replace(u'\n', QStringLiteral("\r\n")).toUtf8()
                                             << QStringLiteral("UTF-8");
    // Replacing every comma also turns the comma inside the quoted name into a semicolon. The
    // second replace puts that one back, so 李,四 stays a single quoted field.
    QTest::newRow("semicolons") << QStringLiteral("d.csv") << QString(text).replace(u',', u';').replace(QStringLiteral("\"李;四\""), QStringLiteral("\"李,四\"")).toUtf8()
                                << QStringLiteral("UTF-8");
    // After commas become tabs, the quoted "李\t四" is replaced by an unquoted 李,四, which needs no
    // quotes once tab is the separator. The FF FE prefix is the UTF-16 little-endian byte order
    // mark.
    QTest::newRow("tabs, UTF-16 with BOM") << QStringLiteral("e.txt")
                                           << QByteArray("\xFF\xFE") +
                                                  QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(QString(text).replace(u',', u'\t').replace(QStringLiteral("\"李\t四\""), QStringLiteral("李,四"))))
                                           << QStringLiteral("UTF-16LE");
    // An xlsx file is not decoded as text, so the reported encoding is expected to be empty.
    QTest::newRow("xlsx") << QStringLiteral("f.xlsx") << QByteArray() << QStringLiteral("");
}

void ExchangeTest::officeFilesImportTheSameStudents()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    fixture::DataDir dir;
    const QString file = dir.path() + name;
    // Empty bytes select writeXlsx; every other row is written byte for byte.
    if (bytes.isEmpty())
        writeXlsx(file);
    else
        writeFile(file, bytes);
    const exchange::ImportOutcome out = import(dir, QStringLiteral("学生信息表"), file);
    // On failure, QVERIFY2 prints each refusal line, so the message shows which row and field were
    // refused and why.
    QVERIFY2(out.refused.empty(), qPrintable(out.refusalLines().join(u'\n')));
    QCOMPARE(out.added, 2);
    QCOMPARE(out.encoding, encoding);
    const QList<QVariantList> rows = students(dir);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("00123"));
    QCOMPARE(rows[0][1].toString(), QStringLiteral("张三"));
    QCOMPARE(rows[1][1].toString(), QStringLiteral("李,四"));
    // Both students must give the same two dates, though each file writes them differently. In the
    // CSV forms the first student has ISO and 2009/9/1 and the second has 年月日 and 20090901. In the
    // xlsx they are a serial number with a date style, inline text, a custom-styled serial and a
    // bare number.
    for (const QVariantList &r : rows) {
        QCOMPARE(r[3].toDateTime().date(), QDate(2009, 1, 5));
        QCOMPARE(r[4].toDateTime().date(), QDate(2009, 9, 1));
    }
}

void ExchangeTest::refusalsWriteNothing_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("reason");
    // 25 copies of one CJK character plus an x. The row name and the expected reason count this as
    // 51 bytes, two per such character, which is one byte over the 50-byte limit.
    const QString name51 = QString(25, QChar(0x5f20)) + u'x';
    QTest::newRow("duplicate in the file") << QStringLiteral("学生信息表") << QStringLiteral("学号,姓名\n9,甲\n8,乙\n9,丙\n") << 4 << QStringLiteral("学号") << QStringLiteral("与第2行重复");
    QTest::newRow("duplicate in the table") << QStringLiteral("学生信息表") << QStringLiteral("学号,姓名\n9,甲\n001,乙\n") << 3 << QStringLiteral("学号") << QStringLiteral("表中已有相同的学号");
    QTest::newRow("51-byte name") << QStringLiteral("学生信息表") << QStringLiteral("学号,姓名\n9,%1\n").arg(name51) << 2 << QStringLiteral("姓名") << QStringLiteral("超过 50 字节");
    QTest::newRow("bad date") << QStringLiteral("学生信息表") << QStringLiteral("学号,姓名,出生日期\n9,甲,2009-02-30\n") << 2 << QStringLiteral("出生日期") << QStringLiteral("'2009-02-30' 不是一个有效的日期");
    QTest::newRow("unknown class") << QStringLiteral("学生信息表") << QStringLiteral("学号,姓名,班级\n9,甲,火星班\n") << 2 << QStringLiteral("班级") << QStringLiteral("没有这个班级");
    QTest::newRow("empty name") << QStringLiteral("学生信息表") << QStringLiteral("学号,姓名\n9,\n") << 2 << QStringLiteral("姓名") << QStringLiteral("不能为空");
    // A missing required column is refused against the header, which is row 1.
    QTest::newRow("missing 学号 column") << QStringLiteral("学生信息表") << QStringLiteral("姓名,性别\n甲,男\n") << 1 << QStringLiteral("学号") << QStringLiteral("文件中没有这一列");
    QTest::newRow("unknown course") << QStringLiteral("学生成绩表") << QStringLiteral("学号,科目,成绩\n001,高等数学,90\n001,炼金术,80\n") << 3 << QStringLiteral("科目") << QStringLiteral("没有这门课程");
    QTest::newRow("unknown student") << QStringLiteral("学生成绩表") << QStringLiteral("学号,科目,成绩\n777,高等数学,90\n") << 2 << QStringLiteral("学号") << QStringLiteral("没有这个学号的学生");
    QTest::newRow("score not an integer") << QStringLiteral("学生成绩表") << QStringLiteral("学号,科目,成绩\n001,高等数学,85.5\n") << 2 << QStringLiteral("成绩") << QStringLiteral("'85.5': 成绩必须是整数");
    QTest::newRow("score above the full mark") << QStringLiteral("学生成绩表") << QStringLiteral("学号,科目,成绩\n001,高等数学,100\n001,高等数学,130\n") << 3 << QStringLiteral("成绩") << QStringLiteral("成绩 130 超过了课程 \"高等数学\" 的满分 100");
    QTest::newRow("make-up above the full mark") << QStringLiteral("学生成绩表") << QStringLiteral("学号,科目,成绩,第一次补考成绩\n001,高等数学,50,101\n") << 2 << QStringLiteral("第一次补考成绩") << QStringLiteral("第一次补考成绩 101 超过了课程 \"高等数学\" 的满分 100");
    // In the wide form each course is its own column named after the course, and the cell under it
    // is the score.
    QTest::newRow("above the full mark (wide)") << QStringLiteral("学生成绩表") << QStringLiteral("学号,姓名,高等数学\n001,甲,120\n") << 2 << QStringLiteral("高等数学") << QStringLiteral("成绩 120 超过了课程 \"高等数学\" 的满分 100");
    // An unknown course column is refused at the header row, before any data row is read.
    QTest::newRow("unknown course column (wide)") << QStringLiteral("学生成绩表") << QStringLiteral("学号,姓名,高等数学,炼金术\n001,甲,90,80\n") << 1 << QStringLiteral("炼金术") << QStringLiteral("没有这门课程");
}

void ExchangeTest::refusalsWriteNothing()
{
    QFETCH(QString, table);
    QFETCH(QString, csv);
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QString, reason);
    fixture::DataDir dir;
    // Every case gets student 001 and course 高等数学, so each file meets exactly the one fault its
    // row names.
    dir.addStudent(QStringLiteral("001"), QStringLiteral("老生"));
    dir.addCourse(QStringLiteral("C1"), QStringLiteral("高等数学"));
    const QString file = dir.path() + QStringLiteral("in.csv");
    writeFile(file, csv.toUtf8());
    const QString tableFile = exchange::findTable(table)->file;
    const int before = dir.count(tableFile);
    const exchange::ImportOutcome out = import(dir, table, file);
    // A single refusal must keep the whole file out, including any rows before it that passed.
    QVERIFY(!out.written);
    QCOMPARE(dir.count(tableFile), before);
    QCOMPARE(int(out.refused.size()), 1);
    QCOMPARE(out.refused[0].row, row);
    QCOMPARE(out.refused[0].field, field);
    QCOMPARE(out.refused[0].reason, reason);
    // Nothing is refused for good: with update, a number the table holds is updated instead.
    if (QTest::currentDataTag() == QByteArray("duplicate in the table")) {
        const exchange::ImportOutcome again = import(dir, table, file, true);
        QVERIFY(again.written);
        QCOMPARE(dir.count(tableFile), before + 1);
    }
}

void ExchangeTest::updateByNumberAndAgain()
{
    fixture::DataDir dir;
    dir.addStudent(QStringLiteral("00123"), QStringLiteral("旧名"));
    dir.addStudent(QStringLiteral("00999"), QStringLiteral("不在文件中"));
    const QString file = dir.path() + QStringLiteral("u.csv");
    writeFile(file, (Header + Body).toUtf8());
    // 00123 is already stored under an old name, so it is updated and 00124 is added. 00999 is not
    // in the file.
    exchange::ImportOutcome out = import(dir, QStringLiteral("学生信息表"), file, true);
    QCOMPARE(out.added, 1);
    QCOMPARE(out.updated, 1);
    QCOMPARE(out.unchanged, 0);
    // Nothing is deleted, and the second run changes nothing.
    QCOMPARE(dir.count(sch::StudentFile), 3);
    QCOMPARE(students(dir)[0][1].toString(), QStringLiteral("张三"));
    // The second run finds both students already equal to the file, so they count as unchanged and
    // nothing is written.
    out = import(dir, QStringLiteral("学生信息表"), file, true);
    QCOMPARE(out.added, 0);
    QCOMPARE(out.updated, 0);
    QCOMPARE(out.unchanged, 2);
    QCOMPARE(dir.count(sch::StudentFile), 3);
}

void ExchangeTest::wideScoreSheet()
{
    fixture::DataDir dir;
    dir.addStudent(QStringLiteral("001"), QStringLiteral("甲"));
    dir.addStudent(QStringLiteral("002"), QStringLiteral("乙"));
    dir.addCourse(QStringLiteral("C1"), QStringLiteral("高等数学"));
    dir.addCourse(QStringLiteral("C2"), QStringLiteral("英语"));
    dir.addScore(1, QStringLiteral("002"), QStringLiteral("英语"), 60);
    const QString file = dir.path() + QStringLiteral("w.csv");
    // The header has spaces around 姓名 and a full-width colon after 高等数学, and it must still match.
    // 001's empty 英语 cell adds no score. 002's 88 replaces the stored 60, giving 1 updated; the
    // two 高等数学 cells give 2 added.
    writeFile(file, QStringLiteral("学号, 姓名 ,高等数学：,英语\n001,甲,90,\n002,乙,70,88\n").toUtf8());
    exchange::ImportOutcome out = import(dir, QStringLiteral("学生成绩表"), file, true);
    QVERIFY2(out.refused.empty(), qPrintable(out.refusalLines().join(u'\n')));
    QCOMPARE(out.added, 2);
    QCOMPARE(out.updated, 1);
    // New records are numbered count + 1 in file order.
    const QList<QVariantList> rows =
        dir.rows(sch::ScoreFile, QStringLiteral("SELECT 序号, 学号, 科目, 成绩 FROM $T ORDER BY 序号"));
    QCOMPARE(rows.size(), 3);
    // The updated record keeps 序号 1. The two new ones get 2 and 3 in file order, with row 001
    // before row 002.
    QCOMPARE(rows[0], (QVariantList{1, QStringLiteral("002"), QStringLiteral("英语"), 88}));
    QCOMPARE(rows[1], (QVariantList{2, QStringLiteral("001"), QStringLiteral("高等数学"), 90}));
    QCOMPARE(rows[2], (QVariantList{3, QStringLiteral("002"), QStringLiteral("高等数学"), 70}));
}

void ExchangeTest::roundTripEveryTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("encoding");
    // Each table is tried three ways: xlsx, csv with an empty encoding, and csv in gb18030.
    for (const exchange::TableDef &t : exchange::tableDefs()) {
        QTest::newRow(qPrintable(t.name + QStringLiteral(" xlsx"))) << t.name << QStringLiteral("xlsx") << QStringLiteral("");
        QTest::newRow(qPrintable(t.name + QStringLiteral(" csv"))) << t.name << QStringLiteral("csv") << QStringLiteral("");
        QTest::newRow(qPrintable(t.name + QStringLiteral(" csv gb18030"))) << t.name << QStringLiteral("csv") << QStringLiteral("gb18030");
    }
}

void ExchangeTest::roundTripEveryTable()
{
    QFETCH(QString, table);
    QFETCH(QString, ending);
    QFETCH(QString, encoding);
    // Formula-like texts, leading zeros, a number-like text, an embedded
    // newline and quote, a missing value.
    fixture::DataDir from;
    // These are cells that a spreadsheet would turn into formulas or numbers or split across
    // lines: leading = + - @ and ', an exponent-like number, and a newline with quotes.
    const QStringList odd = {QStringLiteral("=1+1"), QStringLiteral("+86 28"), QStringLiteral("-5"),
                             QStringLiteral("@home"), QStringLiteral("'=x"), QStringLiteral("1.23E+2"),
                             QStringLiteral("两行\n\"引号\"")};
    from.addClass(QStringLiteral("007"), QStringLiteral("计算机01班"));
    from.addCourse(QStringLiteral("0101"), QStringLiteral("高等数学"));
    // The second course's code and name also start like formulas, so the plan and score tables
    // carry such texts as references.
    from.addCourse(QStringLiteral("=C2"), QStringLiteral("-英语"));
    from.addPlan(1, QStringLiteral("0101"), QStringLiteral("=64"), 4);
    // The second plan leaves its third value empty and its fourth null, to check that missing
    // values round-trip as missing.
    from.addPlan(2, QStringLiteral("=C2"), QString(), QVariant());
    // Seven students, 000 to 006, each using its odd text as both name and 籍贯. Only odd i gets a
    // birth date, with both %1 set to i + 1: i = 1 gives 1990-02-12 and i = 5 gives 1990-06-16.
    // Scores are 60 + i, alternating between the two courses. The last value is -i whenever i % 3
    // is nonzero and null otherwise, so i = 2 gives -2 and i = 3 gives null.
    for (int i = 0; i < odd.size(); ++i) {
        from.insert(sch::StudentFile,
                    {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("籍贯"), QStringLiteral("出生日期"),
                     QStringLiteral("班级")},
                    {{QStringLiteral("00%1").arg(i), odd[i], odd[i], i % 2 ? QVariant(QStringLiteral("1990-0%1-1%1").arg(i + 1)) : QVariant(),
                      QStringLiteral("计算机01班")}});
        from.addScore(i + 1, QStringLiteral("00%1").arg(i), i % 2 ? QStringLiteral("高等数学") : QStringLiteral("-英语"),
                      60 + i, i % 3 ? QVariant(-i) : QVariant());
    }
    const exchange::TableDef &def = *exchange::findTable(table);
    const QString file = exportTo(from, table, from.path() + QStringLiteral("out.") + ending, encoding);
    // Selecting in rowid order means the comparison also checks that the import keeps the file's
    // row order.
    const QString select = QStringLiteral("SELECT %1 FROM $T ORDER BY rowid").arg(def.exported().join(u','));
    const QList<QVariantList> before = from.rows(def.file, select);
    // The student and score tables hold one row per odd text (7), the class table 1, and every
    // other table is expected to hold 2.
    QCOMPARE(before.size(), def.name == QStringLiteral("学生信息表") || def.name == QStringLiteral("学生成绩表") ? odd.size()
                            : def.name == QStringLiteral("班级信息")                                            ? 1
                                                                                                                : 2);
    // What the table refers to goes first into another data directory.
    const QHash<QString, QStringList> needs = {
        {QStringLiteral("学生信息表"), {QStringLiteral("班级信息")}},
        {QStringLiteral("课程教学计划表"), {QStringLiteral("课程信息")}},
        {QStringLiteral("学生成绩表"), {QStringLiteral("班级信息"), QStringLiteral("课程信息"), QStringLiteral("学生信息表")}},
    };
    QStringList referred;
    for (const QString &t : needs.value(table))
        referred << exportTo(from, t, from.path() + t + QStringLiteral(".csv"));
    fixture::DataDir to;
    for (const QString &f : referred)
        QVERIFY(import(to, QFileInfo(f).completeBaseName(), f).written);
    const exchange::ImportOutcome out = import(to, table, file);
    QVERIFY2(out.refused.empty(), qPrintable(out.refusalLines().join(u'\n')));
    // The imported rows must equal the source rows value for value and in the same order.
    QCOMPARE(to.rows(def.file, select), before);
    // And again with update: nothing new, nothing changed.
    const exchange::ImportOutcome again = import(to, table, file, true);
    QCOMPARE(again.added + again.updated, 0);
    // Every row in the file must be found unchanged, with none added or updated.
    QCOMPARE(again.unchanged, before.size());
}

void ExchangeTest::manyRowsRoundTrip()
{
    fixture::DataDir from;
    QList<QVariantList> rows;
    // Numbers are zero-padded to six digits, 000000 to 009999. Birth days cycle through 01 to 28
    // of February 2001; i = 30 gives 1 + 30 % 28 = 3, so 2001-02-03.
    for (int i = 0; i < 10000; ++i)
        rows << QVariantList{QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')), QStringLiteral("学生%1").arg(i),
                             QStringLiteral("2001-02-%1").arg(1 + i % 28, 2, 10, QChar(u'0'))};
    from.insert(sch::StudentFile, {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("出生日期")}, rows);
    const QString select = QStringLiteral("SELECT 学号, 姓名, 出生日期 FROM $T ORDER BY rowid");
    const QList<QVariantList> before = from.rows(sch::StudentFile, select);
    QStringList files;
    for (const QString &ending : {QStringLiteral("xlsx"), QStringLiteral("csv")})
        files << exportTo(from, QStringLiteral("学生信息表"), from.path() + QStringLiteral("many.") + ending);
    // Each exported file is imported into its own fresh data directory, so both must add all 10000
    // students independently.
    for (const QString &file : files) {
        fixture::DataDir to;
        const exchange::ImportOutcome out = import(to, QStringLiteral("学生信息表"), file);
        QCOMPARE(out.added, 10000);
        QCOMPARE(to.rows(sch::StudentFile, select), before);
    }
}

// A spreadsheet opening the CSV would make numbers of 学号 and other
// number-like texts (0012301 -> 12301, 18 digits -> 1.10101E+17): they are
// written as formulas of their text, which Excel and LibreOffice show as
// the text, and the import reads them back as they were.
void ExchangeTest::csvKeepsCodesForSpreadsheets()
{
    fixture::DataDir from;
    from.insert(sch::StudentFile, {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("籍贯")},
                {{QStringLiteral("0012301"), QStringLiteral("张三"), QStringLiteral("1.50")},
                 {QStringLiteral("110101200801011234"), QStringLiteral("李四"), QStringLiteral("=\"x\"")}});
    const QString file = exportTo(from, QStringLiteral("学生信息表"), from.path() + QStringLiteral("codes.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The leading \r\n checks that lines end in CRLF and that 学号 is the first column, wrapped as a
    // formula of its text.
    QVERIFY2(text.contains(QStringLiteral("\r\n=\"0012301\",张三,")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\r\n=\"110101200801011234\",李四,")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(",=\"1.50\",")), qPrintable(text));
    fixture::DataDir to;
    const exchange::ImportOutcome out = import(to, QStringLiteral("学生信息表"), file);
    QVERIFY2(out.refused.empty(), qPrintable(out.refusalLines().join(u'\n')));
    const QString select = QStringLiteral("SELECT 学号, 姓名, 籍贯 FROM $T ORDER BY rowid");
    QCOMPARE(to.rows(sch::StudentFile, select), from.rows(sch::StudentFile, select));
}

// A course the statistics settings put out of 150 takes 130, and refuses 151.
void ExchangeTest::courseOutOf150()
{
    QTemporaryDir engine;
    // EnginePath is pointed at a temporary directory for this test. The scope guard restores it on
    // every exit, including an early return from a failed QCOMPARE.
    const QString saved = EnginePath;
    EnginePath = engine.path() + u'/';
    auto restore = qScopeGuard([&] { EnginePath = saved; });
    {
        QSettings s(EnginePath + QStringLiteral("Statistics.ini"), QSettings::IniFormat);
        s.beginWriteArray(QStringLiteral("FullMarks"), 1);
        s.setArrayIndex(0);
        s.setValue(QStringLiteral("Course"), QStringLiteral("语文"));
        s.setValue(QStringLiteral("Full"), 150);
        s.endArray();
    }
    QCOMPARE(store::fullmarks::of(QStringLiteral("语文")), 150);
    fixture::DataDir dir;
    dir.addStudent(QStringLiteral("001"), QStringLiteral("甲"));
    dir.addCourse(QStringLiteral("C1"), QStringLiteral("语文"));
    dir.addCourse(QStringLiteral("C2"), QStringLiteral("高等数学"));
    const QString file = dir.path() + QStringLiteral("s.csv");
    // 130 is within 语文's 150, and 99 is within 高等数学's 100, so both scores are written.
    writeFile(file, QStringLiteral("学号,姓名,语文,高等数学\n001,甲,130,99\n").toUtf8());
    const exchange::ImportOutcome ok = import(dir, QStringLiteral("学生成绩表"), file);
    QVERIFY2(ok.written, qPrintable(ok.refusalLines().join(u'\n')));
    writeFile(file, QStringLiteral("学号,姓名,语文\n001,甲,151\n").toUtf8());
    const exchange::ImportOutcome over = import(dir, QStringLiteral("学生成绩表"), file);
    QVERIFY(!over.written);
    QCOMPARE(int(over.refused.size()), 1);
    QCOMPARE(over.refused[0].reason, QStringLiteral("成绩 151 超过了课程 \"语文\" 的满分 150"));
    // The two scores from the first file remain, and the refused 151 added nothing.
    QCOMPARE(dir.count(sch::ScoreFile), 2);
}

namespace {

// Rows as a window's table shows them: numbers with a "—" or "缺考" among
// them, a date column with a text in it; lose: cells that count as shown
// but come without a value (what a model answering for display only gave).
class ShownRows : public exchange::TableSource {
public:
    // lose is how many leading cells of each row are returned empty: 0 keeps every value, and 2
    // blanks 课程 and 人数.
    explicit ShownRows(int lose) : m_lose(lose) {}
    std::vector<exchange::Column> columns() const override
    {
        return {{QStringLiteral("课程"), exchange::Kind::Text},
                {QStringLiteral("人数"), exchange::Kind::Integer},
                {QStringLiteral("最高分"), exchange::Kind::Integer},
                {QStringLiteral("日期"), exchange::Kind::Date}};
    }
    // Copies the next stored row and blanks its first m_lose cells. It still counts four filled
    // cells per row, so filledCells reports 12 after all three rows whatever lose is. That is the
    // number the lossy export's error is expected to cite.
    bool next(std::vector<QVariant> &values) override
    {
        if (m_row >= int(Rows.size()))
            return false;
        values = Rows[size_t(m_row++)];
        for (int i = 0; i < m_lose && i < int(values.size()); ++i)
            values[size_t(i)] = QVariant();
        m_filled += 4;
        return true;
    }
    qint64 filledCells() const override { return m_filled; }

    // Row 2 puts text into an integer column and the date column. Row 3 has the number 12 as text,
    // and 缺考 in an integer column.
    inline static const std::vector<std::vector<QVariant>> Rows{
        {QStringLiteral("数学"), 9, 100, QDate(2026, 12, 1)},
        {QStringLiteral("语文"), 0, QStringLiteral("—"), QStringLiteral("未定")},
        {QStringLiteral("英语"), QStringLiteral("12"), QStringLiteral("缺考"), QDate(2026, 12, 3)}};

private:
    int m_lose;
    int m_row = 0;
    qint64 m_filled = 0;
};

} // namespace

void ExchangeTest::mixedCellsAndLostCells_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("xlsx") << QStringLiteral("xlsx");
    QTest::newRow("csv") << QStringLiteral("csv");
}

// A text in a column of numbers or dates goes out as the text; a file that
// would hold fewer cells than the table shows is an error, and no file.
void ExchangeTest::mixedCellsAndLostCells()
{
    QFETCH(QString, ending);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shown.") + ending);
    ShownRows all(0);
    // The export returns the number of data rows written, three here.
    QCOMPARE(exchange::exportTable(all, file), qint64(3));
    auto rows = exchange::openRows(file);
    exchange::Row row;
    // The first row read is the header, and it is skipped before the data is collected.
    QVERIFY(rows->next(row));
    QStringList back;
    while (rows->next(row)) {
        QStringList cells;
        for (const exchange::Cell &c : row.cells)
            cells << (c.typeId() == QMetaType::QDate ? c.toDate().toString(Qt::ISODate) : c.toString());
        back << cells.join(u'|');
    }
    QCOMPARE(back, (QStringList{QStringLiteral("数学|9|100|2026-12-01"), QStringLiteral("语文|0|—|未定"),
                                QStringLiteral("英语|12|缺考|2026-12-03")}));

    // Every row loses its first two cells, while filledCells still reports all 12.
    ShownRows lossy(2);
    const QString lost = dir.filePath(QStringLiteral("lost.") + ending);
    try {
        exchange::exportTable(lossy, lost);
        QFAIL("an export that lost cells was kept");
    } catch (const store::Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("导出没有完成")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("12 个单元格")), qPrintable(e.text()));
    }
    // A failed export must leave neither the target file nor its .part file behind.
    QVERIFY(!QFile::exists(lost));
    QVERIFY(!QFile::exists(lost + QStringLiteral(".part")));
}

QM_TEST_MAIN(ExchangeTest)
#include "test_exchange.moc"
