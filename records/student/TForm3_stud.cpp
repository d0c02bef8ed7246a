/*
 * The student management window: it lays out edit boxes, a button column, a navigator and a grid,
 * all bound to the student data source, then handles modify, post, delete, undo and the two
 * dialogs. Modify unlocks the fields, puts the student table into edit and remembers the student's
 * class. Post checks the number and name, then stores the change with that remembered class, so
 * modify must come before post. Delete confirms, checks the record is still the one shown, and
 * reports progress while scores are renumbered. A timer keeps the status line's record number and
 * count current.
 */
#include "records/student/TForm3_stud.h"

#include "db/ChangeLog.h"

#include "ui/BusyCursor.h"
#include "ui/ButtonColumn.h"
#include "core/Globals.h"
#include "ui/Instances.h"
#include "ui/Ui.h"
#include "skin/SkinButton.h"
#include "skin/SkinForm.h"
#include "dbwidgets/DBControls.h"
#include "dbwidgets/DBGrid.h"
#include "dbwidgets/DBNavigator.h"
#include "office/DataModule.h"
#include "office/Records.h"
#include "office/Schema.h"
#include "records/common/UndoLast.h"
#include "data/Recheck.h"
#include "data/Walk.h"
#include "data/Table.h"
#include "db/Engine.h"

#include <QLocale>

