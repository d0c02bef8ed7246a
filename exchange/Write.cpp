/*
 * Exports a TableSource to .xlsx or .csv, with exportTable choosing the format by the file's
 * suffix. Both writers pull rows through next() and turn each value into a cell with kindOf: the
 * column's kind, or text when the value does not fit it. They count the non-empty cells they
 * write, and checkCells compares that count with filledCells() before the file is kept. The CSV
 * writer buffers encoded lines into a QSaveFile, which replaces the target only on commit. The
 * xlsx writer fills a .part file beside the target and renames it at the end, and its guards close
 * the workbook and remove the .part on any throw.
 */
#include "exchange/Write.h"

#include "core/Error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

#include <xlsxwriter.h>

namespace exchange {

namespace {

QString cannotWrite(const QString &file)
{
    // Only the file's name, without its directory, goes into the message.
    return QStringLiteral("无法写入文件 '%1'").arg(QFileInfo(file).fileName());
}

QString cancelled() { return QStringLiteral("导出已取消"); }

// A file that would hold less than the rows it was given is not kept.
void checkCells(const TableSource &source, qint64 written, const QString &file)
{
    const qint64 filled = source.filledCells();
    // A source that does not count its cells (-1) is not checked. With 120 cells filled and 118
    // written this throws, and because both writers call it before commit or rename, the target
    // keeps whatever it held before.
    if (filled >= 0 && written < filled)
        throw store::Error(QStringLiteral("导出没有完成: 表中有 %1 个单元格有内容, 只能写出 %2 个, 文件 '%3' 没有保存")
                               .arg(filled)
                               .arg(written)
                               .arg(QFileInfo(file).fileName()));
}

bool formulaLike(const QString &text)
{
    // Leading apostrophes are skipped and the first other character decides: "''=A1" is
    // formula-like, while "'" alone or an empty text is not.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'\'')
        ++i;
    return i < text.size() && QStringLiteral("=+-@").contains(text.at(i));
}

QDate dateOf(const QVariant &v)
{
    // A QDateTime keeps only its date. Any other value goes through toDate, which gives an invalid
    // date when it cannot convert, and kindOf then writes that value as text.
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// A text a spreadsheet opening the file would make a number or a date of,
// losing its zeros in front, its digits past the fifteenth or its form:
// 0012301, 110101200801011234, 1.50, 2009-01-05.
bool numberLike(const QString &text)
{
    // Digits with an optional decimal point, or a fraction starting with a dot, then an optional
    // exponent and an optional percent sign: 007, .5, 1e5 and 12% all match.
    static const QRegularExpression number(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?%?$"));
    // One to four digits, then one or two, then optionally one to four, joined by -, / or .:
    // 2009-01-05 and 1/5 match.
    static const QRegularExpression date(QStringLiteral("^\\d{1,4}[-/.]\\d{1,2}([-/.]\\d{1,4})?$"));
    return number.match(text).hasMatch() || date.match(text).hasMatch();
}


// The kind a value is written as: its column's, unless it is not of that
// kind (a "—" or "缺考" among numbers), which goes out as its text.
Kind kindOf(const QVariant &v, Kind column)
{
    // Integer QVariant types are taken as they are, and any other value counts as an integer when
    // its text parses as a qlonglong. "0042" parses and goes out as 42, while "—" fails and stays
    // text.
    if (column == Kind::Integer) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return Kind::Integer;
        default: {
            bool ok = false;
            (void)v.toString().toLongLong(&ok);
            return ok ? Kind::Integer : Kind::Text;
        }
        }
    }
    if (column == Kind::Date)
        return dateOf(v).isValid() ? Kind::Date : Kind::Text;
    // A text column writes every value as text.
    return Kind::Text;
}

QString csvField(const QVariant &v, Kind column, QChar separator)
{
    // A missing or null value becomes an empty field, which writeCsv does not count as a filled
    // cell.
    if (!v.isValid() || v.isNull())
        return QString();
    QString text;
    const Kind kind = kindOf(v, column);
    // Dates go out as yyyy-MM-dd and integers as plain digits. A number-like text such as 0012301
    // becomes ="0012301" and is returned before the quoting step below; its only quotes are the
    // formula's own, which is the form csvUnprotect recognises. Other text gets csvProtect's
    // apostrophe when it looks like a formula.
    if (kind == Kind::Date)
        text = dateOf(v).toString(QStringLiteral("yyyy-MM-dd"));
    else if (kind == Kind::Integer)
        text = QString::number(v.toLongLong());
    else if (numberLike(v.toString()))
        return QStringLiteral("=\"%1\"").arg(v.toString()); // a formula of the text: the zeros in front stay
    else
        text = csvProtect(v.toString());
    // RFC 4180 quoting: a field holding the separator, a quote or a line break is enclosed in
    // quotes, with each inner quote doubled, so a"b becomes "a""b".
    if (text.contains(separator) || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
        text = u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return text;
}

qint64 writeCsv(TableSource &source, const QString &file, const WriteOptions &options, qint64 *cells)
{
    // GBK is written as GB18030, its superset. Any other name, including an empty one, gives
    // UTF-8.
    const bool gb = options.encoding.compare(QLatin1String("GB18030"), Qt::CaseInsensitive) == 0 ||
                    options.encoding.compare(QLatin1String("GBK"), Qt::CaseInsensitive) == 0;
    QStringEncoder encoder = gb ? QStringEncoder("GB18030") : QStringEncoder(QStringEncoder::Utf8);
    // A named encoder such as GB18030 depends on the codecs available to Qt, so it is checked
    // before any file is opened.
    if (!encoder.isValid())
        throw store::Error(QStringLiteral("不支持的编码 '%1'").arg(options.encoding));
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a throw
    // anywhere below leaves an earlier file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw store::Error(cannotWrite(file));
    const QChar sep = u',';
    const std::vector<Column> cols = source.columns();
    QByteArray buffer;
    if (!gb)
        buffer = "\xEF\xBB\xBF"; // without it, a spreadsheet takes the text for the desktop's code page
    QString line;
    // Titles are written as text fields, so a title like 007 or =SUM is protected the same way
    // values are. Header fields are not added to the cell count.
    for (size_t i = 0; i < cols.size(); ++i)
        line += (i ? QString(sep) : QString()) + csvField(cols[i].title, Kind::Text, sep);
    buffer += encoder.encode(line + QStringLiteral("\r\n"));
    std::vector<QVariant> values;
    qint64 rows = 0;
    while (source.next(values)) {
        line.clear();
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i)
                line += sep;
            // A row shorter than the columns gets empty fields for the rest, still separated;
            // values past the last column are dropped.
            if (i < values.size()) {
                const QString field = csvField(values[i], cols[i].kind, sep);
                if (!field.isEmpty())
                    ++*cells;
                line += field;
            }
        }
        line += QStringLiteral("\r\n");
        buffer += encoder.encode(line);
        ++rows;
        // The buffer is written out once it reaches 64 KiB (1 << 16 bytes), and progress is
        // reported only at those writes, so an export smaller than that calls progress not at all.
        // A cancel throws before commit, which discards the temporary file.
        if (buffer.size() >= (1 << 16)) {
            if (out.write(buffer) != buffer.size())
                throw store::Error(cannotWrite(file));
            buffer.clear();
            if (options.progress && !options.progress(rows))
                throw store::Error(cancelled());
        }
    }
    if (out.write(buffer) != buffer.size())
        throw store::Error(cannotWrite(file));
    // Checked before commit, so a short export does not replace the target.
    checkCells(source, *cells, file);
    if (!out.commit())
        throw store::Error(cannotWrite(file));
    return rows;
}

// A file that is not finished is removed.
struct RemoveUnlessKept {
    QString path;
    bool keep = false;
    // Removes the path on every exit until keep is set, which writeXlsx does only after the rename
    // succeeds.
    ~RemoveUnlessKept()
    {
        if (!keep)
            QFile::remove(path);
    }
};

// The workbook is closed (and its memory freed) whatever happens.
struct Workbook {
    lxw_workbook *book = nullptr;
    // writeXlsx calls workbook_close itself so it can see the result, then clears book so this
    // destructor does not close the workbook a second time.
    ~Workbook()
    {
        if (book)
            workbook_close(book);
    }
};

qint64 writeXlsx(TableSource &source, const QString &file, const WriteOptions &options, qint64 *cells)
{
    // Written beside the file and put in its place at the end, so that a
    // failed or cancelled export leaves no half-written workbook.
    const QString part = file + QStringLiteral(".part");
    // A .part left from an earlier run is removed first, since the workbook is created at that
    // path.
    QFile::remove(part);
    RemoveUnlessKept partGuard{part};
    lxw_workbook_options opts{};
    // In constant-memory mode libxlsxwriter flushes a row to disk once a later row is started, so
    // rows must be written in ascending order, which the single row counter below keeps.
    opts.constant_memory = LXW_TRUE;
    Workbook wb;
    wb.book = workbook_new_opt(QFile::encodeName(part).constData(), &opts);
    if (!wb.book)
        throw store::Error(cannotWrite(file));
    // Text cells get the "@" format so they stay text if edited in a spreadsheet; dates show as
    // yyyy-mm-dd, and headers are bold text.
    lxw_format *textFormat = workbook_add_format(wb.book);
    format_set_num_format(textFormat, "@");
    lxw_format *dateFormat = workbook_add_format(wb.book);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format *headFormat = workbook_add_format(wb.book);
    format_set_bold(headFormat);
    format_set_num_format(headFormat, "@");

    const std::vector<Column> cols = source.columns();
    lxw_worksheet *sheet = nullptr;
    int sheets = 0;
    lxw_row_t row = 0;
    // Adds the worksheet Sheet1, Sheet2 and so on, freezes its first row, sets each column's width
    // (12 for dates, 14 for the rest), writes the titles in row 0 and resets row to 1 for the
    // data.
    auto newSheet = [&] {
        ++sheets;
        const QByteArray name = QStringLiteral("Sheet%1").arg(sheets).toUtf8();
        sheet = workbook_add_worksheet(wb.book, name.constData());
        if (!sheet)
            throw store::Error(cannotWrite(file));
        worksheet_freeze_panes(sheet, 1, 0);
        for (size_t i = 0; i < cols.size(); ++i) {
            worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), cols[i].kind == Kind::Date ? 12 : 14, nullptr);
            worksheet_write_string(sheet, 0, lxw_col_t(i), cols[i].title.toUtf8().constData(), headFormat);
        }
        row = 1;
    };
    newSheet();
    std::vector<QVariant> values;
    qint64 rows = 0;
    while (source.next(values)) {
        // Data rows run from 1 to RowsPerSheet (1048575) below the header, 1048576 rows in all,
        // which is the row limit of an .xlsx sheet; the next row starts a new sheet at row 1.
        if (row > lxw_row_t(RowsPerSheet))
            newSheet();
        // Only columns present in both cols and the row are written; null values and empty texts
        // leave the cell blank and uncounted.
        for (size_t i = 0; i < cols.size() && i < values.size(); ++i) {
            const QVariant &v = values[i];
            if (!v.isValid() || v.isNull())
                continue;
            const lxw_col_t c = lxw_col_t(i);
            lxw_error rc = LXW_NO_ERROR;
            const Kind kind = kindOf(v, cols[i].kind);
            if (kind == Kind::Integer) {
                rc = worksheet_write_number(sheet, row, c, double(v.toLongLong()), nullptr);
            } else if (kind == Kind::Date) {
                const QDate d = dateOf(v);
                // The time fields are zero, so only the date is written.
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
                rc = worksheet_write_datetime(sheet, row, c, &dt, dateFormat);
            } else {
                const QString text = v.toString();
                if (text.isEmpty())
                    continue;
                rc = worksheet_write_string(sheet, row, c, text.toUtf8().constData(), textFormat);
            }
            if (rc != LXW_NO_ERROR)
                throw store::Error(cannotWrite(file));
            ++*cells;
        }
        ++row;
        ++rows;
        // Progress is reported every 4096 rows. A false return throws, and the guards then close
        // the workbook and remove the .part.
        if (options.progress && rows % 4096 == 0 && !options.progress(rows))
            throw store::Error(cancelled());
    }
    checkCells(source, *cells, file);
    // The workbook is closed here rather than by the guard so that a failure to write it out is
    // seen; book is cleared at once so the guard does not close it again.
    const lxw_error rc = workbook_close(wb.book);
    wb.book = nullptr;
    if (rc != LXW_NO_ERROR)
        throw store::Error(cannotWrite(file));
    // The old file is removed first because QFile::rename does not overwrite an existing target.
    QFile::remove(file);
    if (!QFile::rename(part, file))
        throw store::Error(cannotWrite(file));
    partGuard.keep = true;
    return rows;
}

} // namespace

