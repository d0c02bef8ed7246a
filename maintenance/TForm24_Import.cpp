/*
 * Imports the rows of a spreadsheet or text file into one of the tables from exchange::tableDefs,
 * in two passes. Check runs exchange::importTable as a dry run with progress and cancel; Import is
 * enabled only when that run refuses nothing and would add or update something. Import then runs
 * the same call for real. Changing the file, table, update option, encoding, separator or sheet
 * passes through invalidateCheck, which disables Import and clears the result, so new settings
 * need a new check. ShowPreview reads the file with the chosen options, fills the sheet list the
 * first time a workbook is read, and shows the header found plus up to ten non-blank rows.
 * m_filling keeps the combo boxes' change signals from re-entering ShowPreview while the code
 * itself sets them.
 */
#include "maintenance/TForm24_Import.h"
#include "office/Clerk.h"

#include "core/Error.h"
#include "core/Globals.h"
#include "skin/SkinButton.h"
#include "skin/SkinForm.h"
#include "ui/BusyCursor.h"
#include "ui/Guard.h"
#include "ui/Ui.h"

#include <QFileInfo>
#include <QHeaderView>

namespace {

// Names the separator the reader settled on, for the preview's summary; any other character gives
// an empty name.
QString separatorName(QChar c)
{
    return c == u',' ? QStringLiteral("逗号") : c == u';' ? QStringLiteral("分号") : c == u'\t' ? QStringLiteral("制表符") : QString();
}

} // namespace

