// Reading a spreadsheet's rows: .csv/.txt in whatever encoding and separator
// an office's programs wrote it, and the sheets of an .xlsx file. Both are
// read as they go, a row at a time, so a file of any size takes little memory.
#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace exchange {

// One cell as the file holds it: a QString (text), a double (a sheet's
// number) or a QDate (a sheet's number shown as a date); invalid when empty.
using Cell = QVariant;

struct Row {
    int number = 0; // the file's own row number, the header's being 1
    std::vector<Cell> cells;
    // For a number cell, the text the sheet shows for it where its number
    // format shows more than the bare value (0012301 under "0000000");
    // empty otherwise. As long as cells, or shorter.
    std::vector<QString> shown;
    bool blank() const;
    // A cell as the sheet shows it: its text, the number as formatted (or
    // in the General format), a date as yyyy-MM-dd.
    QString text(size_t column) const;
};

// The encodings a text file may be read in, by their names in the window and
// on the command line.
namespace encoding {
inline const QString Utf8 = QStringLiteral("UTF-8");
inline const QString Gb18030 = QStringLiteral("GB18030");
inline const QString Utf16Le = QStringLiteral("UTF-16LE");
inline const QString Utf16Be = QStringLiteral("UTF-16BE");
} // namespace encoding

struct ReadOptions {
    QString encoding;  // empty: a byte order mark decides, then strict UTF-8, else GB18030
    QChar separator;   // null: the header line's most frequent of comma, semicolon, tab
    QString sheet;     // .xlsx, .ods, .xls: the sheet by name; empty: the first one
    // Called now and then while the parts a sheet's rows refer to are read
    // before the first row (an .xlsx file's shared strings), with the
    // characters read; false cancels, and opening throws ReadCancelled.
    std::function<bool(qint64)> progress;
};

// Opening a file that was cancelled through ReadOptions::progress.
class ReadCancelled : public store::Error {
public:
    ReadCancelled() : store::Error(QStringLiteral("读取已取消")) {}
};

class RowReader {
public:
    virtual ~RowReader() = default;
    // The next row, blank ones included; false at the end of the file.
    // Throws an Error for a file that turns out to be unreadable.
    virtual bool next(Row &row) = 0;
    // What was found or chosen, for the window to show and change.
    QString encoding;
    QChar separator;
    QStringList sheets;
    QString sheet;
};

// Opens the file after what its first bytes show it is (.xlsx, .ods, .xls,
// else text; any other binary file is refused); throws an Error with a
// message in the user's words when it cannot be read.
std::unique_ptr<RowReader> openRows(const QString &path, const ReadOptions &options = {});

// The encoding a text file's bytes call for: BOM, UTF-16 without one (the
// zero bytes of its ASCII characters), strict UTF-8, else GB18030.
QString detectEncoding(const QString &path);

// What one file may expand to while it is read. No sheet of an office comes
// near these; past them the file is refused, before memory runs short.
namespace limits {
constexpr qsizetype CellChars = 32767;           // one cell's text, as in Excel
constexpr qsizetype RowChars = 1 << 20;          // the texts of one row
constexpr qsizetype SharedChars = qsizetype(32) << 20; // an .xlsx file's shared strings together
constexpr qsizetype SharedCount = qsizetype(8) << 20;  // and their number
} // namespace limits
// Throw the refusal once a cell's or a row's text is past its limit.
void checkCell(qsizetype chars);
void checkRow(qsizetype chars);
// "文件 '...' 展开后太大 ...": the refusal of a file past the limits.
QString tooLarge(const QString &path);

} // namespace exchange
