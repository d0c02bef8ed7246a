// Importing a spreadsheet into a table: every row is checked before
// anything is written (new, updated, unchanged or refused, with the reason),
// and only a file with nothing refused is written, as one transaction under
// the write lock. Nothing is ever deleted by an import.
#pragma once

#include "exchange/Read.h"
#include "exchange/Tables.h"
#include "office/Clerk.h"

#include <deque>
#include <functional>
#include <vector>

namespace exchange {

struct Refusal {
    int row = 0;    // the file's row number (the header is row 1)
    QString field;
    QString reason;
};

struct ImportOptions {
    ReadOptions read;
    bool update = false; // records already held are updated (otherwise refused)
    bool dryRun = false; // check only; nothing is written and no lock is taken
    // Called now and then with the rows read; false cancels (nothing written).
    std::function<bool(int)> progress;
};

struct ImportOutcome {
    qint64 added = 0, updated = 0, unchanged = 0;
    std::vector<Refusal> refused;
    // Rows that are no records and are left out, with the reason: those
    // above the header, totals and notes. They do not stop the import.
    std::vector<Refusal> skipped;
    QStringList mapping; // "header -> field" for each column used
    QStringList ignored; // the headers of the columns not imported
    // What the check did to values on their way in (spaces trimmed, full
    // width characters folded, absent scores left out), one line each.
    QStringList notes;
    QString encoding;    // what the text file was read as
    QChar separator;
    bool written = false;
    bool cancelled = false;
    // "新增 N 条, 更新 N 条, 未变 N 条, 拒绝 N 行" (", 不导入 N 行" when rows were left out)
    QString summary() const;
    // The refused rows: "第N行 字段: 原因", a row's further reasons on the
    // lines under it.
    QStringList refusalLines() const;
    int refusedRows() const;
    // "第N行 不导入: 原因", one per row left out.
    QStringList skippedLines() const;
    // Everything the check has to say below its summary: the columns not
    // imported, the notes, the rows left out, the refused rows.
    QStringList plan() const;
};

// The header of a file for a table: the first of its first rows that names
// the table's fields (its first key field, or two of its fields; by their
// own names or the names offices give them), else the first row that is
// not blank. Rows above it that are not blank are kept in above (a title
// over the table); the rows read past it wait in ahead for next().
struct HeaderFound {
    Row header;
    std::vector<Row> above;
    std::deque<Row> ahead;
    // The row after the last one handed out: those read ahead first.
    bool next(RowReader &reader, Row &row);
};
HeaderFound findHeader(RowReader &reader, const TableDef &def);

// Runs once before an import writes anything, with the data directory (the
// backup taken before an import is connected here); empty: nothing to do.
// Not called for a dry run or a file with refused rows.
extern std::function<void(const QString &dataDir)> beforeImport;

// The clerk's import: checks the file against the table and, unless dryRun
// or something is refused, writes it within the running transaction (the
// caller commits: the tool at once, the program when the action ends),
// logged as "导入 学生信息表". Only a clerk who may change records writes;
// a dry run is open to all. Throws an Error for a file that cannot be read
// and for a failure of the engine, NotPermitted for the right.
ImportOutcome importTable(const office::Clerk &clerk, const QString &dataDir, const TableDef &def, const QString &file,
                          const ImportOptions &options);

} // namespace exchange
