/*
 * Builds and runs the score statistics window. The user picks a class, a course and pass and
 * excellent lines, then reads the figures into three tables and a strip of band charts.
 * Button_StatClick checks the lines, frees what was shown, and reads the figures under a progress
 * dialog that can be cancelled. It then gives one shared Figures to the course and rank models;
 * the strip and the class comparison follow the course table's current row. Hiding the window
 * calls release, which empties every model and drops the figures. Printing and the settings dialog
 * save the same stored marks that m_marks holds.
 */
#include "records/stat/TForm26_Stat.h"

#include "records/stat/BandChart.h"
#include "records/stat/StatModels.h"

#include "core/Globals.h"
#include "dbwidgets/FrozenColumns.h"
#include "reports/BandCharts.h"
#include "reports/ScoreCards.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinForm.h"
#include "skin/SkinItemHeightDelegate.h"
#include "statistics/Settings.h"
#include "statistics/Snapshot.h"
#include "ui/BusyCursor.h"
#include "ui/Guard.h"
#include "ui/Ui.h"
#include "dbwidgets/GridExport.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

const QString AllClasses = QStringLiteral("全部班级");
const QString AllCourses = QStringLiteral("全部课程");
constexpr int RowHeight = 18;

// Looks like the program's other grids; the columns that name a row stay
// in place when the others scroll sideways.
QTableView *grid(QWidget *parent, const char *name, QAbstractTableModel *model, int namingColumns)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setModel(model);
    applyGridLook(g, RowHeight);
    // Columns start 60 pixels wide until a resizeColumnsToContents after the statistics are read.
    g->horizontalHeader()->setDefaultSectionSize(60);
    new store::FrozenColumns(g, namingColumns);
    return g;
}

QSpinBox *markBox(QWidget *parent, const char *name, int x, int y)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // A part of each course's full mark.
    box->setRange(0, 100);
    box->setSuffix(QStringLiteral("%"));
    // The 0-100 range is a percentage of each course's full mark, not a score.
    box->setGeometry(x, y, 52, 21);
    return box;
}

// The size the window opens at: the tables of the first design, and the
// classes compared to the right of them.
constexpr int DesignWidth = 1000, DesignHeight = 600;

} // namespace

