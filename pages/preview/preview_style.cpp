/*
 * Shared colour, alignment and mirroring helpers for the preview, and its soft shadow.
 */
#include "pages/preview/preview_style.h"

#include "utils/palette.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

namespace korvo::preview {

QColor brand()
{
    return brandBlue();
}

Qt::Alignment leadingText(Qt::Alignment vertical)
{
    return (QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | vertical;
}

bool rightToLeft(const QWidget *widget)
{
    return widget->layoutDirection() == Qt::RightToLeft;
}

QRect leading(const QRect &rect, int width, bool rtl)
{
    // Mirrors the x offset: a 200-wide rect at x 20 in a 1000-wide parent moves to x 780.
    return rtl ? QRect(width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()) : rect;
}

void paintSoftShadow(QPainter &painter, const QRectF &shape, qreal radius, int spread)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // Each outline adds 10 alpha and sits one pixel lower, so overlaps darken toward the shape's
    // edge.
    for (int i = spread; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawRoundedRect(shape.adjusted(-i, -i + 1, i, i + 1), radius + i, radius + i);
    }
    painter.restore();
}

} // namespace korvo::preview
