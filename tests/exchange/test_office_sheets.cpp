// The sheets a school office really keeps, each a small file built here: the
// plan the check gives for it (what it says below its summary, line by line)
// and the records an import stores from it. No sheet may store a record the
// clerk did not mean.
#include "db/Engines.h"
#include "exchange/Import.h"
#include "exchange/NumberFormat.h"
#include "exchange/Tables.h"
#include "office/Schema.h"
#include "tests/exchange/XlsxFixture.h"
#include "tests/support/Fixture.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

namespace sch = store::schema;

// Each slot below runs in a fresh engine state, because init resets the engines before every test
// function and every data row.
class OfficeSheetsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { store::resetEngines(); }
    void numberFormats_data();
    void numberFormats();
    void sheets_data();
    void sheets();
    void unreadableFiles_data();
    void unreadableFiles();
    void cancelWhileReading();
};

namespace {

// A sheet row as XML: each cell a text, "#12301" a number in the General
// format, "#12301@2" a number in cell style 2, "" no cell.
QString xrow(int r, const QStringList &cells)
{
    // The row element carries its 1-based number, and each cell reference below is built from the
    // same number.
    QString xml = QStringLiteral("<row r=\"%1\">").arg(r);
    for (int i = 0; i < cells.size(); ++i) {
        const QString &c = cells[i];
        // An empty entry writes no cell, but i still advances, so the next cell keeps its column
        // letter; {"", "x"} in row 3 puts x in B3 and leaves A3 absent.
        if (c.isEmpty())
            continue;
        // The column letter is 'A' plus the entry's position, so the third entry of row 4 becomes
        // "C4"; columns are named by one letter only.
        const QString ref = QString(QChar(u'A' + i)) + QString::number(r);
        if (c.startsWith(u'#')) {
            // "#15301@1" gives value "15301" and style "1"; "#12301" has no '@', so style is empty
            // and the cell gets no s attribute, leaving it in the General format.
            const QString value = c.mid(1).section(u'@', 0, 0), style = c.section(u'@', 1);
            // Numbers are written as plain <v> values with no type attribute, so the reader sees a
            // numeric cell and must apply the style's format itself to know what the sheet shows.
            xml += QStringLiteral("<c r=\"%1\"%2><v>%3</v></c>")
                       .arg(ref, style.isEmpty() ? QString() : QStringLiteral(" s=\"%1\"").arg(style), value);
        } else {
            // Text goes in as an inline string rather than a shared one; escaping keeps '<' and
            // '&' from breaking the XML, and xml:space="preserve" keeps leading and trailing
            // spaces in the cell.
            xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>").arg(ref, c.toHtmlEscaped());
        }
    }
    return xml + QStringLiteral("</row>");
}

// Reads a whole file, returning an empty array when the file cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of a one-sheet workbook of these rows (the first is row 1).
QByteArray xlsx(const QList<QStringList> &rows, const QStringList &formats = {})
{
    // The temporary directory is deleted when this function returns, so the workbook is read back
    // into memory before that.
    QTemporaryDir tmp;
    QString xml;
    for (int i = 0; i < rows.size(); ++i)
        xml += xrow(i + 1, rows[i]);
    const QString path = tmp.filePath(QStringLiteral("s.xlsx"));
    // The style numbers used in the rows refer to these formats; the cases below pair "@1" with
    // the first format given and "@2" with the second.
    writeSheet(path, xml, formats);
    return readAll(path);
}

QByteArray utf8(const QString &text) { return text.toUtf8(); }

QString source(const QString &name)
{
    // Fixture files live under the source tree named by this environment variable, not beside the
    // test binary.
    return qEnvironmentVariable("QUILLMERE_SOURCE_DIR") + QStringLiteral("/tests/exchange/files/") + name;
}

// An .ods file as LibreOffice saves one: the flat document's body as its
// content.xml, after the mimetype part.
QByteArray ods(const QByteArray &flat)
{
    // As in xlsx(), the zip is written to a directory that disappears on return, so only its bytes
    // survive.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("s.ods"));
    // The mimetype entry comes first, and content.xml is the flat document with its root element
    // renamed from office:document to office:document-content; the manifest is an empty element.
    writeZip(path,
             {{QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.spreadsheet")},
              {QStringLiteral("content.xml"), QByteArray(flat).replace("<office:document ", "<office:document-content ")
                                                   .replace("</office:document>", "</office:document-content>")},
              {QStringLiteral("META-INF/manifest.xml"), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"/>")}},
             true);
    return readAll(path);
}

// The records of a table as "a|b|c" lines, in the order they were stored.
QStringList stored(fixture::DataDir &dir, const QString &table)
{
    // The scores table is read by its 序号 column and every other table by rowid, so lines come out
    // in the order the import inserted them.
    const bool scores = table == QStringLiteral("学生成绩表");
    const QString sql = scores ? QStringLiteral("SELECT 学号, 科目, 成绩 FROM $T ORDER BY 序号")
                               : QStringLiteral("SELECT 学号, 姓名, 班级, 出生日期 FROM $T ORDER BY rowid");
    QStringList lines;
    // Rows come back as QVariants in the column order of the SELECT; the student query has four
    // columns, so index 3 is 出生日期.
    for (const QVariantList &r : dir.rows(scores ? sch::ScoreFile : sch::StudentFile, sql)) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << v.toString();
        if (!scores) // the birth date by its day
            cells[3] = r[3].typeId() == QMetaType::QDateTime ? r[3].toDateTime().date().toString(Qt::ISODate) : cells[3].left(10);
        lines << cells.join(u'|');
    }
    return lines;
}

