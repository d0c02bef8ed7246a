// The sheets of an .xlsx file: a zip container of XML parts, read through
// minizip and QXmlStreamReader. The shared strings and the cell styles are
// read first (a style tells a date from a number); a sheet is then read row
// by row as it is inflated.
#include "exchange/Read.h"

#include "core/Error.h"
#include "exchange/NumberFormat.h"
#include "exchange/ZipPart.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <unzip.h>

#include <cmath>

namespace exchange {

namespace {

QString unreadable(const QString &path)
{
    return QStringLiteral("文件 '%1' 不是有效的 Excel (.xlsx) 文件").arg(QFileInfo(path).fileName());
}

// The parts of the container are read through ZipPart.
class Part : public ZipPart {
public:
    Part(unzFile zip, const QString &name, const QString &path) : ZipPart(zip, name, unreadable(path)) {}
};

bool hasPart(unzFile zip, const QString &name) { return unzLocateFile(zip, name.toUtf8().constData(), 0) == UNZ_OK; }

// Whether a number format shows a date: the built-in date formats, or a
// format of its own with a day, month or year outside quotes and brackets.
bool dateFormat(int id, const QString &code)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    // Quoted literals and bracketed parts are skipped, so [Red]0.00 or "day"0 is not a date, while
    // a d or y anywhere else makes one. The letter m is not looked at, so mm:ss alone is not a
    // date.
    bool quoted = false;
    int bracket = 0;
    for (QChar c : code) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'[')
            ++bracket;
        else if (!quoted && c == u']')
            --bracket;
        else if (!quoted && bracket == 0 && QStringLiteral("dDyY").contains(c))
            return true;
    }
    return false;
}

// The number formats every workbook has without naming them.
QString builtinFormat(int id)
{
    // Only these ids get a code here. Other ids give an empty code, and dateFormat still
    // recognises the date ranges by their id.
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 49:
        return QStringLiteral("@");
    default:
        return QString();
    }
}

// "BC12" -> 54 (0-based column).
int columnOf(QStringView ref)
{
    // Base 26 with the digits A=1 to Z=26, stopping at the first character that is not a capital
    // letter: "BC12" gives 2*26+3 = 55, less one. A reference starting with a digit or a lowercase
    // letter gives -1.
    int col = 0;
    for (QChar c : ref) {
        if (c < u'A' || c > u'Z')
            break;
        col = col * 26 + (c.unicode() - u'A' + 1);
    }
    return col - 1;
}

class XlsxReader : public RowReader {
public:
    // Order matters here. findSheet also reads the 1904 flag, the shared strings and styles are
    // read whole, and only then is the sheet part opened: it stays open as minizip's current file
    // through every next().
    XlsxReader(const QString &path, const ReadOptions &options) : m_path(path), m_progress(options.progress)
    {
        m_zip = unzOpen64(QFile::encodeName(path).constData());
        if (!m_zip)
            throw store::Error(unreadable(path));
        const QString target = findSheet(options.sheet);
        if (hasPart(m_zip, QStringLiteral("xl/sharedStrings.xml")))
            readStrings();
        if (hasPart(m_zip, QStringLiteral("xl/styles.xml")))
            readStyles();
        m_sheet = std::make_unique<Part>(m_zip, target, path);
    }
    // The sheet part is closed before the container it reads from.
    ~XlsxReader() override
    {
        m_sheet.reset();
        unzClose(m_zip);
    }

    bool next(Row &row) override
    {
        row.cells.clear();
        row.shown.clear();
        // Rows the sheet leaves out are blank.
        if (m_pending.number > 0 && m_pending.number > m_last + 1) {
            // m_pending holds a row read ahead. If the sheet jumps from row 1 to row 4, rows 2 and
            // 3 are handed out blank here, one per call, before row 4.
            row.number = ++m_last;
            return true;
        }
        if (m_pending.number > 0) {
            row = std::move(m_pending);
            m_pending = Row();
            m_last = row.number;
            return true;
        }
        // With nothing pending, the next row is read into m_pending and the call repeats; readRow
        // numbers every row it returns from 1 up, so the repeat returns from one of the branches
        // above.
        if (!readRow(m_pending))
            return false;
        return next(row);
    }

private:
    // Reads workbook.xml for the 1904 flag and every sheet name, and keeps the relationship id of
    // the first sheet, or of the sheet named wanted. It then looks that id up in
    // workbook.xml.rels. The id attribute is matched by its local name, whatever its prefix.
    QString findSheet(const QString &wanted)
    {
        QString id;
        {
            // Scoped so this part is closed before rels is opened, since minizip has one current
            // file per handle.
            Part workbook(m_zip, QStringLiteral("xl/workbook.xml"), m_path);
            while (workbook.readNext() != QXmlStreamReader::EndDocument) {
                if (!workbook.xml.isStartElement())
                    continue;
                const auto a = workbook.xml.attributes();
                if (workbook.xml.name() == QLatin1String("workbookPr"))
                    m_1904 = a.value(QLatin1String("date1904")) == QLatin1String("1") ||
                             a.value(QLatin1String("date1904")) == QLatin1String("true");
                if (workbook.xml.name() != QLatin1String("sheet"))
                    continue;
                const QString name = a.value(QLatin1String("name")).toString();
                sheets << name;
                QString rid;
                for (const QXmlStreamAttribute &attr : a) {
                    if (attr.name() == QLatin1String("id"))
                        rid = attr.value().toString();
                }
                if (id.isEmpty() && (wanted.isEmpty() || wanted == name)) {
                    id = rid;
                    sheet = name;
                }
            }
        }
        // With no sheet asked for, an empty id means the workbook lists no sheets, so the file is
        // reported as unreadable.
        if (id.isEmpty())
            throw store::Error(wanted.isEmpty() ? unreadable(m_path)
                                                : QStringLiteral("文件中没有名为 '%1' 的工作表").arg(wanted));
        Part rels(m_zip, QStringLiteral("xl/_rels/workbook.xml.rels"), m_path);
        while (rels.readNext() != QXmlStreamReader::EndDocument) {
            if (rels.xml.isStartElement() && rels.xml.attributes().value(QLatin1String("Id")) == id) {
                QString target = rels.xml.attributes().value(QLatin1String("Target")).toString();
                // A target starting with / is taken from the container root; any other target is
                // under xl/, so "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
                return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
            }
        }
        throw store::Error(unreadable(m_path));
    }

