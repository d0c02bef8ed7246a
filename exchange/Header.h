// The header of a file for a table, and what its columns name.
#pragma once

#include "exchange/Import.h"

namespace exchange {

// A header cell's name: blanks and colons (half or full width) around or
// inside it do not count.
QString headerName(const Cell &cell);
// The field of the table a header names (by the field's own name or a
// common one); empty when it names none.
QString fieldNamed(const QString &name, const TableDef &def);
// Columns of a teacher's score sheet worked out from the scores or written
// beside them (总分, 名次, 备注, ...): never a course.
bool derivedColumn(const QString &name);
// A row's texts in a line, for a message: '2026年秋季学期 计算机01班 学生名单'.
QString rowText(const Row &row);

} // namespace exchange