const QString Students = QStringLiteral("学生信息表");
const QString Scores = QStringLiteral("学生成绩表");
// Several expected plan lines end with this advice, so it is kept in one place.
const QString AsText = QStringLiteral("请把这一列设为文本格式, 按表中的写法输入");
// What the office holds before each sheet: one class, two courses, two
// students (one stored with spaces around its number by an older import).
const QStringList Held = {QStringLiteral("0012301|张三|计算机01班|"), QStringLiteral(" 0012399 |旧生||")};

} // namespace

// An empty expected text marks a format that formatNumber does not render as a fixed text, such as
// General, a date, an exponent or a percent.
void OfficeSheetsTest::numberFormats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero-padded") << 12301.0 << QStringLiteral("0000000") << QStringLiteral("0012301");
    // Zeros in the code only set a minimum width: six zeros do not cut a nine-digit value.
    QTest::newRow("zero-padded, longer value") << 123456789.0 << QStringLiteral("000000") << QStringLiteral("123456789");
    QTest::newRow("whole number") << 85.0 << QStringLiteral("0") << QStringLiteral("85");
    QTest::newRow("fixed decimals") << 85.5 << QStringLiteral("0.00") << QStringLiteral("85.50");
    QTest::newRow("thousands") << 1234567.0 << QStringLiteral("#,##0") << QStringLiteral("1,234,567");
    QTest::newRow("literal in front") << 42.0 << QStringLiteral("\"S\"0000") << QStringLiteral("S0042");
    QTest::newRow("escaped literal") << 7.0 << QStringLiteral("\\J000") << QStringLiteral("J007");
    QTest::newRow("text format") << 12301.0 << QStringLiteral("@") << QStringLiteral("12301");
    // The second section applies to negative values and supplies its own parentheses, so -5 is
    // shown as "(5)" with no minus sign.
    QTest::newRow("negative section") << -5.0 << QStringLiteral("0;(0)") << QStringLiteral("(5)");
    QTest::newRow("General") << 12301.0 << QStringLiteral("General") << QString();
    QTest::newRow("a date") << 39818.0 << QStringLiteral("yyyy-mm-dd") << QString();
    QTest::newRow("exponent") << 12301.0 << QStringLiteral("0.00E+00") << QString();
    QTest::newRow("percent") << 0.5 << QStringLiteral("0%") << QString();
}

void OfficeSheetsTest::numberFormats()
{
    QFETCH(double, value);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QCOMPARE(exchange::formatNumber(value, code), shown);
}

