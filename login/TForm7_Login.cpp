/*
 * Lets an administrator manage the login accounts in DM1's Table_longin. A navigator and a
 * read-only grid browse that table through DM1->DS_Longin, and the account type, name and password
 * on the right describe a new account. Adding normally goes through office::accountRefusal and
 * then office::addAccount. The one exception is a confirmed administrator with an empty password,
 * which goes to office::addOpenAdministrator instead. Deleting records the current row before
 * asking, checks it again after the answer, then deletes and refreshes. Both writes name
 * office::admittedClerk() as the one acting.
 */
#include "login/TForm7_Login.h"

#include "core/Globals.h"
#include "ui/Guard.h"
#include "ui/Ui.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinEdit.h"
#include "skin/SkinForm.h"
#include "dbwidgets/DBGrid.h"
#include "dbwidgets/DBNavigator.h"
#include "office/Accounts.h"
#include "office/DataModule.h"
#include "data/Recheck.h"
#include "data/Table.h"

#include <QHeaderView>

namespace {

// The first item of the type combo box. Button_AddClick compares against it by text to spot the
// empty-password administrator, while the right stored by addAccount is taken from the index.
const QString kAdministrator = QStringLiteral("系统管理员");

} // namespace

TForm7_Login::TForm7_Login(QWidget *parent) : TForm(parent)
{
    const QString caption = QStringLiteral("系统帐户管理");
    // A sizeable window: its controls keep their places when it is resized.
    design(QStringLiteral("Form7_Login"), caption, QSize(435, 315), Sizing::Sizeable);
    // A fixed screen position; the window is not centred.
    move(189, 113);

    Form_Login = new TSkinForm(this, caption,
                               {TitleButtonType::ControlBox, TitleButtonType::Close, TitleButtonType::Min});
    Form_Login->setSizeable(true);

    DBNavigator1 = new store::TDBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(12, 28, 100, 22);
    // The navigator and the grid share DM1->DS_Longin, so moving with the navigator moves the
    // grid's current row. That current record is the one Button_DelClick deletes.
    DBNavigator1->setDataSource(DM1->DS_Longin);

    DBGrid1 = new store::TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(12, 56, 193, 212);
    QFont titles(QStringLiteral("MS Sans Serif"));
    titles.setPixelSize(11);
    DBGrid1->horizontalHeader()->setFont(titles);
    // The grid never edits: accounts change only through the buttons on the right.
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(DM1->DS_Longin);
    // The password column shows what is stored: the pair-swapped bytes.
    DBGrid1->setColumns({store::column(QStringLiteral("用户名"), 60), store::column(QStringLiteral("口令"), 50),
                         store::column(QStringLiteral("权限"), 30), store::column(QStringLiteral("Id"), 64, false)});

    Label1 = addLabel(QStringLiteral("请选择添加帐户类型：") + QString(3, QChar(0x3000)), 248, 40);
    skinComboBox1 = new TSkinComboBox(this);
    skinComboBox1->setObjectName(QStringLiteral("skinComboBox1"));
    skinComboBox1->setGeometry(248, 60, 145, 21);
    skinComboBox1->addItems({kAdministrator, QStringLiteral("普通用户")});
    // No type is chosen at first, so currentText() is empty and currentIndex() is -1. With that,
    // the empty-password administrator branch cannot start, and accountRefusal receives an empty
    // type.
    skinComboBox1->setCurrentIndex(-1);

    Label3 = addLabel(QStringLiteral("用户名：") + QString(6, u' '), 248, 92);
    Edit_Name = new TSkinEdit(this);
    Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
    Edit_Name->setGeometry(248, 108, 121, 19);

    Label2 = addLabel(QStringLiteral("请输入口令：") + QString(4, QChar(0x3000)), 248, 132);
    Edit_PassWord_Login = new TSkinEdit(this);
    Edit_PassWord_Login->setObjectName(QStringLiteral("Edit_PassWord_Login"));
    Edit_PassWord_Login->setGeometry(248, 152, 121, 19);
    Edit_PassWord_Login->setPasswordChar(u'*');

    Button_Add = new TSkinButton(QStringLiteral("添加  &A"), this);
    Button_Add->setGeometry(308, 180, 90, 23);
    Button_Del = new TSkinButton(QStringLiteral("删除帐号 &D"), this);
    Button_Del->setGeometry(308, 212, 90, 23);
    Button_Out = new TSkinButton(QStringLiteral("退出  &Q"), this);
    Button_Out->setGeometry(308, 244, 90, 23);
    ui::connectGuarded(Button_Add, &TSkinButton::clicked, this, &TForm7_Login::Button_AddClick);
    ui::connectGuarded(Button_Del, &TSkinButton::clicked, this, &TForm7_Login::Button_DelClick);
    ui::connectGuarded(Button_Out, &TSkinButton::clicked, this, &TForm7_Login::Button_OutClick);

    // Tab goes from password to type, then to the grid, then to the name.
    setTabOrder(Edit_PassWord_Login, skinComboBox1);
    setTabOrder(skinComboBox1, DBGrid1);
    setTabOrder(DBGrid1, Edit_Name);
}

void TForm7_Login::Button_AddClick()
{
    store::TTable &t = *DM1->Table_longin;
    const QString password = Edit_PassWord_Login->text();

    // An administrator without a password is allowed, but only as the fixed
    // account "Defaul", and only after the warning.
    if (password.isEmpty() && skinComboBox1->currentText() == kAdministrator) {
        // On No there is no return: the code falls through to the ordinary checks, so
        // accountRefusal judges the empty password like any other.
        if (ui::messageBox(QStringLiteral("注意!如果没有口令,任何人都可修改系统数据!你仍然要继续吗?"),
                           QStringLiteral("警告"), ui::Icon::Information, ui::Buttons::YesNo) == ui::IdYes) {
            office::addOpenAdministrator(office::admittedClerk(), t);
            return;
        }
    }
    // An empty text means the name, password and type were accepted.
    const QString why = office::accountRefusal(Edit_Name->text(), password, skinComboBox1->currentText());
    if (!why.isEmpty()) {
        ui::messageBox(why, QStringLiteral("系统提示"), ui::Icon::Information);
        return;
    }
    // Index 0 (administrator) stores right 1. Any other index stores 2: index 1 (ordinary user)
    // gives 2, and so does -1 when nothing is chosen.
    office::addAccount(office::admittedClerk(), t, Edit_Name->text(), password, skinComboBox1->currentIndex() == 0 ? 1 : 2);
}

void TForm7_Login::Button_DelClick()
{
    // The record asked about is the one deleted: another program may
    // change or delete it while the clerk reads the question.
    const store::ShownRecord asked(*DM1->Table_longin, {QStringLiteral("用户名")});
    if (ui::messageBox(QStringLiteral("注意!此操作将删除该帐户!"), QStringLiteral("警告"), ui::Icon::Information,
                       ui::Buttons::YesNo) != ui::IdYes)
        return;
    // Called only after Yes, so the check covers the whole time the question was on screen.
    asked.requireStill();
    store::TTable &t = *DM1->Table_longin;
    office::deleteAccount(office::admittedClerk(), t);
    // Re-reads the table so the grid and navigator no longer show the deleted row.
    t.refresh();
}

void TForm7_Login::Button_OutClick() { close(); }