TForm26_Stat::TForm26_Stat(QWidget *parent)
    : TForm(parent), m_statModel(new CourseStatModel(this)), m_rankModel(new RankModel(this)),
      m_compareModel(new ClassCompareModel(this)), m_cards(std::make_unique<report::ScoreCards>()),
      m_charts(std::make_unique<report::BandCharts>())
{
    const QString caption = QStringLiteral("学生成绩统计");
    // The font design returns is given to each button below.
    const QFont font = design(QStringLiteral("Form26_Stat"), caption, QSize(DesignWidth, DesignHeight), Sizing::Sizeable);
    // The window is never smaller than the design size, so resizeEvent only ever hands out extra
    // room.
    setMinimumSize(DesignWidth, DesignHeight);
    centreOnScreen();
    skinForm1 = new TSkinForm(this, caption,
                              {TitleButtonType::ControlBox, TitleButtonType::Close, TitleButtonType::Min});

    Label_Class = addNamedLabel("Label_Class", QStringLiteral("班级"), 10, 38);
    ComboBox_Class = new TSkinComboBox(this);
    ComboBox_Class->setObjectName(QStringLiteral("ComboBox_Class"));
    ComboBox_Class->setGeometry(42, 34, 140, 21);
    Label_Course = addNamedLabel("Label_Course", QStringLiteral("课程"), 194, 38);
    ComboBox_Course = new TSkinComboBox(this);
    ComboBox_Course->setObjectName(QStringLiteral("ComboBox_Course"));
    ComboBox_Course->setGeometry(226, 34, 140, 21);
    Label_Pass = addNamedLabel("Label_Pass", QStringLiteral("及格分数线"), 380, 38);
    SpinEdit_Pass = markBox(this, "SpinEdit_Pass", 446, 34);
    Label_Excellent = addNamedLabel("Label_Excellent", QStringLiteral("优秀分数线"), 508, 38);
    SpinEdit_Excellent = markBox(this, "SpinEdit_Excellent", 574, 34);
    Button_Stat = new TSkinButton(QStringLiteral("统计 &T"), this);
    Button_Stat->setObjectName(QStringLiteral("Button_Stat"));
    Button_Stat->setFont(font);
    Button_Stat->setGeometry(640, 32, 110, 25);

    CheckBox_RankIncomplete = new QCheckBox(QStringLiteral("缺考或缺科的学生也按已有成绩的总分排名"), this);
    CheckBox_RankIncomplete->setObjectName(QStringLiteral("CheckBox_RankIncomplete"));
    CheckBox_RankIncomplete->setGeometry(10, 62, 400, 20);

    Button_Settings = new TSkinButton(QStringLiteral("满分与成绩单 &M"), this);
    Button_Settings->setObjectName(QStringLiteral("Button_Settings"));
    Button_Settings->setFont(font);
    Button_Settings->setGeometry(640, 59, 110, 25);

    Label_Rule = addNamedLabel("Label_Rule",
                               QStringLiteral("计分规则: 取成绩; 成绩不及格时取成绩和两次补考成绩中最高的一个。"
                                              "一条成绩记录三项都没有成绩, 或班级所学课程没有成绩记录, 即为缺考, "
                                              "单独计数, 不算 0 分, 不计入平均分。及格线、优秀线按各课程满分的百分比计。"),
                               10, 86);
    Label_Rule->setWordWrap(true);
    Label_Rule->setFixedWidth(740);
    // With the width fixed, adjustSize gives the wrapped rule text the height it needs.
    Label_Rule->adjustSize();

    Grid_Stat = grid(this, "Grid_Stat", m_statModel, 1);
    store::addExportMenu(Grid_Stat, QStringLiteral("成绩统计"));
    Grid_Stat->setGeometry(10, 122, 500, 150);
    Grid_Stat->setColumnWidth(0, 80);
    // A chart per course, where the one chart of the first design was.
    Strip_Bands = new BandStrip(this);
    Strip_Bands->setObjectName(QStringLiteral("Strip_Bands"));
    Strip_Bands->setGeometry(520, 122, 230, 150);

    // 学号 and 姓名 name a student.
    Grid_Rank = grid(this, "Grid_Rank", m_rankModel, 2);
    // A precision of 0 makes resizing to contents measure only the visible rows, so textOf reads
    // only those names.
    Grid_Rank->horizontalHeader()->setResizeContentsPrecision(0);
    store::addExportMenu(Grid_Rank, QStringLiteral("成绩排名"));
    Grid_Rank->setGeometry(10, 282, 740, 276);

    // The course of the figures' current row, class beside class.
    Grid_Compare = grid(this, "Grid_Compare", m_compareModel, 1);
    store::addExportMenu(Grid_Compare, QStringLiteral("班级对比"));
    Grid_Compare->setGeometry(760, 122, 230, 436);

    ComboBox_Cards = new TSkinComboBox(this);
    ComboBox_Cards->setObjectName(QStringLiteral("ComboBox_Cards"));
    ComboBox_Cards->addItems({QStringLiteral("所选学生的成绩单"), QStringLiteral("本班全部学生的成绩单"),
                              QStringLiteral("全校学生的成绩单")});
    ComboBox_Cards->setGeometry(10, 568, 170, 21);
    Button_Cards = new TSkinButton(QStringLiteral("打印成绩单 &P"), this);
    Button_Cards->setObjectName(QStringLiteral("Button_Cards"));
    Button_Cards->setFont(font);
    Button_Cards->setGeometry(190, 566, 120, 25);
    Button_Charts = new TSkinButton(QStringLiteral("打印图表 &B"), this);
    Button_Charts->setObjectName(QStringLiteral("Button_Charts"));
    Button_Charts->setFont(font);
    Button_Charts->setGeometry(320, 566, 120, 25);

    ui::connectGuarded(Button_Stat, &TSkinButton::clicked, this, &TForm26_Stat::Button_StatClick);
    ui::connectGuarded(Button_Cards, &TSkinButton::clicked, this, &TForm26_Stat::Button_CardsClick);
    ui::connectGuarded(Button_Settings, &TSkinButton::clicked, this, &TForm26_Stat::Button_SettingsClick);
    ui::connectGuarded(Button_Charts, &TSkinButton::clicked, this, &TForm26_Stat::Button_ChartsClick);
    // A chart clicked picks its course's row.
    connect(Strip_Bands, &BandStrip::chosen, Grid_Stat, &QTableView::selectRow);
    connect(Grid_Stat->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        showChartOf(current.row());
        showCompareOf(current.row());
    });
}