void OfficeSheetsTest::sheets_data()
{
    // table names the target table, name the file name the bytes are saved under, and update is
    // passed as the import's update option.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("update");
    // summary is the one-line count, and plan is the list of lines the check gives below it,
    // compared in order.
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QStringList>("records"); // the table afterwards

    // Values as the sheet shows them.
    QTest::newRow("学号 typed as numbers, zero-padded by their format")
        << Students << QStringLiteral("a.xlsx")
        << xlsx({{QStringLiteral("学号"), QStringLiteral("姓名")},
                 {QStringLiteral("#15301@1"), QStringLiteral("李四")},
                 {QStringLiteral("#15302"), QStringLiteral("王五")}},
                {QStringLiteral("0000000")})
        << false << QStringLiteral("新增 2 条, 更新 0 条, 未变 0 条, 拒绝 0 行") << QStringList{}
        << Held + QStringList{QStringLiteral("0015301|李四||"), QStringLiteral("15302|王五||")};
    // A 18-digit number held as a double in exponent form has lost its last digits, so its row is
    // refused and the records stay as Held.
    QTest::newRow("18 digits the sheet no longer holds")
        << Students << QStringLiteral("b.xlsx")
        << xlsx({{QStringLiteral("学号"), QStringLiteral("姓名")}, {QStringLiteral("#1.10101200801011E+017"), QStringLiteral("李四")}})
        << false << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
        << QStringList{QStringLiteral("第2行 学号: '1.10101200801011e+17' 超过 15 位数字, 电子表格已经存不准了: 请把这一列设为文本格式, 重新输入后再导入")}
        << Held;
    // A CSV has no cell types, so the exponent text itself is what is checked against the 15-digit
    // limit.
    QTest::newRow("a CSV saved with the exponent shown")
        << Students << QStringLiteral("c.csv") << utf8(QStringLiteral("学号,姓名\n2.026E+15,李四\n")) << false
        << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
        << QStringList{QStringLiteral("第2行 学号: '2.026E+15' 超过 15 位数字, 电子表格已经存不准了: 请把这一列设为文本格式, 重新输入后再导入")}
        << Held;
    // The same sheet runs with update off and on; in both cases a key that matches a held key once
    // its leading zeros are dropped is refused, never matched to the held student.
    for (const bool update : {false, true}) {
        // The sheet writes 12301 as a General number, so the import sees "12301" while the table
        // holds "0012301".
        QTest::newRow(update ? "a held 学号 without its zeros, updating" : "a held 学号 without its zeros")
            << Students << QStringLiteral("d.xlsx")
            << xlsx({{QStringLiteral("学号"), QStringLiteral("姓名")}, {QStringLiteral("#12301"), QStringLiteral("张三")}})
            << update << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
            << QStringList{QStringLiteral("第2行 学号: 表中已有学号 '0012301', 与 '12301' 只差前面的 0: ") + AsText} << Held;
    }
    // The expected records are empty because the scores table starts empty and this row is
    // refused.
    QTest::newRow("a score of a held 学号 without its zeros")
        << Scores << QStringLiteral("e.xlsx")
        << xlsx({{QStringLiteral("学号"), QStringLiteral("科目"), QStringLiteral("成绩")},
                 {QStringLiteral("#12301"), QStringLiteral("高等数学"), QStringLiteral("#90")}})
        << false << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
        << QStringList{QStringLiteral("第2行 学号: 没有这个学号的学生 (表中有 '0012301', 只差前面的 0: ") + AsText + u')'}
        << QStringList{};
    // Clean keys.
    QTest::newRow("spaced and full-width keys and names")
        << Students << QStringLiteral("f.csv")
        << utf8(QStringLiteral("学号,姓名\n 0015304 ,李四\n００１５３０１,王五\n0015302,　刘娜　\n")) << false
        << QStringLiteral("新增 3 条, 更新 0 条, 未变 0 条, 拒绝 0 行")
        << QStringList{QStringLiteral("学号: 去掉了前后的空格 (第2行)"), QStringLiteral("姓名: 去掉了前后的空格 (第4行)"),
                       QStringLiteral("学号: 全角的数字和字母改成了半角 (第3行)")}
        << Held + QStringList{QStringLiteral("0015304|李四||"), QStringLiteral("0015301|王五||"), QStringLiteral("0015302|刘娜||")};
    // With update on, a clean key that equals a held key once that key's spaces are removed is
    // still refused, and the clerk is told to correct the held key first.
    QTest::newRow("a clean number of a student held with spaces")
        << Students << QStringLiteral("f2.csv") << utf8(QStringLiteral("学号,姓名\n0012399,旧生\n")) << true
        << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
        << QStringList{QStringLiteral("第2行 学号: 表中已有学号 ' 0012399 ' (带有空格或全角字符), 与 '0012399' 是同一个: 请先改正表中的学号")}
        << Held;
    // The file starts with a UTF-8 byte order mark, and a single zero byte sits inside the name,
    // which refuses that row.
    QTest::newRow("a NUL byte in a name")
        << Students << QStringLiteral("g.csv") << QByteArray("\xEF\xBB\xBF") + utf8(QStringLiteral("学号,姓名\n0015305,李")) + QByteArray(1, 0) + utf8(QStringLiteral("四\n"))
        << false << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
        << QStringList{QStringLiteral("第2行 姓名: 含有看不见的控制字符 (U+0000): 请在表格中删去后再导入")} << Held;

    // The header among the first rows, by the names offices give the fields.
    QTest::newRow("a title row above alias headers")
        << Students << QStringLiteral("h.xlsx")
        << xlsx({{QStringLiteral("2026年秋季学期 计算机01班 学生名单")},
                 {},
                 {QStringLiteral("学号"), QStringLiteral("学生姓名"), QStringLiteral("出生年月"), QStringLiteral("班级名称"), QStringLiteral("联系电话")},
                 {QStringLiteral("0015310"), QStringLiteral("赵六"), QStringLiteral("#39818@2"), QStringLiteral("计算机01班"), QStringLiteral("#13800000000")}},
                {QStringLiteral("0000000"), QStringLiteral("yyyy-mm-dd")})
        << false << QStringLiteral("新增 1 条, 更新 0 条, 未变 0 条, 拒绝 0 行, 不导入 1 行")
        << QStringList{QStringLiteral("不导入的列: 联系电话"),
                       QStringLiteral("第1行 不导入: 在标题行 (第3行) 之上: '2026年秋季学期 计算机01班 学生名单'")}
        << Held + QStringList{QStringLiteral("0015310|赵六|计算机01班|2009-01-05")};

    // Rows that are no records.
    QTest::newRow("a total row, a note and a key unlike the rest")
        << Students << QStringLiteral("i.csv")
        << utf8(QStringLiteral("学号,姓名,籍贯\n0015311,甲,\n0015312,乙,\n0015313,丙,\n合计,3人,\n转学生见附表,,\n,,备注：均为走读\n"))
        << false << QStringLiteral("新增 3 条, 更新 0 条, 未变 0 条, 拒绝 0 行, 不导入 3 行")
        << QStringList{QStringLiteral("第5行 不导入: 学号 '合计' 是合计、平均或备注, 不是一条记录"),
                       QStringLiteral("第6行 不导入: 学号 '转学生见附表' 与其他行的学号不同, 不像是一条记录"),
                       QStringLiteral("第7行 不导入: '备注：均为走读' 是合计、平均或备注, 不是一条记录")}
        << Held + QStringList{QStringLiteral("0015311|甲||"), QStringLiteral("0015312|乙||"), QStringLiteral("0015313|丙||")};

    // A teacher's wide score sheet.
    QTest::newRow("a wide score sheet with totals, ranks and an absence")
        << Scores << QStringLiteral("j.xlsx")
        << xlsx({{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("高等数学"), QStringLiteral("英语"), QStringLiteral("总分"),
                  QStringLiteral("名次"), QStringLiteral("备注")},
                 {QStringLiteral("0012301"), QStringLiteral("张三"), QStringLiteral("#85"), QStringLiteral("缺考"), QStringLiteral("#85"), QStringLiteral("#1")},
                 {QStringLiteral("平均分"), QString(), QStringLiteral("#85")}})
        << false << QStringLiteral("新增 1 条, 更新 0 条, 未变 0 条, 拒绝 0 行, 不导入 1 行")
        << QStringList{QStringLiteral("不导入的列: 姓名, 总分, 名次, 备注"), QStringLiteral("英语: 缺考, 不记成绩 (第2行)"),
                       QStringLiteral("第3行 不导入: 学号 '平均分' 是合计、平均或备注, 不是一条记录")}
        << QStringList{QStringLiteral("0012301|高等数学|85")};
    // Row 3 repeats row 2's 英语 score and row 4 has a half point, so two rows are refused; one
    // record would be added, yet with refusals nothing is written and the scores table stays
    // empty.
    QTest::newRow("a wide score sheet with a repeated score and a half point")
        << Scores << QStringLiteral("k.csv")
        << utf8(QStringLiteral("学号,姓名,高等数学,英语\n0012301,张三,,80\n0012301,张三,,80\n0012301,张三,85.5,\n")) << false
        << QStringLiteral("新增 1 条, 更新 0 条, 未变 0 条, 拒绝 2 行")
        << QStringList{QStringLiteral("不导入的列: 姓名"), QStringLiteral("第3行 学号+科目: 学号 '0012301' 的 英语 成绩与第2行重复"),
                       QStringLiteral("第4行 高等数学: '85.5': 成绩必须是整数")}
        << QStringList{};

    // Old Excel and OpenDocument files.
    QTest::newRow(".xls (Excel 97-2003)") << Students << QStringLiteral("l.xls") << readAll(source(QStringLiteral("class-list.xls")))
        << false << QStringLiteral("新增 2 条, 更新 0 条, 未变 0 条, 拒绝 0 行, 不导入 2 行")
        << QStringList{QStringLiteral("第1行 不导入: 在标题行 (第2行) 之上: '计算机01班 学生名单'"),
                       QStringLiteral("第5行 不导入: 学号 '合计' 是合计、平均或备注, 不是一条记录")}
        << Held + QStringList{QStringLiteral("0015320|孙七||2009-01-05"), QStringLiteral("15321|周八||2009-01-06")};
    // The .ods is built from the flat fixture by ods() and must give the same plan and records as
    // the .xls of the same class list.
    QTest::newRow(".ods (LibreOffice)") << Students << QStringLiteral("m.ods") << ods(readAll(source(QStringLiteral("class-list.fods"))))
        << false << QStringLiteral("新增 2 条, 更新 0 条, 未变 0 条, 拒绝 0 行, 不导入 2 行")
        << QStringList{QStringLiteral("第1行 不导入: 在标题行 (第2行) 之上: '计算机01班 学生名单'"),
                       QStringLiteral("第5行 不导入: 学号 '合计' 是合计、平均或备注, 不是一条记录")}
        << Held + QStringList{QStringLiteral("0015320|孙七||2009-01-05"), QStringLiteral("15321|周八||2009-01-06")};
    // The text is UTF-16 little-endian with tabs and CRLF and no byte order mark, so the reader
    // has to detect the encoding from the bytes themselves.
    QTest::newRow("UTF-16 without a byte order mark")
        << Students << QStringLiteral("n.txt")
        << QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(QStringLiteral("学号\t姓名\r\n0015330\t钱九\r\n"))) << false
        << QStringLiteral("新增 1 条, 更新 0 条, 未变 0 条, 拒绝 0 行") << QStringList{}
        << Held + QStringList{QStringLiteral("0015330|钱九||")};
}

