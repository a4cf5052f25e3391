#include "sardel/ui/scroll_area.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace sardel {

ScrollArea::ScrollArea(QWidget *parent)
    : ScrollArea(Qt::Vertical, parent)
{
}

ScrollArea::ScrollArea(Qt::Orientation orientation, QWidget *parent)
    : QScrollArea(parent)
    , m_orientation(orientation)
{
    setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own, which shows nothing: the focus goes to its
    // controls, and the area scrolls to the one that takes it.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    if (orientation == Qt::Vertical)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // New content often reaches its full length only when its layout runs:
    // the kept position is put back as the range grows, until the loop turns.
    connect(bar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_wanted >= 0)
            apply(std::min(m_wanted, maximum));
    });
    // A position set by anyone else wins over the kept one.
    connect(bar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_applying)
            m_wanted = -1;
    });
}

QScrollBar *ScrollArea::bar() const
{
    return m_orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
}

void ScrollArea::apply(int position)
{
    m_applying = true;
    bar()->setValue(position);
    m_applying = false;
}

void ScrollArea::setContent(QWidget *content, bool keepPosition)
{
    if (content == widget())
        return;
    const int position = keepPosition ? bar()->value() : 0;
    // Not deleted at once: the event being handled may come from the old content.
    if (QWidget *old = takeWidget()) {
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
    if (!content)
        return;
    setWidget(content);
    // The area shows through its content too.
    content->setAutoFillBackground(false);
    m_wanted = position;
    apply(position);
    QTimer::singleShot(0, this, [this] { m_wanted = -1; });
}

} // namespace sardel
