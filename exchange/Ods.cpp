// The sheets of an OpenDocument spreadsheet (.ods, as LibreOffice and WPS
// save it): a zip container whose content.xml holds every sheet, read as it
// is inflated. A cell keeps its value (a number, a date, a text) and the
// text the sheet shows for it, which is what a text field receives.
#include "exchange/Read.h"
#include "exchange/ZipPart.h"

#include <QFile>
#include <QFileInfo>

namespace exchange {

namespace {

// Caps on the column and row repeat counts a file may claim, and on the columns kept.
constexpr int MaxColumns = 16384;
constexpr int MaxRows = 1048576;

QString unreadable(const QString &path)
{
    return QStringLiteral("文件 '%1' 不是有效的 OpenDocument (.ods) 表格文件").arg(QFileInfo(path).fileName());
}

class OdsReader : public RowReader {
public:
    // content.xml is read twice. The first pass collects every table's name into sheets; the
    // second reopens the part and stops just past the start of the chosen table, so next() begins
    // at its first row.
    OdsReader(const QString &path, const ReadOptions &options) : m_path(path)
    {
        m_zip = unzOpen64(QFile::encodeName(path).constData());
        if (!m_zip)
            throw store::Error(unreadable(path));
        // The sheets' names first, then the chosen one from its start.
        {
            // The block ends this first reading before the second ZipPart is made on the same zip
            // handle.
            ZipPart content(m_zip, QStringLiteral("content.xml"), unreadable(path));
            while (content.readNext() != QXmlStreamReader::EndDocument) {
                if (content.xml.isStartElement() && content.xml.name() == QLatin1String("table") &&
                    content.xml.namespaceUri() == QLatin1String(TableNs))
                    sheets << content.xml.attributes().value(QLatin1String(TableNs), QLatin1String("name")).toString();
            }
        }
        if (sheets.isEmpty())
            throw store::Error(unreadable(path));
        // No sheet chosen means the first one; a name not in the file throws.
        const qsizetype index = options.sheet.isEmpty() ? 0 : sheets.indexOf(options.sheet);
        if (index < 0)
            throw store::Error(QStringLiteral("文件中没有名为 '%1' 的工作表").arg(options.sheet));
        sheet = sheets.at(index);
        m_content = std::make_unique<ZipPart>(m_zip, QStringLiteral("content.xml"), unreadable(path));
        // seen starts at -1, so the loop stops at the (index+1)-th table start: index 0 stops at
        // the first. Reaching the document's end first means the file is unreadable.
        for (qsizetype seen = -1; seen < index;) {
            if (m_content->readNext() == QXmlStreamReader::EndDocument)
                throw store::Error(unreadable(path));
            if (m_content->xml.isStartElement() && m_content->xml.name() == QLatin1String("table") &&
                m_content->xml.namespaceUri() == QLatin1String(TableNs))
                ++seen;
        }
    }
    ~OdsReader() override
    {
        // The part was opened on m_zip, so it is released before the zip is closed.
        m_content.reset();
        unzClose(m_zip);
    }

    bool next(Row &row) override
    {
        // A row the sheet repeats comes out as often as it says.
        if (m_repeat > 0) {
            --m_repeat;
            row = m_last;
            row.number = ++m_number;
            return true;
        }
        row.cells.clear();
        row.shown.clear();
        while (!m_done) {
            const auto t = m_content->readNext();
            QXmlStreamReader &xml = m_content->xml;
            // The end of the chosen table ends the reading; later sheets are never read.
            if (t == QXmlStreamReader::EndDocument ||
                (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("table"))) {
                m_done = true;
                break;
            }
            // Anything other than a row start, such as column definitions, is passed over.
            if (t != QXmlStreamReader::StartElement || xml.name() != QLatin1String("table-row"))
                continue;
            // At most a sheet's rows, however many a file claims.
            const int repeated = std::clamp(xml.attributes().value(QLatin1String(TableNs), QLatin1String("number-rows-repeated")).toInt(), 1, MaxRows);
            readRow(row);
            // A run of blank rows is returned as one blank Row whose number is that of the run's
            // last row. A million trailing blank rows take one call. The count is capped at
            // MaxRows * 64 to keep m_number from overflowing.
            if (row.blank()) {
                // Blank rows (a sheet ends in a million of them) only move the count on.
                m_number = std::min(m_number + repeated, MaxRows * 64);
                row.number = m_number;
                row.cells.clear();
                row.shown.clear();
                return true;
            }
            row.number = ++m_number;
            if (repeated > 1) {
                m_last = row;
                m_repeat = repeated - 1;
            }
            return true;
        }
        return false;
    }

private:
    static constexpr const char *TableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
    static constexpr const char *OfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

