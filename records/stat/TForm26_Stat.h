// Score statistics: for a class (or all) and a course (or all), the figures
// of each course, a bar chart of each course's score bands (on screen and on
// paper), and the students' scores, ranks and totals; the report cards of
// one student, the class or the school. The pass and excellent marks and the
// rank option are remembered.
#pragma once

#include "ui/Form.h"
#include "statistics/Statistics.h"

#include <QLabel>

class QAbstractTableModel;
class QCheckBox;
class QSpinBox;
class QTableView;
class TSkinForm;
class TSkinButton;
class TSkinComboBox;
class BandStrip;
class CourseStatModel;
class RankModel;
class ClassCompareModel;
namespace report {
class BandCharts;
class ScoreCards;
}

class TForm26_Stat : public TForm {
    Q_OBJECT
public:
    explicit TForm26_Stat(QWidget *parent = nullptr);
    ~TForm26_Stat() override;

    void FormShow() override;
    // Reads the chosen class's records in one snapshot and shows the figures.
    void Button_StatClick();
    // Previews the report cards chosen in ComboBox_Cards.
    void Button_CardsClick();
    // Previews the charts of every course shown, for printing.
    void Button_ChartsClick();

    // Each course's full mark and the cards' school and term.
    void Button_SettingsClick();

    // The tables' models, for exporting them like any other grid.
    QAbstractTableModel *statisticsModel() const;
    QAbstractTableModel *ranksModel() const;
    QAbstractTableModel *compareModel() const;
    report::ScoreCards &scoreCards() const { return *m_cards; }
    report::BandCharts &bandCharts() const { return *m_charts; }

    TSkinForm *skinForm1;
    QLabel *Label_Class, *Label_Course, *Label_Pass, *Label_Excellent, *Label_Rule;
    TSkinComboBox *ComboBox_Class, *ComboBox_Course, *ComboBox_Cards;
    QSpinBox *SpinEdit_Pass, *SpinEdit_Excellent;
    QCheckBox *CheckBox_RankIncomplete;
    TSkinButton *Button_Stat, *Button_Cards, *Button_Settings, *Button_Charts;
    QTableView *Grid_Stat, *Grid_Rank, *Grid_Compare;
    BandStrip *Strip_Bands;

protected:
    void hideEvent(QHideEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // Lets go of the figures and of the memory they took.
    void release();
    void showCompareOf(int row);
    // The marks as typed; false (after saying why) when they make no sense.
    bool readMarks(stats::Marks *marks);
    QString chosenClass() const;
    QString chosenCourse() const;
    void showChartOf(int row);

    CourseStatModel *m_statModel;
    RankModel *m_rankModel;
    ClassCompareModel *m_compareModel;
    std::shared_ptr<const stats::Figures> m_figures;
    stats::Marks m_marks; // the marks as last saved, full marks included
    // The class and the courses the figures shown are of, as the charts'
    // heading names them.
    QString m_shownClass, m_shownCourses;
    std::unique_ptr<report::ScoreCards> m_cards;
    std::unique_ptr<report::BandCharts> m_charts;
};