void OfficeSheetsTest::sheets()
{
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, update);
    QFETCH(QString, summary);
    QFETCH(QStringList, plan);
    QFETCH(QStringList, records);
    // Each data row gets its own data directory, so records from one row never reach the next.
    fixture::DataDir dir;
    // This setup stores exactly what Held lists: one class, two courses, and two students, one of
    // them with spaces around its key.
    dir.addClass(QStringLiteral("01"), QStringLiteral("计算机01班"));
    dir.addCourse(QStringLiteral("C1"), QStringLiteral("高等数学"));
    dir.addCourse(QStringLiteral("C2"), QStringLiteral("英语"));
    dir.addStudent(QStringLiteral("0012301"), QStringLiteral("张三"), QStringLiteral("计算机01班"));
    dir.addStudent(QStringLiteral(" 0012399 "), QStringLiteral("旧生"));
    const QString file = dir.path() + name;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    exchange::ImportOptions options;
    options.update = update;
    exchange::ImportOutcome out;
    try {
        // importTable raises store::Error for a file refused as a whole, so an error here means a
        // sheet meant to import was rejected; the rollback runs before QFAIL returns.
        out = exchange::importTable(fixture::admin(), dir.path(), *exchange::findTable(table), file, options);
    } catch (const store::Error &e) {
        store::rollbackAll();
        QFAIL(qPrintable(e.text()));
    }
    // The test commits only when the import reports it wrote something, and rolls back otherwise.
    if (out.written)
        store::commitAll();
    else
        store::rollbackAll();
    QCOMPARE(out.summary(), summary);
    // On a mismatch, the whole plan the import gave is printed, one line at a time.
    QVERIFY2(out.plan() == plan, qPrintable(QStringLiteral("the plan:\n") + out.plan().join(u'\n')));
    // written must be true exactly when no row was refused and at least one record was added or
    // updated; in the repeated-score case, added is 1 and refused is 2, so written is false.
    QCOMPARE(out.written, out.refused.empty() && out.added + out.updated > 0);
    // The stored records are read after the commit or rollback, so a refused import must leave the
    // Held lines unchanged.
    QCOMPARE(stored(dir, table), records);
}

