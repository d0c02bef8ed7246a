#include "ui/Form.h"

#include "ui/Guard.h"
#include "ui/Ui.h"

#include <QGuiApplication>

#include <algorithm>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

TForm::TForm(QWidget *parent) : QWidget(parent, Qt::Window) {}

void TForm::showModal() { ui::showModal(this); }

void TForm::showFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TForm::setClientSize(int w, int h) { setFixedSize(w, h); }

void TForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The window is shown whatever its preparation met; an error in it is
    // reported, not thrown back through the toolkit's show.
    if (!e->spontaneous())
        ui::guarded([this] { FormShow(); });
}

QFont TForm::design(const QString &objectName, const QString &caption, QSize size, Sizing sizing)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    if (sizing == Sizing::Fixed)
        setClientSize(size.width(), size.height());
    else
        resize(size);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(13);
    setFont(f);
    return f;
}

void TForm::centreOnScreen()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QLabel *TForm::addLabel(const QString &text, int x, int y, QWidget *on)
{
    auto *l = new QLabel(text, on ? on : this);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QLabel *TForm::addNamedLabel(const char *objectName, const QString &text, int x, int y, QWidget *on)
{
    QLabel *l = addLabel(text, x, y, on);
    l->setObjectName(QString::fromLatin1(objectName));
    return l;
}

namespace {

// A counter that grows about its middle when a count no longer fits its
// box (a district's seven digits), into the blank space beside it up to the
// words of the captions on its row, with a smaller type if that is still
// too narrow; it goes back to its box when the count fits again. No other
// control moves.
class CountLabel : public QLabel {
public:
    CountLabel(QWidget *parent, const QRect &box) : QLabel(QStringLiteral("0"), parent), m_box(box)
    {
        setAlignment(Qt::AlignCenter);
        setGeometry(box);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        const QRect want = placeFor(text());
        if (want != geometry()) {
            setGeometry(want);
            raise();
            return; // painted again at its new size
        }
        QLabel::paintEvent(e);
    }

private:
    // Where the words of the controls beside the box on its row end and begin.
    std::pair<int, int> room() const
    {
        int left = 0, right = parentWidget() ? parentWidget()->width() : m_box.right() + 1;
        for (QObject *o : parent()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || w == this || !w->isVisibleTo(parentWidget()) || w->y() > m_box.bottom() || w->geometry().bottom() < m_box.y())
                continue;
            int end = w->geometry().right() + 1;
            if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty())
                end = std::min(end, l->x() + l->fontMetrics().horizontalAdvance(l->text().trimmed()));
            if (w->x() >= m_box.right())
                right = std::min(right, w->x());
            else if (w->x() < m_box.x())
                left = std::max(left, end);
        }
        return {std::min(left, m_box.x()), std::max(right, m_box.right() + 1)};
    }

    QRect placeFor(const QString &shown)
    {
        if (!m_fontKnown) { // as the window set it up
            m_font = font();
            m_fontKnown = true;
        }
        QFont f = m_font;
        int needed = QFontMetrics(f).horizontalAdvance(shown) + 2;
        if (needed <= m_box.width()) {
            setFont(f);
            return m_box;
        }
        const auto [left, right] = room();
        // A smaller type where even the blank space is too narrow.
        while (needed > right - left && (f.pixelSize() > 9 || (f.pixelSize() <= 0 && f.pointSizeF() > 7))) {
            if (f.pixelSize() > 0)
                f.setPixelSize(f.pixelSize() - 1);
            else
                f.setPointSizeF(f.pointSizeF() - 0.5);
            needed = QFontMetrics(f).horizontalAdvance(shown) + 2;
        }
        setFont(f);
        const int w = std::min(needed, right - left);
        const int x = std::clamp(m_box.center().x() - (w - 1) / 2, left, right - w);
        return QRect(x, m_box.y(), w, m_box.height());
    }

    QRect m_box;
    QFont m_font;
    bool m_fontKnown = false;
};

} // namespace

QLabel *TForm::addNumberLabel(int x, int y, int w, int h)
{
    return new CountLabel(this, QRect(x, y, w, h));
}

QTimer *TForm::startTimer100(const std::function<void()> &tick, const char *objectName)
{
    auto *t = new QTimer(this);
    if (objectName)
        t->setObjectName(QString::fromLatin1(objectName));
    t->setInterval(100);
    ui::connectGuarded(t, &QTimer::timeout, this, tick);
    t->start();
    return t;
}