TForm24_Import::TForm24_Import(QWidget *parent) : TForm(parent)
{
    const QString caption = QStringLiteral("导入数据");
    // design returns the window's font, which is handed on to the four buttons below.
    const QFont font = design(QStringLiteral("Form24_Import"), caption, QSize(536, 456));
    centreOnScreen();
    Form_Import = new TSkinForm(this, caption, {TitleButtonType::ControlBox, TitleButtonType::Close});

    addLabel(QStringLiteral("导入到:"), 8, 40);
    ComboBox_Table = new QComboBox(this);
    ComboBox_Table->setObjectName(QStringLiteral("ComboBox_Table"));
    ComboBox_Table->setGeometry(64, 36, 140, 21);
    // The combo box follows tableDefs order, and table() relies on that order by index.
    for (const exchange::TableDef &t : exchange::tableDefs())
        ComboBox_Table->addItem(t.name);
    CheckBox_Update = new QCheckBox(QStringLiteral("更新已有记录 (按学号等编号)"), this);
    CheckBox_Update->setObjectName(QStringLiteral("CheckBox_Update"));
    CheckBox_Update->setGeometry(220, 36, 300, 21);

    addLabel(QStringLiteral("文件:"), 8, 68);
    Edit_File = new QLineEdit(this);
    Edit_File->setObjectName(QStringLiteral("Edit_File"));
    Edit_File->setGeometry(64, 64, 376, 21);
    Button_Browse = new TSkinButton(QStringLiteral("浏览..."), this);
    Button_Browse->setObjectName(QStringLiteral("Button_Browse"));
    Button_Browse->setGeometry(448, 63, 80, 23);

    addLabel(QStringLiteral("编码:"), 8, 96);
    ComboBox_Encoding = new QComboBox(this);
    ComboBox_Encoding->setObjectName(QStringLiteral("ComboBox_Encoding"));
    ComboBox_Encoding->setGeometry(64, 92, 100, 21);
    ComboBox_Encoding->addItems({QStringLiteral("自动"), exchange::encoding::Utf8, exchange::encoding::Gb18030,
                                 exchange::encoding::Utf16Le, exchange::encoding::Utf16Be});
    addLabel(QStringLiteral("分隔符:"), 172, 96);
    ComboBox_Separator = new QComboBox(this);
    ComboBox_Separator->setObjectName(QStringLiteral("ComboBox_Separator"));
    ComboBox_Separator->setGeometry(228, 92, 80, 21);
    ComboBox_Separator->addItems({QStringLiteral("自动"), QStringLiteral("逗号"), QStringLiteral("分号"), QStringLiteral("制表符")});
    addLabel(QStringLiteral("工作表:"), 318, 96);
    ComboBox_Sheet = new QComboBox(this);
    ComboBox_Sheet->setObjectName(QStringLiteral("ComboBox_Sheet"));
    ComboBox_Sheet->setGeometry(376, 92, 152, 21);

    Grid_Preview = new QTableWidget(this);
    Grid_Preview->setObjectName(QStringLiteral("Grid_Preview"));
    Grid_Preview->setGeometry(8, 120, 520, 140);
    Grid_Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Preview->verticalHeader()->setDefaultSectionSize(18);

    Label_Mapping = new QLabel(this);
    Label_Mapping->setObjectName(QStringLiteral("Label_Mapping"));
    Label_Mapping->setGeometry(8, 264, 520, 36);
    Label_Mapping->setWordWrap(true);
    Label_Mapping->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_Result = new QLabel(this);
    Label_Result->setObjectName(QStringLiteral("Label_Result"));
    Label_Result->setGeometry(8, 304, 520, 18);
    List_Refused = new QListWidget(this);
    List_Refused->setObjectName(QStringLiteral("List_Refused"));
    List_Refused->setGeometry(8, 324, 520, 92);

    Button_Check = new TSkinButton(QStringLiteral("检查 &C"), this);
    Button_Check->setObjectName(QStringLiteral("Button_Check"));
    Button_Check->setGeometry(200, 424, 80, 23);
    Button_Import = new TSkinButton(QStringLiteral("导入 &I"), this);
    Button_Import->setObjectName(QStringLiteral("Button_Import"));
    Button_Import->setGeometry(290, 424, 80, 23);
    // Starts disabled; only showOutcome turns it on.
    Button_Import->setEnabled(false);
    Button_Close = new TSkinButton(QStringLiteral("关闭"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setGeometry(380, 424, 80, 23);
    for (TSkinButton *b : {Button_Browse, Button_Check, Button_Import, Button_Close})
        b->setFont(font);

    ui::connectGuarded(Button_Browse, &TSkinButton::clicked, this, &TForm24_Import::Button_BrowseClick);
    ui::connectGuarded(Button_Check, &TSkinButton::clicked, this, &TForm24_Import::Button_CheckClick);
    ui::connectGuarded(Button_Import, &TSkinButton::clicked, this, &TForm24_Import::Button_ImportClick);
    ui::connectGuarded(Button_Close, &TSkinButton::clicked, this, &TForm24_Import::Button_CloseClick);
    // A typed path is previewed once editing ends, as a browsed one is.
    ui::connectGuarded(Edit_File, &QLineEdit::editingFinished, this, &TForm24_Import::ShowPreview);
    for (QComboBox *c : {ComboBox_Encoding, ComboBox_Separator, ComboBox_Sheet}) {
        // Changes made while the code refills these boxes are ignored, so one refill costs one
        // preview rather than one per box.
        ui::connectGuarded(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling)
                ShowPreview();
        });
    }
    // Without a file there is nothing to preview, but an old check result is still dropped. With a
    // file the preview is redone, because findHeader depends on the table chosen.
    ui::connectGuarded(ComboBox_Table, &QComboBox::currentIndexChanged, this, [this] {
        if (Edit_File->text().isEmpty())
            invalidateCheck();
        else
            ShowPreview();
    });
    // The update option changes what a dry run counts, so a check made under the other setting no
    // longer holds.
    ui::connectGuarded(CheckBox_Update, &QCheckBox::toggled, this, [this] { invalidateCheck(); });
}

// Each showing starts with Import disabled and no leftover result.
void TForm24_Import::FormShow() { invalidateCheck(); }

const exchange::TableDef &TForm24_Import::table() const
{
    // currentIndex() is -1 when nothing is selected; std::max makes that 0, the first definition.
    // at() throws if tableDefs is empty.
    return exchange::tableDefs().at(size_t(std::max(0, ComboBox_Table->currentIndex())));
}

exchange::ImportOptions TForm24_Import::options() const
{
    exchange::ImportOptions o;
    // Index 0 is automatic: the encoding is left unset for the reader to choose. Any other index
    // passes its name.
    if (ComboBox_Encoding->currentIndex() > 0)
        o.read.encoding = ComboBox_Encoding->currentText();
    // In the separator combo's order, with a null QChar for automatic. The clamp maps -1 (nothing
    // selected) to 0, automatic.
    static const QChar separators[] = {QChar(), u',', u';', u'\t'};
    o.read.separator = separators[std::clamp(ComboBox_Separator->currentIndex(), 0, 3)];
    // Index 0 ("first") leaves the sheet unset, which the reader takes as its first sheet.
    if (ComboBox_Sheet->currentIndex() > 0)
        o.read.sheet = ComboBox_Sheet->currentText();
    o.update = CheckBox_Update->isChecked();
    return o;
}

