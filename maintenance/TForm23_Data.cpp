/*
 * A small window of four buttons for importing, backing up, restoring and reading the change log.
 * Import and restore open the global Form24_Import and Form25_Restore windows modally when they
 * exist. Backup runs restorewin::backupNow with this window as owner. The change log opens only
 * for a clerk who mayChange.
 */
#include "maintenance/TForm23_Data.h"
#include "office/Clerk.h"

#include "maintenance/TForm24_Import.h"
#include "maintenance/restore/TakeBackup.h"
#include "skin/SkinButton.h"
#include "skin/SkinForm.h"
#include "ui/ButtonColumn.h"
#include "ui/Instances.h"
#include "ui/Ui.h"
#include "core/Globals.h"

TForm23_Data::TForm23_Data(QWidget *parent) : TForm(parent)
{
    const QString caption = QStringLiteral("数据维护");
    design(QStringLiteral("Form23_Data"), caption, QSize(284, 230));
    move(283, 159);
    Form_Data = new TSkinForm(this, caption, {TitleButtonType::ControlBox, TitleButtonType::Close, TitleButtonType::Min});

    QFont buttonFont(QStringLiteral("宋体"));
    buttonFont.setPixelSize(12);
    // Each row names the member to fill, its object name, caption, top and slot. The tops step by
    // 38 pixels, from 44 to 158.
    const ButtonRow<TForm23_Data> rows[] = {
        {&Button_Import, "Button_Import", "导入数据 &I", 44, &TForm23_Data::Button_ImportClick},
        {&Button_Backup, "Button_Backup", "备份数据 &B", 82, &TForm23_Data::Button_BackupClick},
        {&Button_Restore, "Button_Restore", "恢复数据 &R", 120, &TForm23_Data::Button_RestoreClick},
        {&Button_Changes, "Button_Changes", "变更记录 &L", 158, &TForm23_Data::Button_ChangesClick},
    };
    addButtonColumn(this, {24, 120, 23, buttonFont}, rows);
}

void TForm23_Data::Button_ImportClick()
{
    if (Form24_Import)
        Form24_Import->showModal();
}

void TForm23_Data::Button_BackupClick() { restorewin::backupNow(this); }

void TForm23_Data::Button_ChangesClick()
{
    // Import is not checked here; the import window checks mayChange itself before it writes.
    if (!office::currentClerk().mayChange()) {
        ui::permissionRefused();
        return;
    }
    if (Form27_Changes)
        Form27_Changes->showModal();
}

void TForm23_Data::Button_RestoreClick()
{
    if (Form25_Restore)
        Form25_Restore->showModal();
}