    // The shared strings, one after the other in one text: a file may hold
    // millions of them, and a text of its own each would take ten times
    // the memory. What they may take together is bounded.
    void readStrings()
    {
        Part part(m_zip, QStringLiteral("xl/sharedStrings.xml"), m_path);
        // start is where the current si item begins in m_pool. The runs of a rich-text item
        // (several t elements) are appended one after another, and checkCell is given the item's
        // whole length so far.
        qsizetype start = 0;
        bool inItem = false;
        while (part.readNext() != QXmlStreamReader::EndDocument) {
            if (part.xml.isStartElement()) {
                if (part.xml.name() == QLatin1String("si")) {
                    inItem = true;
                    start = m_pool.size();
                } else if (part.xml.name() == QLatin1String("rPh")) {
                    part.elementText(); // the reading aid above the text is not the text
                } else if (inItem && part.xml.name() == QLatin1String("t")) {
                    const qsizetype before = m_pool.size();
                    m_pool += part.elementText();
                    checkCell(m_pool.size() - start);
                    // Progress gets the pool's length in characters each time it crosses a
                    // multiple of 1 << 20: going from 1048000 to 1049000 changes before >> 20 from
                    // 0 to 1.
                    if (m_progress && (before >> 20) != (m_pool.size() >> 20) && !m_progress(m_pool.size()))
                        throw ReadCancelled();
                    if (m_pool.size() > limits::SharedChars)
                        throw store::Error(tooLarge(m_path));
                }
            } else if (part.xml.isEndElement() && part.xml.name() == QLatin1String("si")) {
                if (qsizetype(m_starts.size()) >= limits::SharedCount)
                    throw store::Error(tooLarge(m_path));
                m_starts.push_back(quint32(start));
                inItem = false;
            }
        }
        // A final end offset lets item i span starts[i] to starts[i+1], so n items take n+1
        // entries.
        m_starts.push_back(quint32(m_pool.size()));
        m_pool.squeeze();
    }

    QString sharedString(qsizetype i) const
    {
        // An index outside 0 to count-1 gives an empty text, which readCell leaves as a blank
        // cell.
        if (i < 0 || i + 1 >= qsizetype(m_starts.size()))
            return QString();
        return m_pool.mid(m_starts[size_t(i)], m_starts[size_t(i) + 1] - m_starts[size_t(i)]);
    }

    // Each xf inside cellXfs adds one entry to both m_dateStyles and m_formats, so a cell's s
    // attribute indexes both. The numFmt codes are looked up as each xf is met, which relies on
    // numFmts coming before cellXfs as the schema orders them. The xf elements of cellStyleXfs are
    // skipped, since inXfs is true only between cellXfs's start and end tags.
    void readStyles()
    {
        Part part(m_zip, QStringLiteral("xl/styles.xml"), m_path);
        QHash<int, QString> codes;
        bool inXfs = false;
        while (part.readNext() != QXmlStreamReader::EndDocument) {
            const auto a = part.xml.attributes();
            if (part.xml.isStartElement() && part.xml.name() == QLatin1String("numFmt"))
                codes.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            else if (part.xml.name() == QLatin1String("cellXfs"))
                inXfs = part.xml.isStartElement();
            else if (inXfs && part.xml.isStartElement() && part.xml.name() == QLatin1String("xf")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                const QString code = codes.contains(id) ? codes.value(id) : builtinFormat(id);
                m_dateStyles.push_back(dateFormat(id, code));
                m_formats.push_back(code);
            }
        }
    }

