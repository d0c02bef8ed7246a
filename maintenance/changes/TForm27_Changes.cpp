/*
 * Shows the change log kept by office and undoes a chosen entry. Query reads the entries since the
 * chosen date with office::readLog into m_log, keeps those that pass the login, table and key
 * filters, and lists them newest first. Selecting an entry lists its field changes below. Each
 * entry row keeps its log id under Qt::UserRole in column 0, and showDetails and Button_UndoClick
 * find the entry by that id. Undo re-reads the whole log, asks office::undoRefusal, asks the
 * clerk, then runs office::undo and queries again. Both lists carry an export menu.
 */
#include "maintenance/changes/TForm27_Changes.h"
#include "office/Clerk.h"

#include "core/Globals.h"
#include "db/ChangeLog.h"
#include "dbwidgets/GridExport.h"
#include "office/Changes.h"
#include "skin/SkinButton.h"
#include "skin/SkinForm.h"
#include "ui/BusyCursor.h"
#include "ui/Guard.h"
#include "ui/Ui.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

const QString Caption = QStringLiteral("变更记录");

// Column indexes of the two lists, in the order of their titles; the last member of each is the
// count, 6.
enum EntryColumn { Number, At, Login, Host, Operation, Records, EntryColumns };
enum DetailColumn { Table, Record, Kind, Field, Old, New, DetailColumns };

// The switch covers all five kinds; the empty string is returned only for a value outside them.
QString kindText(store::Change::Kind k)
{
    switch (k) {
    case store::Change::Kind::Insert:
        return QStringLiteral("新增");
    case store::Change::Kind::Update:
        return QStringLiteral("修改");
    case store::Change::Kind::Delete:
        return QStringLiteral("删除");
    case store::Change::Kind::Renumber:
        return QStringLiteral("重新编号");
    case store::Change::Kind::Replace:
        return QStringLiteral("全部替换");
    }
    return QString();
}

// A tree with no root decoration serves as a multi-column list. Widths apply to as many leading
// columns as are given.
QTreeWidget *list(QWidget *owner, const char *name, const QFont &f, const QStringList &titles, const QList<int> &widths)
{
    auto *l = new QTreeWidget(owner);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(f);
    l->setRootIsDecorated(false);
    l->setColumnCount(int(titles.size()));
    l->setHeaderLabels(titles);
    for (int i = 0; i < widths.size(); ++i)
        l->setColumnWidth(i, widths[i]);
    return l;
}

} // namespace

