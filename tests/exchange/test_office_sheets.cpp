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

namespace sch = store::schema;

class OfficeSheetsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { store::resetEngines(); }
    void numberFormats_data();
    void numberFormats();
    void sheets_data();
    void sheets();
};

namespace {

// A sheet row as XML: each cell a text, "#12301" a number in the General
// format, "#12301@2" a number in cell style 2, "" no cell.
QString xrow(int r, const QStringList &cells)
{
    QString xml = QStringLiteral("<row r=\"%1\">").arg(r);
    for (int i = 0; i < cells.size(); ++i) {
        const QString &c = cells[i];
        if (c.isEmpty())
            continue;
        const QString ref = QString(QChar(u'A' + i)) + QString::number(r);
        if (c.startsWith(u'#')) {
            const QString value = c.mid(1).section(u'@', 0, 0), style = c.section(u'@', 1);
            xml += QStringLiteral("<c r=\"%1\"%2><v>%3</v></c>")
                       .arg(ref, style.isEmpty() ? QString() : QStringLiteral(" s=\"%1\"").arg(style), value);
        } else {
            xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>").arg(ref, c.toHtmlEscaped());
        }
    }
    return xml + QStringLiteral("</row>");
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of a one-sheet workbook of these rows (the first is row 1).
QByteArray xlsx(const QList<QStringList> &rows, const QStringList &formats = {})
{
    QTemporaryDir tmp;
    QString xml;
    for (int i = 0; i < rows.size(); ++i)
        xml += xrow(i + 1, rows[i]);
    const QString path = tmp.filePath(QStringLiteral("s.xlsx"));
    writeSheet(path, xml, formats);
    return readAll(path);
}

QByteArray utf8(const QString &text) { return text.toUtf8(); }

// The records of a table as "a|b|c" lines, in the order they were stored.
QStringList stored(fixture::DataDir &dir, const QString &table)
{
    const bool scores = table == QStringLiteral("学生成绩表");
    const QString sql = scores ? QStringLiteral("SELECT 学号, 科目, 成绩 FROM $T ORDER BY 序号")
                               : QStringLiteral("SELECT 学号, 姓名, 班级, 出生日期 FROM $T ORDER BY rowid");
    QStringList lines;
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
const QString AsText = QStringLiteral("请把这一列设为文本格式, 按表中的写法输入");
// What the office holds before each sheet: one class, two courses, one student.
const QStringList Held = {QStringLiteral("0012301|张三|计算机01班|")};

} // namespace

void OfficeSheetsTest::numberFormats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero-padded") << 12301.0 << QStringLiteral("0000000") << QStringLiteral("0012301");
    QTest::newRow("zero-padded, longer value") << 123456789.0 << QStringLiteral("000000") << QStringLiteral("123456789");
    QTest::newRow("whole number") << 85.0 << QStringLiteral("0") << QStringLiteral("85");
    QTest::newRow("fixed decimals") << 85.5 << QStringLiteral("0.00") << QStringLiteral("85.50");
    QTest::newRow("thousands") << 1234567.0 << QStringLiteral("#,##0") << QStringLiteral("1,234,567");
    QTest::newRow("literal in front") << 42.0 << QStringLiteral("\"S\"0000") << QStringLiteral("S0042");
    QTest::newRow("escaped literal") << 7.0 << QStringLiteral("\\J000") << QStringLiteral("J007");
    QTest::newRow("text format") << 12301.0 << QStringLiteral("@") << QStringLiteral("12301");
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
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("update");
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
    QTest::newRow("18 digits the sheet no longer holds")
        << Students << QStringLiteral("b.xlsx")
        << xlsx({{QStringLiteral("学号"), QStringLiteral("姓名")}, {QStringLiteral("#1.10101200801011E+017"), QStringLiteral("李四")}})
        << false << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
        << QStringList{QStringLiteral("第2行 学号: '1.10101200801011e+17' 超过 15 位数字, 电子表格已经存不准了: 请把这一列设为文本格式, 重新输入后再导入")}
        << Held;
    QTest::newRow("a CSV saved with the exponent shown")
        << Students << QStringLiteral("c.csv") << utf8(QStringLiteral("学号,姓名\n2.026E+15,李四\n")) << false
        << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
        << QStringList{QStringLiteral("第2行 学号: '2.026E+15' 超过 15 位数字, 电子表格已经存不准了: 请把这一列设为文本格式, 重新输入后再导入")}
        << Held;
    for (const bool update : {false, true}) {
        QTest::newRow(update ? "a held 学号 without its zeros, updating" : "a held 学号 without its zeros")
            << Students << QStringLiteral("d.xlsx")
            << xlsx({{QStringLiteral("学号"), QStringLiteral("姓名")}, {QStringLiteral("#12301"), QStringLiteral("张三")}})
            << update << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
            << QStringList{QStringLiteral("第2行 学号: 表中已有学号 '0012301', 与 '12301' 只差前面的 0: ") + AsText} << Held;
    }
    QTest::newRow("a score of a held 学号 without its zeros")
        << Scores << QStringLiteral("e.xlsx")
        << xlsx({{QStringLiteral("学号"), QStringLiteral("科目"), QStringLiteral("成绩")},
                 {QStringLiteral("#12301"), QStringLiteral("高等数学"), QStringLiteral("#90")}})
        << false << QStringLiteral("新增 0 条, 更新 0 条, 未变 0 条, 拒绝 1 行")
        << QStringList{QStringLiteral("第2行 学号: 没有这个学号的学生 (表中有 '0012301', 只差前面的 0: ") + AsText + u')'}
        << QStringList{};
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
    fixture::DataDir dir;
    dir.addClass(QStringLiteral("01"), QStringLiteral("计算机01班"));
    dir.addCourse(QStringLiteral("C1"), QStringLiteral("高等数学"));
    dir.addCourse(QStringLiteral("C2"), QStringLiteral("英语"));
    dir.addStudent(QStringLiteral("0012301"), QStringLiteral("张三"), QStringLiteral("计算机01班"));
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
        out = exchange::importTable(dir.path(), *exchange::findTable(table), file, options);
    } catch (const store::Error &e) {
        store::rollbackAll();
        QFAIL(qPrintable(e.text()));
    }
    if (out.written)
        store::commitAll();
    else
        store::rollbackAll();
    QCOMPARE(out.summary(), summary);
    QCOMPARE(out.plan(), plan);
    QCOMPARE(out.written, out.refused.empty() && out.added + out.updated > 0);
    QCOMPARE(stored(dir, table), records);
}

QM_TEST_MAIN(OfficeSheetsTest)
#include "test_office_sheets.moc"