void TForm26_Stat::resizeEvent(QResizeEvent *e)
{
    TForm::resizeEvent(e);
    // At the size it opens at, every control sits where it was designed;
    // more room goes to the tables and the charts: the width shared by the
    // figures and the charts, half the height to them and half to the ranks.
    const int dw = std::max(0, width() - DesignWidth), dh = std::max(0, height() - DesignHeight);
    const int statWidth = dw / 2, topHeight = dh / 2;
    Grid_Stat->setGeometry(10, 122, 500 + statWidth, 150 + topHeight);
    Strip_Bands->setGeometry(520 + statWidth, 122, 230 + dw - statWidth, 150 + topHeight);
    Grid_Rank->setGeometry(10, 282 + topHeight, 740 + dw, 276 + dh - topHeight);
    Grid_Compare->setGeometry(760 + dw, 122, 230, 436 + dh);
    ComboBox_Cards->move(10, 568 + dh);
    Button_Cards->move(190, 566 + dh);
    Button_Charts->move(320, 566 + dh);
}

void TForm26_Stat::hideEvent(QHideEvent *e)
{
    TForm::hideEvent(e);
    // Nothing stays in memory while the window is hidden; the next showing needs a fresh
    // statistics run.
    release();
}

void TForm26_Stat::release()
{
    m_statModel->clear();
    m_rankModel->clear();
    m_compareModel->clear();
    Strip_Bands->clear();
    // The rank model holds its own shared pointer to the figures. Clearing it first means this
    // reset frees them.
    m_figures.reset();
#if defined(__GLIBC__)
    // The figures of a whole district are many blocks: given back to the
    // system rather than kept for a next time.
    malloc_trim(0);
#endif
}

QAbstractTableModel *TForm26_Stat::compareModel() const { return m_compareModel; }

void TForm26_Stat::showCompareOf(int row)
{
    const stats::CourseFigures *c = m_statModel->course(row);
    // The course table's row is found in the figures by course name. No row or no figures gives
    // -1, and the comparison is emptied.
    const int course = c && m_figures ? m_figures->courseIndex(c->course) : -1;
    if (course >= 0)
        m_compareModel->setRows(m_figures->byClass(course));
    else
        m_compareModel->clear();
    Grid_Compare->resizeColumnsToContents();
}

TForm26_Stat::~TForm26_Stat() = default;

QAbstractTableModel *TForm26_Stat::statisticsModel() const { return m_statModel; }

QAbstractTableModel *TForm26_Stat::ranksModel() const { return m_rankModel; }

void TForm26_Stat::FormShow()
{
    // The lists and the remembered marks are read afresh at every showing;
    // the choices stay where they were when they still exist.
    const QString cls = ComboBox_Class->currentText(), course = ComboBox_Course->currentText();
    ComboBox_Class->clear();
    ComboBox_Course->clear();
    ComboBox_Class->addItem(AllClasses);
    ComboBox_Course->addItem(AllCourses);
    ComboBox_Class->addItems(stats::classNames(DataPath));
    ComboBox_Course->addItems(stats::courseNames(DataPath));
    // findText gives -1 for a choice that no longer exists, which max turns into the first entry,
    // all classes or all courses.
    ComboBox_Class->setCurrentIndex(std::max(0, ComboBox_Class->findText(cls)));
    ComboBox_Course->setCurrentIndex(std::max(0, ComboBox_Course->findText(course)));
    const stats::Marks marks = stats::loadMarks();
    // m_marks keeps every stored field, including those not on screen; readMarks copies it and
    // then overwrites only the three shown.
    m_marks = marks;
    SpinEdit_Pass->setValue(marks.pass);
    SpinEdit_Excellent->setValue(marks.excellent);
    CheckBox_RankIncomplete->setChecked(marks.rankIncomplete);
}

QString TForm26_Stat::chosenClass() const
{
    // Index 0 is the all-classes entry, which returns an empty string; chosenCourse works the same
    // way.
    return ComboBox_Class->currentIndex() > 0 ? ComboBox_Class->currentText() : QString();
}

QString TForm26_Stat::chosenCourse() const
{
    return ComboBox_Course->currentIndex() > 0 ? ComboBox_Course->currentText() : QString();
}

