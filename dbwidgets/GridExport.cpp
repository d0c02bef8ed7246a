/*
 * Builds export sources from a grid's dataset or from any item view's model, and writes them to a
 * file the user picks. gridRows reads the grid's visible columns from the dataset by field index,
 * without moving its cursor. addExportMenu gives a view a context menu whose items each call
 * exportView with a SourceMaker. That maker runs only after a file is chosen, under a busy cursor.
 * The two-argument addExportMenu takes its columns from the model itself, skipping the table's
 * hidden columns.
 */
#include "dbwidgets/GridExport.h"

#include "core/Error.h"
#include "dbwidgets/DBGrid.h"
#include "exchange/ModelSource.h"
#include "ui/BusyCursor.h"
#include "ui/Guard.h"
#include "ui/Ui.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>

namespace store {

namespace {

// Integer becomes Integer and DateTime becomes Date; every other field type is written as Text.
exchange::Kind kindOf(FieldType t)
{
    return t == FieldType::Integer ? exchange::Kind::Integer
         : t == FieldType::DateTime ? exchange::Kind::Date
                                     : exchange::Kind::Text;
}

// A dataset's records from the first to the last, read without moving its
// cursor.
class DataSetRows : public exchange::TableSource {
public:
    // The record count is fixed here; an inactive dataset gives 0, so next() returns false at
    // once.
    DataSetRows(DataSet &ds, std::vector<std::pair<int, exchange::Column>> columns)
        : m_ds(ds), m_columns(std::move(columns)), m_count(ds.active() ? ds.recordCount() : 0)
    {
    }
    std::vector<exchange::Column> columns() const override
    {
        std::vector<exchange::Column> out;
        for (const auto &c : m_columns)
            out.push_back(c.second);
        return out;
    }
    qint64 size() const override { return m_count; }
    bool next(std::vector<QVariant> &values) override
    {
        if (m_row >= m_count)
            return false;
        values.resize(m_columns.size());
        for (size_t i = 0; i < m_columns.size(); ++i) {
            // Rows are read by position through valueAt, which is why the dataset's cursor stays
            // where it was.
            values[i] = m_ds.valueAt(m_row, m_columns[i].first);
            // Counts cells that are valid, not null and have non-empty text: 3 rows of 2 columns
            // with one empty string give 5.
            if (values[i].isValid() && !values[i].isNull() && !values[i].toString().isEmpty())
                ++m_filled;
        }
        ++m_row;
        return true;
    }
    qint64 filledCells() const override { return m_filled; }

private:
    DataSet &m_ds;
    std::vector<std::pair<int, exchange::Column>> m_columns;
    int m_count;
    int m_row = 0;
    qint64 m_filled = 0;
};

// Only Int, LongLong and UInt count as integers; a Double or any other type goes out as Text.
exchange::Kind kindOfValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return exchange::Kind::Integer;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return exchange::Kind::Date;
    default:
        return exchange::Kind::Text;
    }
}

} // namespace

std::unique_ptr<exchange::TableSource> gridRows(TDBGrid &grid)
{
    DataSet *ds = grid.gridModel().dataSet();
    if (!ds || !ds->active())
        throw Error(QStringLiteral("没有可以导出的记录"));
    std::vector<std::pair<int, exchange::Column>> cols;
    for (const TColumn &c : grid.columns()) {
        // A column drops out when it is hidden or its field is not in the dataset; a kept one
        // pairs the field's index with the column's title.
        TField *f = c.visible ? ds->findField(c.field) : nullptr;
        if (f)
            cols.push_back({f->index(), {c.title, kindOf(f->dataType())}});
    }
    return std::make_unique<DataSetRows>(*ds, std::move(cols));
}

void exportView(QWidget *owner, const QString &name, const QString &ending, const QString &encoding,
                const SourceMaker &makeSource)
{
    ui::FileChoice choice;
    choice.save = true;
    choice.owner = owner;
    // Only "xlsx" gets the Excel title and filter; any other ending gets the CSV ones.
    choice.title = ending == QLatin1String("xlsx") ? QStringLiteral("导出到 Excel") : QStringLiteral("导出为 CSV");
    choice.suggested = QDir::home().filePath(name + u'.' + ending);
    choice.filter = ending == QLatin1String("xlsx") ? QStringLiteral("Excel 文件 (*.xlsx)")
                                                    : QStringLiteral("CSV 文件 (*.csv)");
    QString file = ui::chooseFile(choice);
    if (file.isEmpty())
        return;
    // The suffix is compared without case, so "DATA.CSV" is kept as it is, while "data.txt"
    // becomes "data.txt.csv".
    if (QFileInfo(file).suffix().compare(ending, Qt::CaseInsensitive) != 0)
        file += u'.' + ending;
    qint64 rows = 0;
    {
        // The scope ends the busy cursor before the message box appears; if makeSource or
        // exportTable throws, no message box is shown.
        ui::BusyCursor busy;
        std::unique_ptr<exchange::TableSource> source = makeSource();
        exchange::WriteOptions options;
        options.encoding = encoding;
        rows = exchange::exportTable(*source, file, options);
    }
    ui::messageBox(QStringLiteral("已导出 %1 条记录到 %2").arg(rows).arg(QDir::toNativeSeparators(file)),
                   QStringLiteral("导出"), ui::Icon::Information, ui::Buttons::Ok, owner);
}

void addExportMenu(QAbstractItemView *view, const QString &name, SourceMaker makeSource)
{
    // The requested point is in viewport coordinates, hence the mapToGlobal when the menu pops up.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view, name, makeSource](const QPoint &at) {
        // Shown without a loop of its own: each item is an action of its own.
        auto *menu = new QMenu(view);
        // Each right-click makes a new menu, and it is freed once it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const struct {
            QString text, ending, encoding;
        } items[] = {
            {QStringLiteral("导出到 Excel..."), QStringLiteral("xlsx"), QString()},
            {QStringLiteral("导出为 CSV..."), QStringLiteral("csv"), QString()},
            {QStringLiteral("导出为 CSV (GB18030)..."), QStringLiteral("csv"), QStringLiteral("GB18030")},
        };
        for (const auto &item : items) {
            QAction *a = menu->addAction(item.text);
            // These are copied per item because items is local to this handler and is gone by the
            // time the action fires.
            const QString ending = item.ending, encoding = item.encoding;
            ui::connectGuarded(a, &QAction::triggered, view, [view, name, ending, encoding, makeSource] {
                // An empty name falls back to the window title, and an empty title falls back to
                // "导出".
                const QString title = name.isEmpty() ? view->window()->windowTitle() : name;
                exportView(view, title.isEmpty() ? QStringLiteral("导出") : title, ending, encoding, makeSource);
            });
        }
        menu->popup(view->viewport()->mapToGlobal(at));
    });
}

void addExportMenu(QAbstractItemView *view, const QString &name)
{
    addExportMenu(view, name, [view]() -> std::unique_ptr<exchange::TableSource> {
        const QAbstractItemModel *model = view->model();
        if (!model)
            throw Error(QStringLiteral("没有可以导出的记录"));
        const auto *table = qobject_cast<const QTableView *>(view);
        std::vector<exchange::ModelColumn> cols;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (table && table->isColumnHidden(c))
                continue;
            // A column of numbers or dates is written as such; a cell that
            // shows something else there goes out as its text.
            const QVariant first = model->rowCount() > 0 ? model->data(model->index(0, c), Qt::EditRole) : QVariant();
            cols.push_back({c, {model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), kindOfValue(first)}});
        }
        return std::make_unique<exchange::ModelSource>(*model, std::move(cols));
    });
}

} // namespace store