    // Reads the cells up to the row's end tag. column advances by each cell's repeat count, so a
    // value lands at its true column. Empty cells only move column, so cells ends at the last
    // non-empty one.
    void readRow(Row &row)
    {
        QXmlStreamReader &xml = m_content->xml;
        qsizetype chars = 0;
        int column = 0;
        for (;;) {
            const auto t = m_content->readNext();
            if (t == QXmlStreamReader::EndDocument || (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("table-row")))
                return;
            if (t != QXmlStreamReader::StartElement)
                continue;
            const bool covered = xml.name() == QLatin1String("covered-table-cell");
            if (xml.name() != QLatin1String("table-cell") && !covered)
                continue;
            const auto a = xml.attributes();
            const int repeated = std::clamp(a.value(QLatin1String(TableNs), QLatin1String("number-columns-repeated")).toInt(), 1, MaxColumns);
            const QString type = a.value(QLatin1String(OfficeNs), QLatin1String("value-type")).toString();
            Cell cell;
            QString shown;
            // Read for every cell, even covered or empty ones, so the reader moves past the cell's
            // content.
            const QString text = cellText();
            if (covered) {
                // The part of a merged cell under its first: empty.
            } else if (type == QLatin1String("float") || type == QLatin1String("currency") || type == QLatin1String("percentage")) {
                bool ok = false;
                const double d = a.value(QLatin1String(OfficeNs), QLatin1String("value")).toDouble(&ok);
                if (ok) {
                    cell = d;
                    shown = text;
                } else {
                    cell = text;
                }
            } else if (type == QLatin1String("date")) {
                // Only the first 10 characters (the ISO date) are used, so any time part is
                // dropped; an invalid date keeps the text.
                const QString value = a.value(QLatin1String(OfficeNs), QLatin1String("date-value")).toString();
                const QDate d = QDate::fromString(value.left(10), Qt::ISODate);
                cell = d.isValid() ? Cell(d) : Cell(text);
            } else if (type == QLatin1String("boolean")) {
                cell = a.value(QLatin1String(OfficeNs), QLatin1String("boolean-value")) == QLatin1String("true") ? QStringLiteral("TRUE")
                                                                                                               : QStringLiteral("FALSE");
            } else if (!text.isEmpty()) {
                cell = text;
            }
            // A non-empty cell counts its text once per repeat, so one text repeated 100 times
            // counts 100 times toward the row's limit; checkRow throws once past it.
            chars += text.size() * (cell.isValid() ? repeated : 1);
            checkRow(chars);
            if (!cell.isValid()) {
                column += repeated; // empty cells, repeated to the sheet's edge: nothing to keep
                continue;
            }
            // Copies of a repeated cell stop at MaxColumns.
            for (int i = 0; i < repeated && column < MaxColumns; ++i, ++column) {
                row.cells.resize(size_t(column) + 1);
                row.cells[size_t(column)] = cell;
                // shown grows only for cells with a shown text, so it may end before cells does.
                if (!shown.isEmpty()) {
                    row.shown.resize(size_t(column) + 1);
                    row.shown[size_t(column)] = shown;
                }
            }
        }
    }

    // The text of the cell the reader is at: its paragraphs on lines of their
    // own, <text:s text:c="N"/> as N spaces, tabs and line breaks as such;
    // annotations left out.
    QString cellText()
    {
        QXmlStreamReader &xml = m_content->xml;
        QString text;
        int paragraphs = 0;
        // depth 1 stands for the cell element itself; the loop returns after the cell's end tag.
        int depth = 1;
        while (depth > 0) {
            const auto t = m_content->readNext();
            if (t == QXmlStreamReader::EndDocument)
                break;
            if (t == QXmlStreamReader::StartElement) {
                const auto name = xml.name();
                // Annotations are handed to elementText and their depth is not counted, so their
                // text stays out of the cell.
                if (name == QLatin1String("annotation")) {
                    m_content->elementText();
                    continue;
                }
                ++depth;
                // The second and later paragraphs each start on a new line.
                if (name == QLatin1String("p") && paragraphs++ > 0)
                    text += u'\n';
                else if (name == QLatin1String("s"))
                    text += QString(std::clamp(xml.attributes().value(QLatin1String("urn:oasis:names:tc:opendocument:xmlns:text:1.0"), QLatin1String("c")).toInt(), 1, 1000), u' ');
                else if (name == QLatin1String("tab"))
                    text += u'\t';
                else if (name == QLatin1String("line-break"))
                    text += u'\n';
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            } else if (t == QXmlStreamReader::Characters) {
                text += xml.text();
            }
            // Checked after every step, so a cell past the limit throws before its text is fully
            // built.
            checkCell(text.size());
        }
        return text;
    }

    QString m_path;
    unzFile m_zip = nullptr;
    std::unique_ptr<ZipPart> m_content;
    // The last non-blank repeated row, and how many more copies next() still owes.
    Row m_last;
    int m_repeat = 0;
    int m_number = 0;
    bool m_done = false;
};

} // namespace

std::unique_ptr<RowReader> openOds(const QString &path, const ReadOptions &options)
{
    return std::make_unique<OdsReader>(path, options);
}

} // namespace exchange