bool TForm26_Stat::readMarks(stats::Marks *marks)
{
    *marks = m_marks;
    marks->pass = SpinEdit_Pass->value();
    marks->excellent = SpinEdit_Excellent->value();
    marks->rankIncomplete = CheckBox_RankIncomplete->isChecked();
    // An excellent line equal to the pass line is accepted; only a lower one is refused.
    if (marks->excellent < marks->pass) {
        ui::messageBox(QStringLiteral("优秀分数线不能低于及格分数线!"), QStringLiteral("提示"), ui::Icon::Information);
        return false;
    }
    // Remembered as soon as they are used; a directory that cannot be
    // written keeps them for this run.
    stats::saveMarks(*marks);
    m_marks = *marks;
    return true;
}

void TForm26_Stat::Button_StatClick()
{
    stats::Marks marks;
    if (!readMarks(&marks))
        return;
    // The figures shown before go first: never two sets at once.
    release();
    std::optional<stats::Figures> figures;
    {
        ui::BusyCursor busy;
        ui::Progress progress(this, QStringLiteral("成绩统计"), QStringLiteral("正在读取成绩..."), 1000);
        const QLocale locale(QLocale::C);
        QElapsedTimer shown;
        shown.start();
        // The callback returns progress.step's result, so a cancel in the dialog reaches
        // readFigures, which then gives no figures.
        figures = stats::readFigures(DataPath, chosenClass(), marks, [&](qint64 done, qint64 total) {
            // A few times a second is enough for the eye and the cancel.
            if (shown.elapsed() < 150)
                return true;
            shown.restart();
            const QString label = total > 0 ? QStringLiteral("正在读取成绩 %1 / %2")
                                                  .arg(locale.toString(done), locale.toString(total))
                                            : QStringLiteral("正在读取成绩 %1").arg(locale.toString(done));
            // Progress runs 0 to 1000: 250 of 1000 read gives 250, 3 of 7 gives 428. With no known
            // total, only the count is shown and the bar stays at 0.
            return progress.step(label, total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
        });
    }
    if (!figures)
        return; // cancelled: nothing shown
    // The figures move into one shared, read-only object. The course model copies its rows from
    // it, and the rank model keeps the pointer.
    m_figures = std::make_shared<const stats::Figures>(std::move(*figures));
    m_statModel->setFigures(*m_figures, chosenCourse());
    m_rankModel->setFigures(m_figures, chosenCourse(), DataPath);
    // The combo texts at the time of reading are kept, so printed charts name what was counted
    // even if the choices change later.
    m_shownClass = ComboBox_Class->currentText();
    m_shownCourses = ComboBox_Course->currentText();
    Strip_Bands->setCourses(m_statModel->courses());
    // Sized to the headers and the rows on screen: the rank table's numbers
    // and names are read only for the rows looked at.
    Grid_Stat->resizeColumnsToContents();
    Grid_Rank->resizeColumnsToContents();
    // Selecting row 0 fires currentRowChanged. The direct calls below also cover an empty result,
    // where they clear the mark and the comparison.
    if (m_statModel->rowCount() > 0)
        Grid_Stat->selectRow(0);
    showChartOf(0);
    showCompareOf(0);
}

void TForm26_Stat::showChartOf(int row)
{
    // The strip has a chart for each row of the figures, in their order.
    Strip_Bands->mark(m_statModel->course(row) ? row : -1);
}

void TForm26_Stat::Button_ChartsClick()
{
    // The charts print from the course model's rows, so statistics must have been read first.
    if (m_statModel->rowCount() == 0) {
        ui::messageBox(QStringLiteral("请先统计!"), QStringLiteral("提示"), ui::Icon::Information);
        return;
    }
    m_charts->setCharts(m_shownClass, m_shownCourses, m_statModel->courses());
    m_charts->Report1.preview(this);
}

void TForm26_Stat::Button_CardsClick()
{
    stats::Marks marks;
    if (!readMarks(&marks))
        return;
    const int choice = ComboBox_Cards->currentIndex();
    QString cls;
    qint64 only = 0;
    if (choice == 0) {
        // Choice 0 needs a row picked in the rank table, and takes that student's id and class
        // from it.
        if (!m_rankModel->student(Grid_Rank->currentIndex().row(), &only, &cls)) {
            ui::messageBox(QStringLiteral("请先统计, 并在名次表中选择一个学生!"), QStringLiteral("提示"),
                           ui::Icon::Information);
            return;
        }
    } else if (choice == 1) {
        // Choice 1 needs a real class chosen in the combo box, not the all-classes entry.
        cls = chosenClass();
        if (cls.isEmpty()) {
            ui::messageBox(QStringLiteral("请先选择一个班级!"), QStringLiteral("提示"), ui::Icon::Information);
            return;
        }
    }
    report::ScoreCards &cards = *m_cards;
    {
        ui::BusyCursor busy;
        // The cards show the records as they are now, all of one moment; the
        // ranks are those of the student's class.
        const stats::Snapshot snapshot = stats::readSnapshot(DataPath, cls);
        int index = -1;
        if (choice == 0) {
            // The student is looked up again by id in a fresh snapshot. Records may have changed
            // since the statistics were read, and a student that is gone is reported below.
            for (size_t i = 0; i < snapshot.students.size(); ++i) {
                if (snapshot.students[i].id == only)
                    index = int(i);
            }
        }
        if (choice == 0 && index < 0) {
            ui::messageBox(QStringLiteral("该学生已被其他用户修改或删除!"), QStringLiteral("提示"), ui::Icon::Information);
            return;
        }
        const stats::CardHeading heading = stats::loadCardHeading();
        cards.setHeading(heading.school, heading.term);
        // index stays -1 except for choice 0, where it picks the one student's card.
        cards.setCards(snapshot, stats::compute(snapshot, marks), marks, index);
    }
    // The preview opens after the busy block has ended, so the normal cursor is back by then.
    cards.Report1.preview(this);
}

void TForm26_Stat::Button_SettingsClick()
{
    // Each course of the course table (and any other with records shown)
    // with its full mark; the school and the term the cards print.
    QStringList courses = stats::courseNames(DataPath);
    // Courses that appear in the figures but not in the course table are added, so their full
    // marks can be set too.
    if (m_figures) {
        for (const QString &c : m_figures->courses) {
            if (!courses.contains(c))
                courses << c;
        }
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("课程满分与成绩单"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    const stats::CardHeading heading = stats::loadCardHeading();
    auto *school = new QLineEdit(heading.school, &dialog);
    school->setObjectName(QStringLiteral("Edit_School"));
    auto *term = new QLineEdit(heading.term, &dialog);
    term->setObjectName(QStringLiteral("Edit_Term"));
    form->addRow(QStringLiteral("学校"), school);
    form->addRow(QStringLiteral("学期"), term);
    layout->addLayout(form);
    auto *table = new QTableWidget(int(courses.size()), 2, &dialog);
    table->setObjectName(QStringLiteral("Grid_FullMarks"));
    table->setHorizontalHeaderLabels({QStringLiteral("课程"), QStringLiteral("满分")});
    table->verticalHeader()->hide();
    const stats::Marks marks = stats::loadMarks();
    for (int i = 0; i < courses.size(); ++i) {
        auto *name = new QTableWidgetItem(courses.at(i));
        // Course names can be seen but not edited.
        name->setFlags(Qt::ItemIsEnabled);
        table->setItem(i, 0, name);
        auto *full = new QSpinBox(table);
        // A full mark must be between 1 and 1000.
        full->setRange(1, 1000);
        full->setValue(marks.fullMark(courses.at(i)));
        table->setCellWidget(i, 1, full);
    }
    layout->addWidget(table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(320, 360);
    if (ui::execDialog(&dialog) != QDialog::Accepted)
        return;
    // The other stored fields are taken from the stored settings again, and only the full marks
    // are replaced.
    stats::Marks saved = stats::loadMarks();
    for (int i = 0; i < courses.size(); ++i) {
        const int full = static_cast<QSpinBox *>(table->cellWidget(i, 1))->value();
        // A full mark of 100 is saved by removing the course's entry; any other value is stored
        // under the course's name.
        if (full == 100)
            saved.fullMarks.remove(courses.at(i));
        else
            saved.fullMarks.insert(courses.at(i), full);
    }
    const bool kept = stats::saveMarks(saved) && stats::saveCardHeading({school->text().trimmed(), term->text().trimmed()});
    // m_marks takes the new full marks even when saving fails, so they still apply for this run.
    m_marks = saved;
    if (!kept)
        ui::messageBox(QStringLiteral("设置无法保存到 %1, 只在本次运行中有效。").arg(stats::settingsFile()),
                       QStringLiteral("提示"), ui::Icon::Warning);
}
