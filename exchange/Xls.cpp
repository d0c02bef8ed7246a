// The sheets of an Excel 97-2003 workbook (.xls, as older Excel and WPS
// still save it), through Debian's libfreexl. The library reads the whole
// workbook at once, so the file's size is bounded first; a sheet is then
// handed out a row at a time. Number formats are not known to the library:
// a number comes as its value (a date as a date).
#include "exchange/Read.h"

#include "core/Error.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

namespace exchange {

namespace {

// No workbook of an office's lists comes near; the library keeps every cell of it.
constexpr qint64 MaxXlsBytes = 64 << 20;

QString unreadable(const QString &path)
{
    return QStringLiteral("文件 '%1' 不是能读取的 Excel 97-2003 (.xls) 文件: 请在 Excel 或 WPS 中打开, 另存为 .xlsx 或 .csv 后再导入")
        .arg(QFileInfo(path).fileName());
}

class XlsReader : public RowReader {
public:
    XlsReader(const QString &path, const ReadOptions &options) : m_path(path)
    {
        // The size is checked before opening because freexl_open loads the whole workbook; the
        // message gives the limit in MB, which is 64.
        if (QFileInfo(path).size() > MaxXlsBytes)
            throw store::Error(QStringLiteral("文件 '%1' 超过 %2 MB, 超出了 .xls 文件导入的上限: 请另存为 .xlsx 或 .csv 后再导入")
                                   .arg(QFileInfo(path).fileName())
                                   .arg(MaxXlsBytes >> 20));
        const int opened = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        unsigned int password = 0, count = 0;
        if (opened != FREEXL_OK || freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK ||
            password == FREEXL_BIFF_OBFUSCATED || freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK ||
            count == 0)
            throw store::Error(unreadable(path));
        unsigned int mode = FREEXL_BIFF_DATEMODE_1900;
        freexl_get_info(m_handle, FREEXL_BIFF_DATEMODE, &mode);
        int chosen = -1;
        // Every sheet name is collected into sheets. The first sheet is chosen when no name was
        // asked for; otherwise the first whose name matches exactly is chosen.
        for (unsigned short i = 0; i < count; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(m_handle, i, &name) != FREEXL_OK)
                throw store::Error(unreadable(path));
            sheets << QString::fromUtf8(name ? name : "");
            if (chosen < 0 && (options.sheet.isEmpty() || options.sheet == sheets.last()))
                chosen = i;
        }
        if (chosen < 0)
            throw store::Error(QStringLiteral("文件中没有名为 '%1' 的工作表").arg(options.sheet));
        sheet = sheets.at(chosen);
        // The chosen sheet's dimensions set m_rows and m_columns, which bound next().
        if (freexl_select_active_worksheet(m_handle, (unsigned short)chosen) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns) != FREEXL_OK)
            throw store::Error(unreadable(path));
    }
    ~XlsReader() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    XlsReader(const XlsReader &) = delete;
    XlsReader &operator=(const XlsReader &) = delete;

    // Each call reads sheet row m_row cell by cell and numbers it from 1, so m_row 0 gives row 1.
    // Every row within the dimensions is returned, blank ones included.
    bool next(Row &row) override
    {
        row.cells.clear();
        row.shown.clear();
        if (m_row >= m_rows)
            return false;
        row.number = int(m_row) + 1;
        qsizetype chars = 0;
        for (unsigned short c = 0; c < m_columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(m_handle, m_row, c, &v) != FREEXL_OK)
                throw store::Error(unreadable(m_path));
            Cell cell;
            // Integers become doubles. Texts are checked against the per-cell and per-row limits,
            // and an empty text leaves the cell unset.
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell = double(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cell = v.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: {
                const QString text = QString::fromUtf8(v.value.text_value);
                checkCell(text.size());
                checkRow(chars += text.size());
                if (!text.isEmpty())
                    cell = text;
                break;
            }
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: {
                // The library hands dates out as text. Its first ten characters are parsed as an
                // ISO date, so a datetime keeps only its day, and text that does not parse is kept
                // as it came; times stay as text.
                const QDate d = QDate::fromString(QString::fromLatin1(v.value.text_value).left(10), Qt::ISODate);
                cell = d.isValid() ? Cell(d) : Cell(QString::fromLatin1(v.value.text_value));
                break;
            }
            case FREEXL_CELL_TIME:
                cell = QString::fromLatin1(v.value.text_value);
                break;
            default:
                break;
            }
            // row.cells grows only to the last set cell, so trailing blanks make it shorter than
            // m_columns, and a blank row has no cells.
            if (cell.isValid()) {
                row.cells.resize(size_t(c) + 1);
                row.cells[size_t(c)] = cell;
            }
        }
        ++m_row;
        return true;
    }

private:
    QString m_path;
    // The freexl handle: null until freexl_open sets it, and closed by the destructor.
    const void *m_handle = nullptr;
    // m_row is the next 0-based row to read, and m_rows is the sheet's row count.
    unsigned int m_rows = 0, m_row = 0;
    unsigned short m_columns = 0;
};

} // namespace

std::unique_ptr<RowReader> openXls(const QString &path, const ReadOptions &options)
{
    return std::make_unique<XlsReader>(path, options);
}

} // namespace exchange