void OfficeSheetsTest::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    QByteArray gbk = QStringEncoder("GBK").encode(QStringLiteral("学号,姓名\n0015340,李四\n"));
    gbk += QByteArray("0015341,\x81\x20\xfe\n");
    QTest::newRow("GBK with bytes GBK does not have") << QStringLiteral("a.csv") << gbk
        << QStringLiteral("文件第3行不是 GB18030 编码的文字: 请选择文件的编码 (命令行: --encoding), 或在 Excel 或 WPS 中另存为 CSV UTF-8 后再导入");
    // An explicit length of 33 keeps the embedded zero bytes, which would otherwise end the
    // literal; 200 more zero bytes follow.
    QByteArray picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 33);
    picture += QByteArray(200, '\0');
    QTest::newRow("a picture named .csv") << QStringLiteral("b.csv") << picture
        << QStringLiteral("文件 'b.csv' 不是能导入的表格或文本文件: 请另存为 .xlsx 或 .csv 后再导入");
    // Only the first 1500 bytes of the class list are kept, so the file starts like a valid .xls
    // but is incomplete.
    QTest::newRow("a cut-off .xls") << QStringLiteral("c.xls") << readAll(source(QStringLiteral("class-list.xls"))).left(1500)
        << QStringLiteral("文件 'c.xls' 不是能读取的 Excel 97-2003 (.xls) 文件: 请在 Excel 或 WPS 中打开, 另存为 .xlsx 或 .csv 后再导入");
    // Shared strings that expand far past what a sheet holds, from a file
    // of a few hundred kilobytes.
    QString strings;
    // 1200 shared strings of 30000 characters each, plus their index digits, make just over
    // 36,000,000 characters, which is past the 33,554,432 the message states.
    const QString long30k = QString(30000, u'a');
    for (int i = 0; i < 1200; ++i)
        strings += QStringLiteral("<si><t>") + long30k + QString::number(i) + QStringLiteral("</t></si>");
    QTemporaryDir tmp;
    // The fourth argument supplies the shared strings; the sheet itself holds only one header
    // cell.
    writeSheet(tmp.filePath(QStringLiteral("big.xlsx")), xrow(1, {QStringLiteral("学号")}), {}, strings);
    QTest::newRow("an .xlsx whose strings expand to 36 million characters") << QStringLiteral("d.xlsx")
        << readAll(tmp.filePath(QStringLiteral("big.xlsx")))
        << QStringLiteral("文件 'd.xlsx' 展开后的内容太多 (超过 33554432 个字符), 超出了导入的上限: 请检查文件, 或把它分成几个文件导入");
    // The quote opened before the x's is never closed, so the whole rest of the file falls in one
    // cell of 40,000 characters, which is past the 32,767 limit.
    QTest::newRow("one cell of 40,000 characters") << QStringLiteral("e.csv")
        << utf8(QStringLiteral("学号,姓名\n1,\"") + QString(40000, u'x'))
        << QStringLiteral("文件中有一个单元格超过 32767 个字符, 不像是正常的表格: 请检查文件 (是否少了一个引号?)");
}

