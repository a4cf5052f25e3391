/*
 * A two-state tab painted by hand: its shape rounds only its outer corners, and its fill and text
 * colours are mixed between the unselected and selected looks by m_look, which an animation moves
 * towards 0 or 1 when setSelected changes the state. A click calls the onTap passed at
 * construction; the button never changes its own selection, its owner does through setSelected.
 */
#include "pages/my_reports/tab_bar_button.h"

#include "sardel/ui/animation.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace korvo {

namespace {

constexpr qreal kCorner = 12;

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    // Each channel is mixed linearly: t = 0.5 from white to black gives (0.5, 0.5, 0.5). No alpha
    // is passed, so the result is opaque.
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

} // namespace

TabBarButton::TabBarButton(const QString &text, bool selected, std::function<void()> onTap, Radius radius,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
    , m_radius(radius)
    , m_look(selected ? 1 : 0)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(InterText::fontFor(styled(22)));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

bool TabBarButton::roundsLeft() const
{
    const bool leading = m_radius == Radius::Leading;
    // In a right-to-left layout the leading tab stands on the right, so its rounded corners are
    // the right-hand ones.
    return isRightToLeft() ? !leading : leading;
}

void TabBarButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Stopping the running fade lets the new one start from m_look as it stands, so a quick
    // reselection turns back midway instead of jumping.
    if (m_fade)
        m_fade->stop();
    // The step callback checks the QPointer, so a step after the button is gone does nothing.
    const QPointer<TabBarButton> self(this);
    m_fade = sardel::Animation::once(this, m_look, selected ? 1 : 0, kFadeMs, QEasingCurve::Linear, [self](double v) {
        if (self) {
            self->m_look = v;
            self->update();
        }
    });
}

QSize TabBarButton::sizeHint() const
{
    // At most half the window's width less 10.
    const QWidget *top = window();
    // A window 500 wide gives 240; any window wider than 670 is held at 325; a button that is its
    // own window takes 325.
    const int half = top && top != this ? top->width() / 2 - 10 : kWidth;
    return QSize(std::clamp(half, 0, kWidth), kHeight);
}

void TabBarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool left = roundsLeft();
    QPainterPath path;
    // Outer corners rounded, inner corners square.
    path.moveTo(box.center().x(), box.top());
    if (left) {
        path.lineTo(box.right(), box.top());
        path.lineTo(box.right(), box.bottom());
        path.lineTo(box.left() + kCorner, box.bottom());
        path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - kCorner));
        path.lineTo(box.left(), box.top() + kCorner);
        path.quadTo(box.topLeft(), QPointF(box.left() + kCorner, box.top()));
    } else {
        path.lineTo(box.right() - kCorner, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + kCorner));
        path.lineTo(box.right(), box.bottom() - kCorner);
        path.quadTo(box.bottomRight(), QPointF(box.right() - kCorner, box.bottom()));
        path.lineTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top());
    }
    path.closeSubpath();
    painter.fillPath(path, mix(Qt::white, darkGrey(), m_look));
    painter.setPen(mix(Qt::black, Qt::white, m_look));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace korvo
