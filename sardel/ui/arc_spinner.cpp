/*
 * Paints an arc whose start angle comes from a repeating animation owned by the widget, so the
 * spinning stops with the widget.
 */
#include "sardel/ui/arc_spinner.h"

#include "sardel/ui/animation.h"

#include <QPainter>

namespace sardel {

ArcSpinner::ArcSpinner(int size, const QColor &colour, qreal penWidth, qreal inset, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_penWidth(penWidth)
    , m_inset(inset)
{
    setFixedSize(size, size);
    Animation::repeating(this, 0, 360, 1000, false, [this](double angle) {
        m_angle = angle;
        update();
    });
}

void ArcSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_colour, m_penWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arc angles in sixteenths of a degree, counter-clockwise; negating the angle
    // turns the arc clockwise, over a span of 270 degrees.
    painter.drawArc(QRectF(rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset), int(-m_angle * 16), 270 * 16);
}

} // namespace sardel