// Files that cannot be read are refused as a whole, in words that say what
// to do, with nothing written and within bounded memory.
void OfficeSheetsTest::unreadableFiles()
{
    // Each row is a file the import must refuse, with the exact text the clerk is shown.
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    fixture::DataDir dir;
    const QString file = dir.path() + name;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString refusal;
    try {
        // Default options are used: no update and no dry run.
        exchange::importTable(fixture::admin(), dir.path(), *exchange::findTable(Students), file, {});
    } catch (const store::Error &e) {
        refusal = e.text();
    }
    // The rollback runs whether or not an error was thrown, so nothing from a partial read can be
    // committed.
    store::rollbackAll();
    QCOMPARE(refusal, says);
    // This data directory holds no students, so a count of zero means the refused file stored
    // nothing.
    QCOMPARE(dir.count(sch::StudentFile), 0);
    struct rusage usage {};
    // ru_maxrss is the peak for the whole process so far, which includes the earlier rows; on
    // Linux it is in kilobytes, so the limit is 512 MB.
    getrusage(RUSAGE_SELF, &usage);
    QVERIFY2(usage.ru_maxrss < 512 * 1024, qPrintable(QStringLiteral("peak memory %1 kB").arg(usage.ru_maxrss)));
}

// The window's check shows how far the reading of a large workbook's texts
// is, before its first row, and a cancel there ends the check.
void OfficeSheetsTest::cancelWhileReading()
{
    fixture::DataDir dir;
    // The header texts are shared strings 0 and 1, and the 80 long strings after them are never
    // referenced by any cell.
    QString strings = QStringLiteral("<si><t>学号</t></si><si><t>姓名</t></si>");
    // 80 strings of 30000 characters make 2.4 million characters, enough for two progress reports
    // at the thresholds checked below.
    for (int i = 0; i < 80; ++i)
        strings += QStringLiteral("<si><t>") + QString(30000, QChar(u'a' + i % 26)) + QStringLiteral("</t></si>");
    const QString file = dir.path() + QStringLiteral("long.xlsx");
    // Row 1 holds only the two header cells, so all the reading measured here happens before any
    // data row.
    writeSheet(file, QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"), {}, strings);
    exchange::ImportOptions options;
    // A dry run, so that even a finished check would write nothing.
    options.dryRun = true;
    QList<qint64> told;
    // The callback records each reported count and returns true to go on while fewer than two
    // reports have arrived; the second call returns false, which asks for the cancel.
    options.read.progress = [&told](qint64 chars) {
        told << chars;
        return told.size() < 2;
    };
    const exchange::ImportOutcome out = exchange::importTable(fixture::admin(), dir.path(), *exchange::findTable(Students), file, options);
    store::rollbackAll();
    QVERIFY(out.cancelled);
    QCOMPARE(told.size(), 2);
    // The first report must come at or past 1 << 20 = 1,048,576 characters, and the second at or
    // past 2 << 20 = 2,097,152.
    QVERIFY2(told[0] >= 1 << 20 && told[1] >= 2 << 20, qPrintable(QString::number(told[1])));
}

QM_TEST_MAIN(OfficeSheetsTest)
#include "test_office_sheets.moc"
