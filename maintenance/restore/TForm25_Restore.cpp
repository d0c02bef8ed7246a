/*
 * The restore window lists every file in the data path's backup folder that backup::describe
 * accepts, one row each, and lets the clerk add another file through a file dialog. Each row
 * carries its file path in column 0's user data, and chosenFile reads the path back from the
 * current row. A restore first checks the clerk's right to change data, then verifies the file
 * under a progress window and shows each table's record count now and in the backup. Only after a
 * Yes does it restore, backing up the current data first. It then resyncs every view and refills
 * the list.
 */
#include "maintenance/restore/TForm25_Restore.h"
#include "office/Clerk.h"

#include "backup/Folder.h"
#include "core/Globals.h"
#include "db/Engines.h"
#include "skin/SkinButton.h"
#include "skin/SkinForm.h"
#include "ui/Guard.h"
#include "ui/Ui.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

namespace {

const QString Caption = QStringLiteral("恢复数据");

enum Column { Date, Time, Source, Students, Scores, Reason, Columns };

// Builds one list row from a backup's description. The Students column shows the record count of
// the first table in info.tables, and the Scores column shows the count looked up by the score
// table's name.
QTreeWidgetItem *itemFor(const backup::Info &info)
{
    auto *item = new QTreeWidgetItem;
    item->setText(Date, info.takenAt.date().toString(QStringLiteral("yyyy-MM-dd")));
    item->setText(Time, info.takenAt.time().toString(QStringLiteral("HH:mm:ss")));
    item->setText(Source, info.engineText());
    item->setText(Students, QString::number(info.tables.front().records));
    item->setText(Scores, QString::number(info.records(QStringLiteral("学生成绩表"))));
    item->setText(Reason, info.reason);
    item->setData(0, Qt::UserRole, info.path);
    item->setToolTip(0, QDir::toNativeSeparators(info.path));
    return item;
}

// Maps done/total onto the progress window's 0 to 1000 range and caps it at 1000, so 250 of 1000
// bytes gives 250 and 3000 of 2000 gives 1000. A total of zero shows 0. The window is captured by
// reference, so the returned function must not be called after the window is gone.
backup::ProgressFn progressIn(ui::Progress &window)
{
    return [&window](qint64 done, qint64 total) {
        return window.step(QStringLiteral("正在恢复数据..."), total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
    };
}

} // namespace

TForm25_Restore::TForm25_Restore(QWidget *parent) : TForm(parent)
{
    const QFont f = design(QStringLiteral("Form25_Restore"), Caption, QSize(520, 330));
    centreOnScreen();
    Form_Restore = new TSkinForm(this, Caption, {TitleButtonType::ControlBox, TitleButtonType::Close});

    Label_Folder = addNamedLabel("Label_Folder", QString(), 12, 32);
    List_Backups = new QTreeWidget(this);
    List_Backups->setObjectName(QStringLiteral("List_Backups"));
    List_Backups->setGeometry(12, 52, 496, 228);
    List_Backups->setFont(f);
    List_Backups->setRootIsDecorated(false);
    List_Backups->setColumnCount(Columns);
    List_Backups->setHeaderLabels({QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("来源"), QStringLiteral("学生"),
                                   QStringLiteral("成绩"), QStringLiteral("说明")});
    const int widths[] = {80, 64, 48, 56, 64, 150};
    for (int i = 0; i < Columns; ++i)
        List_Backups->setColumnWidth(i, widths[i]);

    Button_Open = new TSkinButton(QStringLiteral("打开其他文件 &O"), this);
    Button_Open->setObjectName(QStringLiteral("Button_Open"));
    Button_Open->setGeometry(12, 292, 120, 23);
    Button_Restore = new TSkinButton(QStringLiteral("恢复 &R"), this);
    Button_Restore->setObjectName(QStringLiteral("Button_Restore"));
    Button_Restore->setGeometry(336, 292, 80, 23);
    Button_Close = new TSkinButton(QStringLiteral("关闭 &C"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setGeometry(428, 292, 80, 23);
    ui::connectGuarded(Button_Open, &TSkinButton::clicked, this, &TForm25_Restore::Button_OpenClick);
    ui::connectGuarded(Button_Restore, &TSkinButton::clicked, this, &TForm25_Restore::Button_RestoreClick);
    ui::connectGuarded(Button_Close, &TSkinButton::clicked, this, &TForm25_Restore::Button_CloseClick);
}

// The list is rebuilt on every show, so backups taken since the last show appear.
void TForm25_Restore::FormShow() { fillList(); }

void TForm25_Restore::fillList()
{
    const QString folder = backup::folderFor(DataPath);
    Label_Folder->setText(QStringLiteral("备份文件夹: ") + QDir::toNativeSeparators(folder));
    Label_Folder->adjustSize();
    List_Backups->clear();
    // describe throws store::Error for a file it cannot read as a backup; the catch drops only
    // that file and the loop goes on with the rest.
    for (const backup::Entry &e : backup::entries(folder)) {
        try {
            List_Backups->addTopLevelItem(itemFor(backup::describe(e.path)));
        } catch (const store::Error &) {
            // A file that is not a backup of ours is not offered.
        }
    }
    // Selecting the first row means Restore has a file without the clerk clicking one.
    if (List_Backups->topLevelItemCount() > 0)
        List_Backups->setCurrentItem(List_Backups->topLevelItem(0));
}

QString TForm25_Restore::chosenFile() const
{
    const QTreeWidgetItem *item = List_Backups->currentItem();
    // An empty string stands for no selection, which Button_RestoreClick turns into a prompt to
    // choose one.
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void TForm25_Restore::Button_OpenClick()
{
    QFileDialog dialog(this, QStringLiteral("打开备份文件"), backup::folderFor(DataPath),
                       QStringLiteral("备份文件 (*.sqlite);;所有文件 (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (ui::execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // A file that is not a backup is refused here, before it is offered.
    auto *item = itemFor(backup::describe(dialog.selectedFiles().first()));
    // The opened file goes to the top and becomes current, so the next Restore uses it.
    List_Backups->insertTopLevelItem(0, item);
    List_Backups->setCurrentItem(item);
}

void TForm25_Restore::Button_RestoreClick()
{
    // The right is checked before any file is read or verified.
    if (!office::currentClerk().mayChange()) {
        ui::permissionRefused();
        return;
    }
    const QString file = chosenFile();
    if (file.isEmpty()) {
        ui::messageBox(QStringLiteral("请先选择一个备份!"), QStringLiteral("提示"), ui::Icon::Information, ui::Buttons::Ok, this);
        return;
    }
    const backup::Place place = backup::placeOf(DataPath);
    backup::Info info;
    {
        // The window lives only for this block, so it closes before the question box opens.
        ui::Progress window(this, Caption, QStringLiteral("正在检查备份文件..."), 1000);
        info = backup::verify(file, [&window](qint64 done, qint64 total) {
            return window.step(QStringLiteral("正在检查备份文件..."), total > 0 ? int(done * 1000 / total) : 0);
        });
    }
    const std::vector<backup::TableInfo> now = backup::currentCounts(place);
    QString text = QStringLiteral("将用 %1 的备份(来自%2)替换现有的全部数据:\n")
                       .arg(info.takenAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), info.engineText());
    // Tables are paired by position and the loop stops at the shorter list: with three tables now
    // and two in the backup, two lines are shown.
    for (size_t i = 0; i < now.size() && i < info.tables.size(); ++i)
        text += QStringLiteral("    %1: %2 条 → %3 条\n").arg(now[i].table).arg(now[i].records).arg(info.tables[i].records);
    text += QStringLiteral("恢复前会自动备份现有数据。确实要恢复吗?");
    if (ui::messageBox(text, QStringLiteral("确认"), ui::Icon::Question, ui::Buttons::YesNo, this) != ui::IdYes)
        return;
    backup::Info before;
    QStringList withoutLogin;
    {
        ui::Progress window(this, Caption, QStringLiteral("正在恢复数据..."), 1000);
        // restoreWithBackup returns the description of the backup it took of the current data; the
        // names it puts in withoutLogin are reported through backup::withoutLoginText.
        before = backup::restoreWithBackup(office::currentClerk(), place, file, progressIn(window), &withoutLogin);
    }
    // Every view shows the restored records from now on.
    store::syncAll(true);
    // Refilling the list shows the backup of the pre-restore data just taken.
    fillList();
    QString done = QStringLiteral("数据已恢复。\n恢复前的数据已备份到: %1").arg(QDir::toNativeSeparators(before.path));
    if (!withoutLogin.isEmpty())
        done += u'\n' + backup::withoutLoginText(withoutLogin);
    ui::messageBox(done, QStringLiteral("提示"), ui::Icon::Information, ui::Buttons::Ok, this);
}

void TForm25_Restore::Button_CloseClick() { close(); }
