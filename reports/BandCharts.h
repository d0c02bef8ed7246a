// The score bands of the courses as bar charts on paper (成绩分数段分布图):
// a heading on every page with the class, the courses and the day, then a
// chart per course, titled with the course and its full mark, its figures
// on one line, a bar per band and under the bars each band's scores and its
// number of students. Four charts to a page.
#pragma once

#include "reports/engine/Report.h"
#include "statistics/Statistics.h"

#include <memory>

namespace report {

class BandCharts {
public:
    BandCharts();
    ~BandCharts();
    BandCharts(const BandCharts &) = delete;
    BandCharts &operator=(const BandCharts &) = delete;

    // A chart for each course's figures, in their order. className and
    // courses: what the heading says was counted ("全部班级", "全部课程").
    void setCharts(const QString &className, const QString &courses,
                   const std::vector<stats::CourseFigures> &figures);
    int chartCount() const;

    Report Report1;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// A chart's title: the course and its full mark, as the window and the
// paper show it.
QString chartTitle(const QString &course, int fullMark);

} // namespace report