// One apostrophe goes in front of formula-like text: "=1+1" becomes "'=1+1", and "'=x" becomes
// "''=x".
QString csvProtect(const QString &text) { return formulaLike(text) ? u'\'' + text : text; }

// The ="..." form is taken only when the text holds exactly two quotes, so ="a"&"b" stays as it
// is, while ="0012301" gives 0012301.
QString csvUnprotect(const QString &text)
{
    // ="0012301": a number-like text kept as it was for a spreadsheet.
    if (text.size() >= 3 && text.startsWith(QLatin1String("=\"")) && text.endsWith(u'"') && text.count(u'"') == 2)
        return text.mid(2, text.size() - 3);
    // One apostrophe is stripped only where the rest is formula-like: "''=x" goes back to "'=x",
    // while "'abc" stays as it is.
    return text.startsWith(u'\'') && formulaLike(text.mid(1)) ? text.mid(1) : text;
}

qint64 exportTable(TableSource &source, const QString &file, const WriteOptions &options)
{
    qint64 cells = 0;
    // The suffix is compared ignoring case, so report.XLSX is written as a workbook; any other
    // suffix, or none, gives a CSV.
    if (QFileInfo(file).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return writeXlsx(source, file, options, &cells);
    return writeCsv(source, file, options, &cells);
}

} // namespace exchange
