// Any table of rows the windows show (a model behind a grid or a table
// view) as rows to export: every row the model holds, not only those on
// screen, with the columns chosen in the order given. A cell goes out as it
// is shown: its text, or the number or date behind that text where the
// model gives one.
#pragma once

#include "exchange/Write.h"

#include <QAbstractItemModel>

namespace exchange {

struct ModelColumn {
    int column = 0; // the model's column
    Column out;     // its title and kind in the file
};

class ModelSource : public TableSource {
public:
    ModelSource(const QAbstractItemModel &model, std::vector<ModelColumn> columns)
        : m_model(model), m_columns(std::move(columns))
    {
    }
    std::vector<Column> columns() const override
    {
        std::vector<Column> out;
        for (const ModelColumn &c : m_columns)
            out.push_back(c.out);
        return out;
    }
    qint64 size() const override { return m_model.rowCount(); }
    bool next(std::vector<QVariant> &values) override
    {
        if (m_row >= m_model.rowCount())
            return false;
        values.resize(m_columns.size());
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const QModelIndex at = m_model.index(m_row, m_columns[i].column);
            const QString shown = m_model.data(at, Qt::DisplayRole).toString();
            const QVariant typed = m_model.data(at, Qt::EditRole);
            values[i] = typedAsShown(typed) ? typed : (shown.isEmpty() ? QVariant() : QVariant(shown));
            if (!shown.isEmpty())
                ++m_filled;
        }
        ++m_row;
        return true;
    }
    qint64 filledCells() const override { return m_filled; }

private:
    // A number or date is written as itself; any other value as its text.
    static bool typedAsShown(const QVariant &v)
    {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return true;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            return v.toDate().isValid() || v.toDateTime().isValid();
        default:
            return false;
        }
    }

    const QAbstractItemModel &m_model;
    std::vector<ModelColumn> m_columns;
    int m_row = 0;
    qint64 m_filled = 0;
};

} // namespace exchange
