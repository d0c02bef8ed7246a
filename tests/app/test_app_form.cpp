// The window base's shared set-up: name, title, size and font, the place in
// the middle of the screen, captions, counters and the 100 ms timer.
#include "ui/Form.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QtTest>

namespace {

// Opens the protected helpers to the test, as a window's constructor uses them.
class Window : public TForm {
public:
    using TForm::addLabel;
    using TForm::addNamedLabel;
    using TForm::addNumberLabel;
    using TForm::centreOnScreen;
    using TForm::design;
    using TForm::Sizing;
    using TForm::startTimer100;
};

} // namespace

// Each slot builds its own window, so no state carries from one slot to the next.
class FormTest : public QObject {
    Q_OBJECT
private slots:
    void designNamesSizesAndSetsTheFont();
    void sizeableWindowKeepsItsSizeButMayChangeIt();
    void centredInTheWorkArea();
    void labelsAsWideAsTheirText();
    void numberLabelStartsAtZeroCentred();
    void numberLabelHoldsSevenDigitsWithoutMovingItsNeighbours();
    void timerRunsEvery100ms();
};

void FormTest::designNamesSizesAndSetsTheFont()
{
    Window w;
    // design returns the font it sets, and the window's own font is checked against the same
    // family and size.
    const QFont f = w.design(QStringLiteral("Form4_Class"), QStringLiteral("班级信息管理"), QSize(465, 296));
    QCOMPARE(w.objectName(), QStringLiteral("Form4_Class"));
    QCOMPARE(w.windowTitle(), QStringLiteral("班级信息管理"));
    QCOMPARE(w.size(), QSize(465, 296));
    // Without a sizing argument the window is fixed: its minimum and maximum both equal the design
    // size.
    QCOMPARE(w.minimumSize(), QSize(465, 296));
    QCOMPARE(w.maximumSize(), QSize(465, 296));
    QCOMPARE(f.family(), QStringLiteral("宋体"));
    QCOMPARE(f.pixelSize(), 13);
    QCOMPARE(w.font().family(), QStringLiteral("宋体"));
    QCOMPARE(w.font().pixelSize(), 13);
}

void FormTest::sizeableWindowKeepsItsSizeButMayChangeIt()
{
    Window w;
    // Sizeable keeps the design size as the starting size but lifts the fixed limits, so the
    // resize below takes effect.
    w.design(QStringLiteral("Form12_Class_Query"), QStringLiteral("查找班级"), QSize(338, 272), Window::Sizing::Sizeable);
    QCOMPARE(w.size(), QSize(338, 272));
    QVERIFY(w.minimumSize() != QSize(338, 272));
    w.resize(400, 300);
    QCOMPARE(w.size(), QSize(400, 300));
}

void FormTest::centredInTheWorkArea()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    Window w;
    w.design(QStringLiteral("Form5_Object"), QStringLiteral("课程信息管理"), QSize(487, 413));
    w.centreOnScreen();
    // QRect(0, 0, 487, 413).center() is (243, 206), so the top-left corner is placed at the work
    // area's centre minus (243, 206).
    QCOMPARE(w.pos(), screen->availableGeometry().center() - QRect(0, 0, 487, 413).center());
}

void FormTest::labelsAsWideAsTheirText()
{
    Window w;
    // A second parent, used to check that addNamedLabel places its label in the widget it is
    // given.
    QWidget *group = new QWidget(&w);
    QLabel *a = w.addLabel(QStringLiteral("班号：     "), 194, 66);
    QCOMPARE(a->parentWidget(), &w);
    QCOMPARE(a->pos(), QPoint(194, 66));
    QCOMPARE(a->text(), QStringLiteral("班号：     "));
    // The trailing blanks widen it.
    QLabel *shorter = w.addLabel(QStringLiteral("班号："), 0, 0);
    QVERIFY(a->width() > shorter->width());
    // The label's size equals its sizeHint, so it grows with its text, trailing blanks included.
    QCOMPARE(a->size(), a->sizeHint());

    QLabel *b = w.addNamedLabel("Label4", QStringLiteral("科目平均分为：    "), 16, 20, group);
    QCOMPARE(b->parentWidget(), group);
    QCOMPARE(b->objectName(), QStringLiteral("Label4"));
    QCOMPARE(b->pos(), QPoint(16, 20));
    QCOMPARE(b->size(), b->sizeHint());
}

