/*
 * Builds a resizable dialog for adding a class: a list of the existing classes, boxes for the new
 * number and name, and add and cancel buttons. FormShow fills the list from the class table.
 * Leaving the number box checks the number against that table. The add button asks
 * office::classRefusal for a reason to refuse, and otherwise stores the class through
 * office::addClass inside store::refreshAfter, which re-reads the class table. Resize and show
 * events keep the skin frame on its designed rectangle until the user first gives the window a
 * size other than the designed one.
 */
#include "records/class/TForm11_Add_Class.h"

#include "ui/FocusLeave.h"
#include "ui/Guard.h"
#include "ui/Ui.h"
#include "records/class/DesignedFrame.h"
#include "records/common/NumberBox.h"
#include "skin/SkinButton.h"
#include "skin/SkinEdit.h"
#include "skin/SkinForm.h"
#include "skin/SkinListBox.h"
#include "office/DataModule.h"
#include "office/Records.h"
#include "data/Walk.h"
#include "data/Table.h"

#include <QResizeEvent>

namespace {

// The designed window size. resizeEvent compares each new size with it to tell the user's resizing
// apart from the window's own sizing.
const QSize WindowSize(280, 261);
// Where the skin frame sits while the window still has its designed size.
const QRect FrameRect(1, 0, 270, 226);

} // namespace

TForm11_Add_Class::TForm11_Add_Class(QWidget *parent) : TForm(parent)
{
    const QString caption = QStringLiteral("增加班级  ");
    const QFont f = design(QStringLiteral("Form11_Add_Class"), caption, WindowSize, Sizing::Sizeable);
    centreOnScreen();

    skinForm1 = new TSkinForm(this, caption, {TitleButtonType::ControlBox, TitleButtonType::Close, TitleButtonType::Min});
    skinForm1->setSizeable(true);

    // Created in tab order: name box, list, number box.
    Label1 = addLabel(QStringLiteral("当前存在的班级为：    "), 8, 32);
    Label2 = addLabel(QStringLiteral("新增班级号：     "), 128, 32);
    Label3 = addLabel(QStringLiteral("新增班级名称 ：    "), 128, 82);
    Edit_New_Class = new TSkinEdit(this);
    Edit_New_Class->setGeometry(128, 100, 134, 21);
    Button_OK = new TSkinButton(QStringLiteral("添加  &A"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setFont(f);
    Button_OK->setGeometry(150, 140, 90, 23);
    ListBox_Class = new TSkinListBox(this);
    ListBox_Class->setFont(f);
    ListBox_Class->setGeometry(8, 50, 110, 166);
    Button_Cancel = new TSkinButton(QStringLiteral("取消  &C"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    Button_Cancel->setFont(f);
    Button_Cancel->setGeometry(150, 178, 90, 23);
    Edit_New_ClassNo = new TSkinEdit(this);
    Edit_New_ClassNo->setGeometry(128, 50, 134, 21);
    ui::connectGuarded(Button_OK, &TSkinButton::clicked, this, &TForm11_Add_Class::Button_OKClick);
    ui::connectGuarded(Button_Cancel, &TSkinButton::clicked, this, &TForm11_Add_Class::Button_CancelClick);

    setTabOrder(Edit_New_Class, ListBox_Class);
    setTabOrder(ListBox_Class, Edit_New_ClassNo);

    // The number check runs when the focus moves on inside this dialog, not
    // when the whole dialog loses it to another window or a message box.
    ui::onLeaving(Edit_New_ClassNo, ui::Leaving::MovedOn, [this] { Edit_New_ClassNoExit(); });
}

void TForm11_Add_Class::resizeEvent(QResizeEvent *e)
{
    TForm::resizeEvent(e);
    // Only a size other than the designed one counts. The first resize to 280x261 leaves the flag
    // unset, while a drag to 300x261 sets it. Nothing here clears it again, so from then on
    // keepDesignedFrame does nothing.
    if (e->size() != WindowSize)
        m_resized = true;
    keepDesignedFrame();
}

void TForm11_Add_Class::showEvent(QShowEvent *e)
{
    TForm::showEvent(e);
    // The frame is placed on every showing as well as on every resize, so whichever of the two
    // events comes first, the frame is in place while m_resized is false.
    keepDesignedFrame();
}

void TForm11_Add_Class::keepDesignedFrame()
{
    if (!m_resized)
        placeDesignedFrame(skinForm1, FrameRect);
}

void TForm11_Add_Class::FormShow()
{
    // addItems appends, so the list is emptied first; otherwise each showing would add every class
    // again.
    ListBox_Class->clear();
    ListBox_Class->addItems(store::fieldTexts(*DM1->Table_Class, 1));
}

void TForm11_Add_Class::Edit_New_ClassNoExit()
{
    // Leaves the class table on its last class.
    records::refuseTakenNumber(Edit_New_ClassNo, *DM1->Table_Class, QStringLiteral("班号"),
                               QStringLiteral("已经有一个相同的班级号,请另选!"));
}

void TForm11_Add_Class::Button_OKClick()
{
    // An empty text means the number and name are accepted. Any other text is the reason shown to
    // the user, and nothing is stored.
    const QString why = office::classRefusal(Edit_New_ClassNo->text(), Edit_New_Class->text());
    if (!why.isEmpty()) {
        ui::messageBox(why, QStringLiteral("系统提示"), ui::Icon::Information);
        return;
    }
    store::TTable &t = *DM1->Table_Class;
    // The action runs inside refreshAfter with the class table listed, so that table is re-read
    // after the addition.
    store::refreshAfter(
        [&] {
            // The callback builds its message from the name box when it runs. That box is not
            // cleared here, so it still holds the added name.
            office::addClass(office::admittedClerk(), t, Edit_New_ClassNo->text(), Edit_New_Class->text(), [this] {
                ui::messageBox(Edit_New_Class->text() + QStringLiteral("的班级已经成功添加!"), QStringLiteral("班级添加"),
                               ui::Icon::Information);
            });
            // Only the number box is emptied after the addition, and the name stays for the next
            // entry.
            Edit_New_ClassNo->clear();
        },
        {&t});
}

// Closes the dialog without touching the class table.
void TForm11_Add_Class::Button_CancelClick() { close(); }
