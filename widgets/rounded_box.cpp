/*
 * Paints a rounded box with an optional hairline border, and adds two free helpers: a drop shadow
 * set as a widget's graphics effect, and a path rounded only at the top.
 */
#include "widgets/rounded_box.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace korvo {

RoundedBox::RoundedBox(const QColor &fill, const QColor &border, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_border(border)
    , m_radius(radius)
{
}

void RoundedBox::setBorder(const QColor &border)
{
    // An equal colour skips the repaint.
    if (border == m_border)
        return;
    m_border = border;
    update();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m_fill);
    if (m_border.isValid()) {
        painter.setPen(QPen(m_border, 1));
        // The border's centre line on the half pixel keeps it one pixel wide.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    } else {
        // With no border the fill takes the whole rect.
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
}

void addDropShadow(QWidget *widget, qreal blur, const QColor &colour, qreal dy)
{
    // The effect is the widget's child, so it goes with the widget.
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, dy);
    shadow->setColor(colour);
    widget->setGraphicsEffect(shadow);
}

QPainterPath topRoundedPath(const QRectF &rect, qreal radius)
{
    QPainterPath band;
    // The two shapes overlap: filled odd-even, their overlap would be a hole.
    band.setFillRule(Qt::WindingFill);
    band.addRoundedRect(rect, radius, radius);
    // The lower half as a plain rectangle squares off the bottom corners: a 100x40 band gets a
    // square rect from y 20 to 40.
    band.addRect(QRectF(rect.x(), rect.y() + rect.height() / 2.0, rect.width(), rect.height() / 2.0));
    return band;
}

} // namespace korvo