void TForm24_Import::invalidateCheck()
{
    Button_Import->setEnabled(false);
    Label_Result->clear();
    List_Refused->clear();
}

void TForm24_Import::Button_BrowseClick()
{
    ui::FileChoice choice;
    choice.title = QStringLiteral("选择要导入的文件");
    choice.filter = QStringLiteral("Excel、WPS 或文本文件 (*.xlsx *.xls *.ods *.csv *.txt);;所有文件 (*)");
    choice.owner = this;
    const QString file = ui::chooseFile(choice);
    if (file.isEmpty())
        return;
    Edit_File->setText(file);
    // Resets to automatic settings and an empty sheet list for the new file. The emptied list lets
    // ShowPreview fill it again from this file's sheets, and the guard holds the three index
    // changes back so one preview runs at the end.
    m_filling = true;
    ComboBox_Sheet->clear();
    ComboBox_Encoding->setCurrentIndex(0);
    ComboBox_Separator->setCurrentIndex(0);
    m_filling = false;
    ShowPreview();
}

void TForm24_Import::ShowPreview()
{
    invalidateCheck();
    // Cleared before the empty-path return, so no file means an empty grid and no mapping.
    Grid_Preview->clear();
    Grid_Preview->setRowCount(0);
    Grid_Preview->setColumnCount(0);
    Label_Mapping->clear();
    if (Edit_File->text().isEmpty())
        return;
    exchange::ImportOptions o = options();
    // A large workbook's texts take a while: the window shows how far it is
    // and takes a cancel.
    std::unique_ptr<exchange::RowReader> reader;
    {
        // Scoped to this block, so the progress window is gone before the preview is filled. The 0
        // is the third argument the preview passes to ui::Progress.
        ui::Progress progress(this, QStringLiteral("读取"), QStringLiteral("正在读取文件..."), 0);
        o.read.progress = [&progress](qint64 chars) {
            // chars / 10000 gives the count in units of ten thousand: 2,500,000 characters show as
            // 250. chars >> 20 divides by 1,048,576 for the step value, giving 2.
            return progress.step(QStringLiteral("正在读取文件中的文字 (%1 万字)").arg(chars / 10000), int(chars >> 20));
        };
        try {
            reader = exchange::openRows(Edit_File->text(), o.read);
        } catch (const exchange::ReadCancelled &) {
            // A cancel leaves the grid and mapping empty and says so; Import was already disabled.
            Label_Result->setText(QStringLiteral("读取已取消"));
            return;
        }
    }
    // A reader that lists sheets is taken as a workbook. A workbook has no encoding or separator
    // to choose, and a text file has no sheet.
    const bool xlsx = !reader->sheets.isEmpty();
    m_filling = true;
    // Filled only while empty, so choosing a sheet, which re-reads the file, does not add the
    // names again. "第一个" sits at index 0, which options() maps to no sheet.
    if (ComboBox_Sheet->count() == 0 && xlsx) {
        ComboBox_Sheet->addItem(QStringLiteral("第一个"));
        ComboBox_Sheet->addItems(reader->sheets);
    }
    ComboBox_Sheet->setEnabled(xlsx);
    ComboBox_Encoding->setEnabled(!xlsx);
    ComboBox_Separator->setEnabled(!xlsx);
    m_filling = false;
    // The header as the import finds it for the table chosen (a title
    // above it is left out), the rows under it as the sheet shows them.
    exchange::HeaderFound found = exchange::findHeader(*reader, table());
    QStringList header;
    for (size_t c = 0; c < found.header.cells.size(); ++c)
        header << found.header.text(c);
    Grid_Preview->setColumnCount(int(header.size()));
    Grid_Preview->setHorizontalHeaderLabels(header);
    exchange::Row row;
    // shown grows only for rows actually put in the grid, so blank rows do not use up the ten.
    // Each vertical header shows the file's own row number, so skipped lines show as gaps.
    for (int shown = 0; shown < 10 && found.next(*reader, row);) {
        if (row.blank())
            continue;
        Grid_Preview->insertRow(shown);
        Grid_Preview->setVerticalHeaderItem(shown, new QTableWidgetItem(QString::number(row.number)));
        // Cells beyond the header's width are left out of the grid.
        for (size_t c = 0; c < row.cells.size() && int(c) < header.size(); ++c)
            Grid_Preview->setItem(shown, int(c), new QTableWidgetItem(row.text(c)));
        ++shown;
    }
    QString said;
    if (!xlsx)
        said = QStringLiteral("编码: %1, 分隔符: %2").arg(reader->encoding, separatorName(reader->separator));
    // Rows above the header mean a title was skipped; the summary then names the header's row,
    // joined to any encoding text by "; ".
    if (!found.above.empty())
        said += (said.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("标题行: 第%1行").arg(found.header.number);
    Label_Result->setText(said);
}

void TForm24_Import::showOutcome(const exchange::ImportOutcome &outcome)
{
    QString mapping = QStringLiteral("对应的字段: ") + outcome.mapping.join(QStringLiteral(", "));
    if (!outcome.ignored.isEmpty())
        mapping += QStringLiteral("; 不导入的列: ") + outcome.ignored.join(QStringLiteral(", "));
    Label_Mapping->setText(mapping);
    // A cancelled check shows only that; otherwise it shows the outcome's summary.
    Label_Result->setText(outcome.cancelled ? QStringLiteral("检查已取消") : outcome.summary());
    // What was cleaned and the rows left out, then the refused rows.
    List_Refused->clear();
    List_Refused->addItems(outcome.notes);
    List_Refused->addItems(outcome.skippedLines());
    List_Refused->addItems(outcome.refusalLines());
    // For example 5 added, 0 updated, none refused and not cancelled enables Import. A single
    // refused row keeps it off.
    Button_Import->setEnabled(!outcome.cancelled && outcome.refused.empty() && outcome.added + outcome.updated > 0);
}

void TForm24_Import::Button_CheckClick()
{
    // Invalidated first, so a check that stops early or is cancelled leaves Import disabled.
    invalidateCheck();
    if (Edit_File->text().isEmpty()) {
        ui::messageBox(QStringLiteral("请先选择要导入的文件!"), QStringLiteral("系统提示"), ui::Icon::Information);
        return;
    }
    exchange::ImportOptions o = options();
    // A dry run: importTable reports what it would do without writing, so the same options give a
    // like outcome later.
    o.dryRun = true;
    // Nothing is written while checking, so the window may show its
    // progress and take a cancel.
    ui::Progress progress(this, QStringLiteral("检查"), QStringLiteral("正在检查..."), 0);
    // Each step shows the rows checked so far; the value returned by progress.step is handed back
    // to the import as its answer.
    o.progress = [&progress](int rows) { return progress.step(QStringLiteral("已检查 %1 行").arg(rows), rows); };
    o.read.progress = [&progress](qint64 chars) {
        return progress.step(QStringLiteral("正在读取文件中的文字 (%1 万字)").arg(chars / 10000), int(chars >> 20));
    };
    showOutcome(exchange::importTable(office::currentClerk(), DataPath, table(), Edit_File->text(), o));
}

void TForm24_Import::Button_ImportClick()
{
    // Rights are checked here at the moment of writing, whatever the maintenance window allowed.
    if (!office::currentClerk().mayChange()) {
        ui::permissionRefused();
        return;
    }
    exchange::ImportOutcome outcome;
    {
        // Only a busy cursor here, no progress window or cancel. It is scoped so it ends before
        // the outcome is shown.
        ui::BusyCursor busy;
        // The same options as the check, without dryRun, so the file is read and matched again.
        outcome = exchange::importTable(office::currentClerk(), DataPath, table(), Edit_File->text(), options());
    }
    showOutcome(outcome);
    // Disabled after every attempt, so the same file cannot be imported twice without a fresh
    // check.
    Button_Import->setEnabled(false);
    if (!outcome.refused.empty()) {
        // Another clerk changed the table since the check.
        ui::messageBox(QStringLiteral("有 %1 行被拒绝, 没有导入任何记录!").arg(outcome.refusedRows()),
                       QStringLiteral("系统提示"), ui::Icon::Warning);
        return;
    }
    // Reached only when nothing was refused.
    ui::messageBox(QStringLiteral("导入完成: ") + outcome.summary(), QStringLiteral("导入数据"), ui::Icon::Information);
}

void TForm24_Import::Button_CloseClick() { close(); }