void FormTest::numberLabelStartsAtZeroCentred()
{
    Window w;
    // Without a height the number label is 16 pixels tall; a fourth argument sets the height, as
    // the next line shows.
    QLabel *n = w.addNumberLabel(140, 37, 48);
    QCOMPARE(n->parentWidget(), &w);
    QCOMPARE(n->text(), QStringLiteral("0"));
    QCOMPARE(n->alignment(), Qt::AlignCenter);
    QCOMPARE(n->geometry(), QRect(140, 37, 48, 16));
    QCOMPARE(w.addNumberLabel(12, 184, 40, 17)->geometry(), QRect(12, 184, 40, 17));
}

void FormTest::numberLabelHoldsSevenDigitsWithoutMovingItsNeighbours()
{
    // The student window's status line: "共有：   " count "个学生".
    Window w;
    w.design(QStringLiteral("Counts"), QStringLiteral("Counts"), QSize(560, 240));
    QLabel *before = w.addLabel(QStringLiteral("共有：   "), 196, 184);
    QLabel *count = w.addNumberLabel(244, 184, 40, 17);
    QLabel *after = w.addLabel(QStringLiteral("个学生           "), 288, 184);
    // Recorded before any count is shown, to prove the captions never move.
    const QRect beforeBox = before->geometry(), afterBox = after->geometry();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const QString &n : {QStringLiteral("1000000"), QStringLiteral("9999999")}) {
        count->setText(n);
        // grab() renders the window into a pixmap, which runs its paint handling without a real
        // screen.
        w.grab(); // paints, as the screen would
        w.grab();
        const QFontMetrics fm(count->font());
        // The label must be at least as wide as its text's advance in its own font.
        QVERIFY2(count->width() >= fm.horizontalAdvance(n), qPrintable(QString::number(count->width())));
        QCOMPARE(count->y(), 184);
        // Clear of the captions' words, whose places stay.
        QVERIFY2(count->x() >= beforeBox.x() + fm.horizontalAdvance(QStringLiteral("共有：")), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(count->x()).arg(count->width()).arg(fm.horizontalAdvance(QStringLiteral("共有："))).arg(fm.horizontalAdvance(n))));
        // The right edge stays left of where the next caption starts.
        QVERIFY(count->geometry().right() < afterBox.x() + 1);
        QCOMPARE(before->geometry(), beforeBox);
        QCOMPARE(after->geometry(), afterBox);
    }
    // A count that fits again: back in its box.
    count->setText(QStringLiteral("12"));
    w.grab();
    w.grab();
    // Once "12" fits again, the label returns to exactly its original 40 by 17 box.
    QCOMPARE(count->geometry(), QRect(244, 184, 40, 17));
}

void FormTest::timerRunsEvery100ms()
{
    Window w;
    int ticks = 0;
    // The timer is parented to the window and takes the given object name.
    QTimer *t = w.startTimer100([&ticks] { ++ticks; }, "Timer1");
    QCOMPARE(t->parent(), &w);
    QCOMPARE(t->objectName(), QStringLiteral("Timer1"));
    QCOMPARE(t->interval(), 100);
    QVERIFY(t->isActive());
    // Waits up to 2000 ms for two ticks, which a 100 ms interval gives well within that time.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 2000);
    // Without a name, the timer's object name stays empty.
    QVERIFY(w.startTimer100([] {})->objectName().isEmpty());
}

QTEST_MAIN(FormTest)
#include "test_app_form.moc"
