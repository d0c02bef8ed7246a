// Bar charts of how a course's scores spread over the bands, drawn in the
// themed frame's colours: a pinstriped face, grey bars with their counts.
// The window shows one small chart per course side by side in a strip.
#pragma once

#include "statistics/Statistics.h"

#include <QScrollArea>
#include <QWidget>

class BandChart : public QWidget {
    Q_OBJECT
public:
    explicit BandChart(QWidget *parent = nullptr);
    // The counts per band of a course out of fullMark; no course: empty.
    void setCourse(const QString &course, const std::array<int, stats::BandCount> &bands, int fullMark = 100);
    void clear();
    const std::array<int, stats::BandCount> &bands() const { return m_bands; }
    QString course() const { return m_course; }
    int fullMark() const { return m_full; }
    // The caption drawn over the bars: the course and its full mark.
    QString title() const;
    // The chart of the course chosen elsewhere stands out.
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QString m_course;
    int m_full = 100;
    std::array<int, stats::BandCount> m_bands{};
    bool m_marked = false;
};

// One small chart per course, left to right, scrolled sideways when they do
// not fit; each as high as the strip, and as wide as a share of it when few.
class BandStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit BandStrip(QWidget *parent = nullptr);
    // A chart per course's figures, in their order; none marked.
    void setCourses(const std::vector<stats::CourseFigures> &courses);
    void clear() { setCourses({}); }
    // Marks the chart at index (and brings it into sight); -1: none.
    void mark(int index);
    int marked() const { return m_marked; }
    const std::vector<BandChart *> &charts() const { return m_charts; }

    // Narrower than this a chart's band names would not fit.
    static constexpr int ChartWidth = 180;

signals:
    // The user clicked the chart at index.
    void chosen(int index);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void arrange();

    QWidget *m_row;
    std::vector<BandChart *> m_charts;
    int m_marked = -1;
};
