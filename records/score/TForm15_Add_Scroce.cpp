/*
 * Builds a dialog that adds one score record for a student. It shows the student's name, a
 * navigator and a read-only grid over the score data source, a course combo box filled from the
 * course table, and three mark boxes that accept keys through the integer filter. FormShow records
 * the current student's number and name in m_student and refills the combo box with nothing
 * selected. The add button passes m_student, the chosen course text and the three marks to
 * office::addScore against Table_Scroce_2, then re-reads Table_Scroce_1 through refreshAfter.
 * m_student is set only in FormShow, so the dialog must have been shown before its add button is
 * pressed.
 */
#include "records/score/TForm15_Add_Scroce.h"

#include "ui/Guard.h"
#include "ui/KeyFilter.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinEdit.h"
#include "skin/SkinForm.h"
#include "dbwidgets/DBControls.h"
#include "dbwidgets/DBGrid.h"
#include "dbwidgets/DBNavigator.h"
#include "office/DataModule.h"
#include "office/Records.h"
#include "core/Error.h"
#include "data/Walk.h"
#include "data/Table.h"

TForm15_Add_Scroce::TForm15_Add_Scroce(QWidget *parent) : TForm(parent)
{
    const QString caption = QStringLiteral("增加成绩信息");
    design(QStringLiteral("Form15_Add_Scroce"), caption, QSize(471, 288));
    centreOnScreen();

    skinForm1 = new TSkinForm(this, caption,
                              {TitleButtonType::ControlBox, TitleButtonType::Close, TitleButtonType::Min});

    // The name ends where the label starts, whatever its length.
    DBText1 = new store::TDBText(this);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setGeometry(8, 31, 90, 16);
    DBText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DBText1->setDataSource(DM1->DS_Stud);
    DBText1->setDataField(QStringLiteral("姓名"));
    Label1 = addNamedLabel("Label1", QStringLiteral("的成绩信息为：       "), 98, 31);
    // The fixed height matches the 16-pixel name text beside it, so both sit on the same line.
    Label1->setFixedHeight(16);

    DBNavigator1 = new store::TDBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(8, 52, 120, 22);
    DBNavigator1->setDataSource(DM1->DS_Scorce);

    Grid_Scroce_New = new store::TDBGrid(this);
    Grid_Scroce_New->setObjectName(QStringLiteral("Grid_Scroce_New"));
    Grid_Scroce_New->setGeometry(8, 76, 455, 110);
    Grid_Scroce_New->setColumns(store::columns(
        {{"学号", 30}, {"科目", 100}, {"成绩", 50}, {"第一次补考成绩", 100}, {"第二次补考成绩", 100}}));
    Grid_Scroce_New->setReadOnly(true);
    Grid_Scroce_New->setDataSource(DM1->DS_Scorce);

    Label2 = addNamedLabel("Label2", QStringLiteral("请选择要添加的课程：      "), 8, 194);
    ComboBox_Kecheng_New = new TSkinComboBox(this);
    ComboBox_Kecheng_New->setObjectName(QStringLiteral("ComboBox_Kecheng_New"));
    ComboBox_Kecheng_New->setGeometry(8, 210, 145, 20);
    Label3 = addNamedLabel("Label3", QStringLiteral("请输入该课程的成绩：    "), 172, 194);
    Edit_New_Scroce = new TSkinEdit(this);
    Edit_New_Scroce->setObjectName(QStringLiteral("Edit_New_Scroce"));
    Edit_New_Scroce->setGeometry(172, 210, 121, 20);
    // Each mark box starts at "0", so a box the user never touches passes "0" instead of an empty
    // text.
    Edit_New_Scroce->setText(QStringLiteral("0"));

    Label4 = addNamedLabel("Label4", QStringLiteral("第一次补考成绩为：   "), 8, 240);
    Edit_New_BuKao1 = new TSkinEdit(this);
    Edit_New_BuKao1->setObjectName(QStringLiteral("Edit_New_BuKao1"));
    Edit_New_BuKao1->setGeometry(8, 256, 145, 20);
    Edit_New_BuKao1->setText(QStringLiteral("0"));
    Label5 = addNamedLabel("Label5", QStringLiteral("第二次补考成绩为：      "), 172, 240);
    Edit_New_BuKao2 = new TSkinEdit(this);
    Edit_New_BuKao2->setObjectName(QStringLiteral("Edit_New_BuKao2"));
    Edit_New_BuKao2->setGeometry(172, 256, 121, 20);
    Edit_New_BuKao2->setText(QStringLiteral("0"));

    Button_OK = new TSkinButton(QStringLiteral("添加  &A"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setGeometry(340, 208, 110, 25);
    Button_Cancel = new TSkinButton(QStringLiteral("取消  &C"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    Button_Cancel->setGeometry(340, 254, 110, 25);

    ui::connectGuarded(Button_OK, &TSkinButton::clicked, this, &TForm15_Add_Scroce::Button_OKClick);
    ui::connectGuarded(Button_Cancel, &TSkinButton::clicked, this, &TForm15_Add_Scroce::Button_CancelClick);
    // One key handler serves all three mark boxes.
    for (TSkinEdit *box : {Edit_New_Scroce, Edit_New_BuKao1, Edit_New_BuKao2})
        keyfilter::onKeyPress(box, [this](QChar &key) { Edit_New_ScroceKeyPress(key); });

    // Tabbing starts at the grid and runs through the course, the mark and then the two resit
    // marks.
    setTabOrder(Grid_Scroce_New, ComboBox_Kecheng_New);
    setTabOrder(ComboBox_Kecheng_New, Edit_New_Scroce);
    setTabOrder(Edit_New_Scroce, Edit_New_BuKao1);
    setTabOrder(Edit_New_BuKao1, Edit_New_BuKao2);
}

void TForm15_Add_Scroce::FormShow()
{
    // Captured at each showing, so the score goes to the student who was current when the dialog
    // opened.
    m_student = store::ShownRecord(*DM1->Table_stud, {QStringLiteral("学号"), QStringLiteral("姓名")});
    ComboBox_Kecheng_New->clear();
    // The combo box is emptied first because addItems appends to it.
    ComboBox_Kecheng_New->addItems(store::fieldTexts(*DM1->Table_Object, 1));
    // Adding the first item selects it; the user is to choose.
    ComboBox_Kecheng_New->setCurrentIndex(-1);
}

void TForm15_Add_Scroce::Button_OKClick()
{
    // No refusal check comes first here. With no course chosen, currentText() is empty, and that
    // empty text is what addScore receives. Table_Scroce_1 is the table re-read afterwards, while
    // the new record is written through Table_Scroce_2.
    store::refreshAfter(
        [&] {
            office::addScore(office::admittedClerk(), *DM1->Table_Scroce_2, m_student, *DM1->Table_Object,
                             ComboBox_Kecheng_New->currentText(),
                             office::Marks{Edit_New_Scroce->text(), Edit_New_BuKao1->text(), Edit_New_BuKao2->text()});
        },
        {DM1->Table_Scroce_1});
}

// Closes the dialog without adding a score.
void TForm15_Add_Scroce::Button_CancelClick() { close(); }

// Key is passed by reference, so integerOnly can change the key before it reaches the box.
void TForm15_Add_Scroce::Edit_New_ScroceKeyPress(QChar &Key) { keyfilter::integerOnly(Key); }