    // Only whole days count, so a time fraction is dropped.
    QDate serialDate(double serial) const
    {
        // Day 1 is 1900-01-01, and the day counted for 1900-02-29 (which
        // was no day) shifts the later ones by one; 1904 workbooks count
        // from 1904-01-01.
        const qint64 day = qint64(std::floor(serial));
        if (m_1904)
            return QDate(1904, 1, 1).addDays(day);
        // Serial 1 gives 1899-12-30 plus 2 days, 1900-01-01. Serial 61 gives 1899-12-30 plus 61
        // days, 1900-03-01, and serial 60, the counted 1900-02-29, gives 1900-03-01 as well.
        return QDate(1899, 12, 30).addDays(day < 61 ? day + 1 : day);
    }

    // Reads tokens up to the end of the next row element. A row with no r attribute, or an r of 0,
    // is numbered one after m_last. The per-row text count starts again from zero.
    bool readRow(Row &row)
    {
        row = Row();
        m_rowChars = 0;
        while (m_sheet->readNext() != QXmlStreamReader::EndDocument) {
            QXmlStreamReader &xml = m_sheet->xml;
            if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
                const int r = xml.attributes().value(QLatin1String("r")).toInt();
                row.number = r > 0 ? r : m_last + 1;
            } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
                readCell(row);
            } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
                return true;
            }
        }
        return false;
    }

    // The column comes from the cell's r reference ("C5" gives 2); without one, the cell goes
    // after those already in the row. A missing s attribute reads as style 0, the first cellXfs
    // entry.
    void readCell(Row &row)
    {
        QXmlStreamReader &xml = m_sheet->xml;
        const auto a = xml.attributes();
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        const QString ref = a.value(QLatin1String("r")).toString();
        const int col = ref.isEmpty() ? int(row.cells.size()) : columnOf(ref);
        QString value, inlineText;
        int depth = 1;
        // Reads to the cell's end, keeping the v value and the text of every t (inline rich text),
        // skipping rPh, and counting other elements such as f so their end tags balance.
        while (depth > 0) {
            const auto t = m_sheet->readNext();
            if (t == QXmlStreamReader::EndDocument)
                break;
            if (t == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("v"))
                    value = m_sheet->elementText();
                else if (xml.name() == QLatin1String("t"))
                    inlineText += m_sheet->elementText();
                else if (xml.name() == QLatin1String("rPh"))
                    m_sheet->elementText();
                else
                    ++depth;
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        Cell cell;
        QString shown;
        // A shared string is looked up by index, an inline string is taken whole, and a formula
        // string or an error keeps its text; a boolean becomes TRUE or FALSE. Anything else is
        // parsed as a number: a date style makes it a QDate, and otherwise it stays a double whose
        // shown text comes from the style's format.
        if (type == QLatin1String("s")) {
            const QString text = sharedString(value.toInt());
            if (!text.isEmpty())
                cell = text;
        } else if (type == QLatin1String("inlineStr")) {
            cell = inlineText;
        } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
            cell = value;
        } else if (type == QLatin1String("b")) {
            cell = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (!value.isEmpty()) {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (!ok)
                cell = value;
            else if (style >= 0 && size_t(style) < m_dateStyles.size() && m_dateStyles[size_t(style)])
                cell = serialDate(d);
            else {
                cell = d;
                if (style >= 0 && size_t(style) < m_formats.size())
                    shown = formatNumber(d, m_formats[size_t(style)]);
            }
        }
        // The row's text limit is checked before the column test, so text in a dropped column
        // still counts.
        if (cell.typeId() == QMetaType::QString)
            checkRow(m_rowChars += cell.toString().size());
        // Columns past 16383 (XFD, the last column of a sheet) and references that give -1 are
        // dropped.
        if (col < 0 || col > 16383)
            return;
        if (row.cells.size() <= size_t(col))
            row.cells.resize(size_t(col) + 1);
        row.cells[size_t(col)] = cell;
        // row.shown is sized apart from row.cells and grows only as far as the last number that
        // has shown text.
        if (!shown.isEmpty()) {
            if (row.shown.size() <= size_t(col))
                row.shown.resize(size_t(col) + 1);
            row.shown[size_t(col)] = shown;
        }
    }

    QString m_path;
    std::function<bool(qint64)> m_progress;
    unzFile m_zip = nullptr;
    QString m_pool;                // the shared strings, one after the other
    std::vector<quint32> m_starts; // where each begins in the pool, and the pool's end
    // For each cellXfs entry, whether its number format shows a date; indexed by a cell's s.
    std::vector<bool> m_dateStyles;
    std::vector<QString> m_formats; // each cell style's number format
    bool m_1904 = false;
    std::unique_ptr<Part> m_sheet;
    // A row read ahead and held while the blank rows before it are handed out; number 0 means none
    // is held.
    Row m_pending;
    // The number of the last row handed out by next().
    int m_last = 0;
    qsizetype m_rowChars = 0; // the texts of the row being read
};

} // namespace

std::unique_ptr<RowReader> openXlsx(const QString &path, const ReadOptions &options)
{
    return std::make_unique<XlsxReader>(path, options);
}

} // namespace exchange