TForm3_stud::TForm3_stud(QWidget *parent) : TForm(parent)
{
    const QString caption = QStringLiteral("学生信息管理");
    design(QStringLiteral("Form3_stud"), caption, QSize(557, 434));
    centreOnScreen();

    Form_Stud = new TSkinForm(this, caption, {TitleButtonType::ControlBox, TitleButtonType::Close, TitleButtonType::Min});

    // Two columns of field boxes, each behind its caption; the label's
    // trailing blanks run under the box.
    const QString blanks(7, u' ');
    // Row tops are 28 pixels apart, from 36 for row 0 to 148 for row 4; the buttons also use row
    // 5, which is 176.
    auto row = [](int i) { return 36 + i * 28; };
    // The label goes at labelX and the box at x on the same row; the label sits 3 pixels lower so
    // its text lines up with the box's text.
    auto edit = [&](QLabel *&label, const char *name, const QString &field, int x, int labelX, int i) {
        label = addLabel(field + u':' + blanks, labelX, row(i) + 3);
        auto *e = store::TDBEdit::bound(this, DM1->DS_Stud, field, QRect(x, row(i), 120, 21));
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    // Unlike the edits, the combo is built here and set read-only at once; setFieldsReadOnly makes
    // it editable in modify mode.
    auto combo = [&](QLabel *&label, const char *name, const QString &field, int x, int labelX, int i) {
        label = addLabel(field + u':' + blanks, labelX, row(i) + 3);
        auto *c = new store::TDBComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(x, row(i), 120, 21);
        c->setDataSource(DM1->DS_Stud);
        c->setDataField(field);
        c->setReadOnly(true);
        return c;
    };
    const int leftLabel = 16, leftBox = 56, midLabel = 196, midBox = 262;
    Edit_XueHao = edit(Label1, "Edit_XueHao", QStringLiteral("学号"), leftBox, leftLabel, 0);
    Edit_Name = edit(Label2, "Edit_Name", QStringLiteral("姓名"), leftBox, leftLabel, 1);
    ComboBox_Sex = combo(Label3, "ComboBox_Sex", QStringLiteral("性别"), leftBox, leftLabel, 2);
    ComboBox_Sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    ComboBox_Sex->showField();
    Edit_JiGuan = edit(Label4, "Edit_JiGuan", QStringLiteral("籍贯"), leftBox, leftLabel, 3);
    Edit_Caption = edit(Label5, "Edit_Caption", QStringLiteral("民族"), leftBox, leftLabel, 4);
    Edit_BrothDay = edit(Label6, "Edit_BrothDay", QStringLiteral("出生日期"), midBox, midLabel, 0);
    Edit_EnterSchoo = edit(Label7, "Edit_EnterSchoo", QStringLiteral("入学日期"), midBox, midLabel, 1);
    Edit_Partion = edit(Label8, "Edit_Partion", QStringLiteral("系别"), midBox, midLabel, 2);
    DbComboBox_Class = combo(Label9, "DbComboBox_Class", QStringLiteral("班级"), midBox, midLabel, 3);
    Edit_ZhuanYe = edit(Label10, "Edit_ZhuanYe", QStringLiteral("专业"), midBox, midLabel, 4);

    // One button beside each row of boxes, a pixel higher than the box.
    const ButtonRow<TForm3_stud> buttons[] = {
        {&Button_Add, "Button_Add", "学生注册  &A", row(0) - 1, &TForm3_stud::Button_AddClick},
        {&Button_XiouGai, "Button_XiouGai", "修改学生  &M", row(1) - 1, &TForm3_stud::Button_XiouGaiClick},
        {&Button_Del, "Button_Del", "删除学生  &D", row(2) - 1, &TForm3_stud::Button_DelClick},
        {&Button_Query, "Button_Query", "查找学生  &Q", row(3) - 1, &TForm3_stud::Button_QueryClick},
        {&Button_Stud_Post, "Button_Stud_Post", "提交修改  &T", row(4) - 1, &TForm3_stud::Button_Stud_PostClick},
        {&Button_Undo, "Button_Undo", "撤销上一步  &Z", row(5) - 1, &TForm3_stud::Button_UndoClick},
    };
    addButtonColumn(this, {428, 110, 23}, buttons);
    // Post stays off until modify begins, so a post cannot run before m_classBeforeEdit holds the
    // record's class.
    Button_Stud_Post->setEnabled(false);

    // Status line: record number, navigator, then the total between its words.
    const int statusY = 180;
    // The status line is at 180, below the last box row, which ends at 148 + 21 = 169; its labels
    // sit 4 pixels lower than the navigator's top.
    Label14 = addNumberLabel(12, statusY + 4, 40, 17);
    Label14->setObjectName(QStringLiteral("Label14"));
    Navigator_Stud = new store::TDBNavigator(this);
    Navigator_Stud->setObjectName(QStringLiteral("Navigator_Stud"));
    Navigator_Stud->setGeometry(56, statusY, 124, 25);
    Navigator_Stud->setDataSource(DM1->DS_Stud);
    Navigator_Stud->setHints({QStringLiteral("第一个学生"), QStringLiteral("上一个学生"), QStringLiteral("下一个学生"),
                              QStringLiteral("最后一个学生")});
    Label11 = addLabel(QStringLiteral("共有：   "), 196, statusY + 4);
    Label12 = addNumberLabel(244, statusY + 4, 40, 17);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label13 = addLabel(QStringLiteral("个学生           "), 288, statusY + 4);

    // The grid is read-only in browse mode; each pair names a column and its width.
    Grid_Stud = new store::TDBGrid(this);
    Grid_Stud->setObjectName(QStringLiteral("Grid_Stud"));
    Grid_Stud->setGeometry(8, 214, 541, 212);
    Grid_Stud->setDataSource(DM1->DS_Stud);
    Grid_Stud->setColumns(store::columns({{"学号", 30}, {"姓名", 70}, {"性别", 30}, {"籍贯", 50}, {"民族", 50},
                                          {"出生日期", 60}, {"入学日期", 60}, {"班级", 80}, {"专业", 80},
                                          {"系别", 80}}));
    Grid_Stud->setReadOnly(true);

    // Each tick runs Timer1Timer, which refreshes the record number and the count.
    Timer1 = startTimer100([this] { Timer1Timer(); }, "Timer1");
}

void TForm3_stud::FormShow()
{
    // The list is cleared first so that showing the window again adds no duplicate classes; the
    // texts come from the class table's column 1.
    DbComboBox_Class->clear();
    DbComboBox_Class->addItems(store::fieldTexts(*DM1->Table_Class, 1));
    DbComboBox_Class->showField();
}

// One switch covers all ten field controls and the grid, so modify mode and the return to browse
// mode change the same set.
void TForm3_stud::setFieldsReadOnly(bool readOnly)
{
    Edit_XueHao->setReadOnly(readOnly);
    Edit_Name->setReadOnly(readOnly);
    ComboBox_Sex->setReadOnly(readOnly);
    Edit_JiGuan->setReadOnly(readOnly);
    Edit_Caption->setReadOnly(readOnly);
    Edit_BrothDay->setReadOnly(readOnly);
    Edit_EnterSchoo->setReadOnly(readOnly);
    Edit_Partion->setReadOnly(readOnly);
    DbComboBox_Class->setReadOnly(readOnly);
    Edit_ZhuanYe->setReadOnly(readOnly);
    Grid_Stud->setReadOnly(readOnly);
}

void TForm3_stud::Button_AddClick()
{
    // A clerk without the right gets the refusal message, and nothing else happens.
    if (!office::currentClerk().mayChange()) {
        ui::permissionRefused();
        return;
    }
    // When the dialog was not created, the click does nothing.
    if (Form9_Add_Stud)
        Form9_Add_Stud->showModal();
}

void TForm3_stud::Button_XiouGaiClick()
{
    if (!office::currentClerk().mayChange()) {
        ui::permissionRefused();
        return;
    }
    setFieldsReadOnly(false);
    DM1->Table_stud->edit();
    // This is read right after edit() and before the clerk types, so the store step receives the
    // class the student had at the start.
    m_classBeforeEdit = DM1->Table_stud->fieldByName(QStringLiteral("班级")).asString();
    Button_Stud_Post->setEnabled(true);
}

void TForm3_stud::Button_Stud_PostClick()
{
    // Post is disabled at once, so a second click cannot store the same change twice.
    Button_Stud_Post->setEnabled(false);
    // An empty text means the number and name are accepted; any other text is the reason for
    // refusal, which is shown.
    const QString why = office::studentRefusal(Edit_XueHao->text(), Edit_Name->text());
    if (!why.isEmpty()) {
        ui::messageBox(why, QStringLiteral("系统提示"), ui::Icon::Information);
        return;
    }
    // The modify button asked for the right.
    office::storeStudentChange(office::admittedClerk(), *DM1->Table_stud, *DM1->Table_Class, m_classBeforeEdit,
                               Edit_XueHao->text(), Edit_Name->text());
    setFieldsReadOnly(true);
}

void TForm3_stud::Button_UndoClick()
{
    // chopped(3) drops the last three characters of each schema file name to form the table name
    // that undoLastAction is given.
    auto table = [](const QString &file) { return file.chopped(3); };
    records::undoLastAction({table(store::schema::StudentFile), table(store::schema::ScoreFile)}, this);
}

void TForm3_stud::Button_DelClick()
{
    if (!office::currentClerk().mayChange()) {
        ui::permissionRefused();
        return;
    }
    // The record asked about is the one deleted: another program may
    // change or delete it while the clerk reads the question.
    const store::ShownRecord asked(*DM1->Table_stud, {QStringLiteral("学号"), QStringLiteral("姓名")});
    if (ui::messageBox(QStringLiteral("注意!此操作将删除该生的一切资料!"), QStringLiteral("警告"), ui::Icon::Information,
                       ui::Buttons::YesNo, this)
        != ui::IdYes)
        return;
    asked.requireStill();

    ui::BusyCursor busy; // a district's score table takes seconds
    ui::ActionProgress progress(this, QStringLiteral("删除学生"));
    // Progress counts use Chinese digit grouping, so 12345 of 20000 reads as 12,345 / 20,000; the
    // callback is in force while shown lives, which covers the whole delete.
    const store::LongWork shown([&progress](qint64 done, qint64 total) {
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        progress.step(QStringLiteral("正在重新编号成绩 %1 / %2").arg(chinese.toString(done), chinese.toString(total)), done, total);
    });
    // The delete runs on the student table and Table_Scroce_2; the lambda then refreshes
    // Table_Scroce_1 so that its view drops the deleted scores too.
    office::deleteStudent(office::currentClerk(), *DM1->Table_stud, *DM1->Table_Scroce_2,
                          [] { DM1->Table_Scroce_1->refresh(); });
}

void TForm3_stud::Button_QueryClick()
{
    if (Form10_Query_Stud)
        Form10_Query_Stud->showModal();
}

void TForm3_stud::Timer1Timer()
{
    // A table that did not open has no record to count; its failure was
    // reported at start, and repeating it ten times a second would bury the
    // program in error boxes.
    const store::TTable &students = *DM1->Table_stud;
    // Label14 shows the current record's number and Label12 shows the total number of students.
    Label14->setText(QString::number(store::safeRecNo(students)));
    Label12->setText(QString::number(store::safeCount(students)));
}