TForm27_Changes::TForm27_Changes(QWidget *parent) : TForm(parent)
{
    const QFont f = design(QStringLiteral("Form27_Changes"), Caption, QSize(640, 470));
    centreOnScreen();
    Form_Changes = new TSkinForm(this, Caption, {TitleButtonType::ControlBox, TitleButtonType::Close});

    addLabel(QStringLiteral("日期从"), 12, 36);
    // The query starts 30 days before today unless the clerk picks another date.
    Edit_Since = new QDateEdit(QDate::currentDate().addDays(-30), this);
    Edit_Since->setObjectName(QStringLiteral("Edit_Since"));
    Edit_Since->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Edit_Since->setCalendarPopup(true);
    Edit_Since->setGeometry(56, 32, 100, 21);
    addLabel(QStringLiteral("登录"), 166, 36);
    Edit_Login = new QLineEdit(this);
    Edit_Login->setObjectName(QStringLiteral("Edit_Login"));
    Edit_Login->setGeometry(196, 32, 80, 21);
    addLabel(QStringLiteral("表"), 286, 36);
    Combo_Table = new QComboBox(this);
    Combo_Table->setObjectName(QStringLiteral("Combo_Table"));
    // The items after "全部" are compared by text with each change's table name, so they must match
    // the names the log uses. Index 0 means every table.
    Combo_Table->addItems({QStringLiteral("全部"), QStringLiteral("学生信息表"), QStringLiteral("学生成绩表"), QStringLiteral("班级信息"),
                           QStringLiteral("课程信息"), QStringLiteral("课程教学计划表"), QStringLiteral("系统帐户表")});
    Combo_Table->setGeometry(304, 32, 110, 21);
    addLabel(QStringLiteral("学号或课程"), 424, 36);
    Edit_Key = new QLineEdit(this);
    Edit_Key->setObjectName(QStringLiteral("Edit_Key"));
    Edit_Key->setGeometry(490, 32, 70, 21);
    Button_Query = new TSkinButton(QStringLiteral("查询 &Q"), this);
    Button_Query->setObjectName(QStringLiteral("Button_Query"));
    Button_Query->setGeometry(568, 31, 60, 23);

    List_Entries = list(this, "List_Entries", f,
                        {QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("登录"), QStringLiteral("电脑"),
                         QStringLiteral("操作"), QStringLiteral("记录")},
                        {48, 136, 70, 90, 190, 50});
    List_Entries->setGeometry(12, 62, 616, 180);
    List_Details = list(this, "List_Details", f,
                        {QStringLiteral("表"), QStringLiteral("记录"), QStringLiteral("改动"), QStringLiteral("字段"),
                         QStringLiteral("原值"), QStringLiteral("新值")},
                        {90, 50, 60, 70, 160, 160});
    List_Details->setGeometry(12, 250, 616, 176);
    store::addExportMenu(List_Entries, Caption);
    store::addExportMenu(List_Details, QStringLiteral("变更明细"));

    Button_Undo = new TSkinButton(QStringLiteral("撤销所选 &U"), this);
    Button_Undo->setObjectName(QStringLiteral("Button_Undo"));
    Button_Undo->setGeometry(456, 436, 90, 23);
    Button_Close = new TSkinButton(QStringLiteral("关闭 &C"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setGeometry(556, 436, 72, 23);
    ui::connectGuarded(Button_Query, &TSkinButton::clicked, this, &TForm27_Changes::Button_QueryClick);
    ui::connectGuarded(Button_Undo, &TSkinButton::clicked, this, &TForm27_Changes::Button_UndoClick);
    ui::connectGuarded(Button_Close, &TSkinButton::clicked, this, &TForm27_Changes::Button_CloseClick);
    // The signal also fires when clear() empties the list and when Query selects the first row, so
    // the details always follow the current entry.
    ui::connectGuarded(List_Entries, &QTreeWidget::currentItemChanged, this, &TForm27_Changes::showDetails);
}

// Each showing runs the query, so the list matches the log as it is then.
void TForm27_Changes::FormShow() { Button_QueryClick(); }

bool TForm27_Changes::passes(const store::LogEntry &e) const
{
    const QString login = Edit_Login->text().trimmed();
    // An exact match on the whole login, ignoring case, with spaces trimmed from the filter.
    if (!login.isEmpty() && e.login.compare(login, Qt::CaseInsensitive) != 0)
        return false;
    const QString table = Combo_Table->currentIndex() > 0 ? Combo_Table->currentText() : QString();
    const QString key = Edit_Key->text().trimmed();
    if (table.isEmpty() && key.isEmpty())
        return true;
    // The table and key filters must hold for the same change. An entry whose only change to the
    // chosen table lacks the key does not pass, even if another of its changes has the key.
    for (const store::Change &c : e.changes) {
        if (!table.isEmpty() && c.table != table)
            continue;
        if (key.isEmpty())
            return true;
        // The student's number or the course's name or number, before or after.
        for (const auto *values : {&c.before, &c.after}) {
            // A column missing from the change, or a value list too short for its index, is
            // skipped. Values are trimmed and compared ignoring case: " a12 " matches the key
            // "A12".
            for (const char16_t *field : {u"学号", u"科目", u"课程号", u"课程名称"}) {
                const int i = int(c.columns.indexOf(QString::fromUtf16(field)));
                if (i >= 0 && size_t(i) < values->size() && (*values)[size_t(i)].toString().trimmed().compare(key, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
    }
    return false;
}

void TForm27_Changes::Button_QueryClick()
{
    ui::BusyCursor busy;
    // From midnight of the chosen day.
    m_log = office::readLog(QDateTime(Edit_Since->date(), QTime(0, 0)));
    List_Entries->clear();
    List_Details->clear();
    // Newest first.
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        const store::LogEntry &e = *it;
        if (!passes(e))
            continue;
        auto *item = new QTreeWidgetItem;
        item->setText(Number, QString::number(e.id));
        item->setText(At, e.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(Login, e.login);
        item->setText(Host, e.program.isEmpty() ? e.host : e.host + u'/' + e.program);
        item->setText(Operation, e.operation);
        int records = 0;
        for (const store::Change &c : e.changes)
            records += c.kind != store::Change::Kind::Renumber;
        item->setText(Records, QString::number(records));
        // The id lives in the item itself, so lookups do not depend on the row's place or its
        // shown text.
        item->setData(0, Qt::UserRole, e.id);
        List_Entries->addTopLevelItem(item);
    }
    if (List_Entries->topLevelItemCount() > 0)
        List_Entries->setCurrentItem(List_Entries->topLevelItem(0));
}

void TForm27_Changes::showDetails()
{
    List_Details->clear();
    const QTreeWidgetItem *item = List_Entries->currentItem();
    if (!item)
        return;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    for (const store::LogEntry &e : m_log) {
        if (e.id != id)
            continue;
        for (const store::Change &c : e.changes) {
            // These kinds carry no per-field values and get one summary row with no record number.
            // A renumber shows its starting value in the old-value column ("N 起").
            if (c.kind == store::Change::Kind::Renumber || c.kind == store::Change::Kind::Replace) {
                auto *row = new QTreeWidgetItem;
                row->setText(Table, c.table);
                row->setText(Kind, kindText(c.kind));
                row->setText(Field, c.column);
                if (c.kind == store::Change::Kind::Renumber)
                    row->setText(Old, QStringLiteral("%1 起").arg(c.from));
                List_Details->addTopLevelItem(row);
                continue;
            }
            // Every field of an added or deleted record; only the changed ones of a change.
            for (int i = 0; i < c.columns.size(); ++i) {
                // A side shorter than the column list, an empty one for instance, gives an empty
                // QVariant for the missing fields.
                const QVariant was = size_t(i) < c.before.size() ? c.before[size_t(i)] : QVariant();
                const QVariant now = size_t(i) < c.after.size() ? c.after[size_t(i)] : QVariant();
                // Fields of an update that show the same text before and after are skipped; added
                // and deleted records list every field.
                if (c.kind == store::Change::Kind::Update && store::shownValue(was) == store::shownValue(now))
                    continue;
                auto *row = new QTreeWidgetItem;
                row->setText(Table, c.table);
                row->setText(Record, QString::number(c.rowid));
                row->setText(Kind, kindText(c.kind));
                row->setText(Field, c.columns[i]);
                row->setText(Old, store::shownValue(was));
                row->setText(New, store::shownValue(now));
                List_Details->addTopLevelItem(row);
            }
        }
    }
}

void TForm27_Changes::Button_UndoClick()
{
    if (!office::currentClerk().mayChange()) {
        ui::permissionRefused();
        return;
    }
    const QTreeWidgetItem *item = List_Entries->currentItem();
    if (!item) {
        ui::messageBox(QStringLiteral("请先选择一项变更!"), QStringLiteral("提示"), ui::Icon::Information, ui::Buttons::Ok, this);
        return;
    }
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    // Re-read without the query's date, so undoRefusal judges the entry against the whole log and
    // not only the part shown.
    m_log = office::readLog();
    const QString why = office::undoRefusal(m_log, id);
    if (!why.isEmpty()) {
        ui::messageBox(why, QStringLiteral("系统提示"), ui::Icon::Information, ui::Buttons::Ok, this);
        return;
    }
    // The question quotes the entry's id and its operation text from the list.
    if (ui::messageBox(QStringLiteral("撤销第 %1 项 (%2)?\n记录将恢复为这项变更之前的样子。").arg(id).arg(item->text(Operation)),
                       QStringLiteral("撤销"), ui::Icon::Question, ui::Buttons::YesNo, this)
        != ui::IdYes)
        return;
    office::undo(office::currentClerk(), id);
    ui::messageBox(QStringLiteral("已撤销第 %1 项").arg(id), QStringLiteral("系统提示"), ui::Icon::Information, ui::Buttons::Ok, this);
    // Queries again so both lists show the log as it stands after the undo.
    Button_QueryClick();
}

void TForm27_Changes::Button_CloseClick() { close(); }
