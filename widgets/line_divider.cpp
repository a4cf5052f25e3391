/*
 * Paints a one-pixel grey line across the full width, with fixed blank space above and below it.
 */
#include "widgets/line_divider.h"

#include <QPainter>

namespace korvo {

LineDivider::LineDivider(QWidget *parent)
    : QWidget(parent)
{
    // 10 + 1 + 20 gives 31 high, and the line is drawn at y = 10.
    setFixedHeight(kSpaceAbove + 1 + kSpaceBelow);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LineDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, kSpaceAbove, width(), 1), QColor(0xFF9E9E9E));
}

} // namespace korvo
