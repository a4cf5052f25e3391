/*
 * Draws a foot-row button by hand: a rounded rect inset 6 pixels in the fill colour, shadowed only
 * when that fill is white, then the centred label, or a spinning arc while busy. Busy is fixed at
 * construction, and only then does a repeating animation drive m_angle from 0 to 360 and repaint.
 */
#include "pages/preview/foot_button.h"

#include "pages/preview/preview_style.h"
#include "sardel/ui/animation.h"
#include "utils/text_style.h"
#include "widgets/inter_text.h"

#include <QPainter>

namespace korvo::preview {

FootButton::FootButton(const QString &label, QColor fill, QColor ink, bool busy, std::function<void()> onTap)
    : m_fill(fill)
    , m_ink(ink)
    , m_busy(busy)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kButtonRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A busy button has no accessible name, as its label is not drawn.
    setAccessibleName(busy ? QString() : label);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    if (m_busy)
        sardel::Animation::repeating(this, 0, 360, 900, false, [this](double angle) {
            m_angle = angle;
            update();
        });
}

void FootButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
    if (m_fill == QColor(Qt::white))
        paintSoftShadow(painter, area, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(area, 8, 8);
    if (m_busy) {
        QPen pen(m_ink, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF spinner(area.center().x() - 10, area.center().y() - 10, 20, 20);
        // Qt angles are sixteenths of a degree; the arc spans 270 degrees from minus the angle, so
        // it turns clockwise as the angle grows.
        painter.drawArc(spinner, int(-m_angle * 16), 270 * 16);
        return;
    }
    painter.setPen(m_ink);
    painter.setFont(InterText::fontFor(styled(20, QFont::DemiBold, Qt::black)));
    painter.drawText(area, Qt::AlignCenter, text());
}

} // namespace korvo::preview
