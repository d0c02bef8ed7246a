// The statistics window's tables as item models: the figures of each
// course, each course class by class, and the students with their scores,
// ranks and totals. Plain table models that answer a cell's value for
// display and for editing alike, so that whatever exports a grid takes
// them as they are shown.
#pragma once

#include "statistics/Statistics.h"

#include <QAbstractTableModel>

#include <memory>

// One row per course shown: 课程, 人数, 缺考, 平均分, 最高分, 最低分,
// 及格人数, 及格率, 优秀人数, 优秀率, a count per score band, 满分, 标准差,
// 中位数.
class CourseStatModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setFigures(const stats::Figures &figures, const QString &course);
    void clear();
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    const stats::CourseFigures *course(int row) const;
    // Every row's figures, in the rows' order.
    const std::vector<stats::CourseFigures> &courses() const { return m_rows; }

private:
    std::vector<stats::CourseFigures> m_rows;
    int m_full = 100; // the full mark all rows share; 0: they differ
};

// One course class by class: 班级, 人数, 缺考, 平均分, 及格率, 优秀率,
// 标准差, 中位数, 名次 (the class's place among the classes, by average).
class ClassCompareModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(const std::vector<stats::ClassCourse> &rows);
    void clear() { setRows({}); }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    std::vector<stats::ClassCourse> m_rows;
};

// One row per student, by class and rank on the total: 学号, 姓名, 班级, for
// each course shown its score that counts, the rank in the class (and in
// the 专业 over the whole school), then 总分, 平均分 and the ranks on the
// total. The numbers and names are read a window of rows at a time, as the
// record grids read theirs: the model keeps only the figures.
class RankModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setFigures(std::shared_ptr<const stats::Figures> figures, const QString &course, const QString &dataPath);
    void clear();
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    // The student of a row: its record's id and class, for its report card;
    // false when there is no such row.
    bool student(int row, qint64 *id, QString *className) const;

private:
    const stats::StudentText &textOf(int row) const;

    QStringList m_headers;
    std::shared_ptr<const stats::Figures> m_figures;
    QString m_dataPath;
    std::vector<int> m_shownCourses;
    int m_perCourse = 2; // columns per course
    // The rows whose numbers and names were read last.
    mutable int m_windowStart = -1;
    mutable std::vector<stats::StudentText> m_window;
};

// An average and a rate as the window shows them: two decimals, a percent.
QString rateText(double rate);
