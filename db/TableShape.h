// What an engine tells of one table: its columns and indexes.
#pragma once

#include "db/FieldType.h"

#include <QString>

#include <vector>

namespace store {

struct ColumnInfo {
    QString name;
    FieldType type = FieldType::Other;
    int size = 0;
    bool notNull = false;
    // The server takes the column's value as a password, which the engine
    // sends only as its verifier (Engine::passwordToStore).
    bool password = false;
};

struct IndexInfo {
    QString name;
    int column = -1;
    bool noCase = false;
};

// What an engine tells of one table.
struct TableShape {
    QString table;
    std::vector<ColumnInfo> columns;
    std::vector<IndexInfo> indexes;
    int pk = -1;
};

} // namespace store
