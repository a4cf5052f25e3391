/*
 * Runs one row-filling pass both to measure and to place, so the height reported matches the
 * placement.
 */
#include "widgets/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace korvo {

int WrapLayout::arrange(const QRect &rect, bool place) const
{
    const bool rightToLeft = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int y = rect.y();
    std::size_t start = 0;
    while (start < m_items.size()) {
        // One row: as many items as fit.
        int rowWidth = 0;
        int rowHeight = 0;
        std::size_t end = start;
        while (end < m_items.size()) {
            const QSize hint = m_items[end]->sizeHint();
            const int wanted = rowWidth + (end > start ? m_gap : 0) + hint.width();
            // The first item of a row always goes in, even when wider than the rect.
            if (end > start && wanted > rect.width())
                break;
            rowWidth = wanted;
            rowHeight = std::max(rowHeight, hint.height());
            ++end;
        }
        if (place) {
            // An over-wide row starts at the left edge. With width 100, gap 10 and items 40 wide,
            // the first row is 90 wide from x 5, the second a lone item at 30.
            int x = rect.x() + std::max(0, (rect.width() - rowWidth) / 2);
            for (std::size_t i = start; i < end; ++i) {
                const QSize hint = m_items[i]->sizeHint();
                QRect cell(x, y, hint.width(), rowHeight);
                if (rightToLeft)
                    cell.moveLeft(rect.x() + rect.right() - cell.right());
                m_items[i]->setGeometry(cell);
                x += hint.width() + m_gap;
            }
        }
        // No gap after the last row; the example above is 30+10+30 = 70 high.
        y += rowHeight + (end < m_items.size() ? m_gap : 0);
        start = end;
    }
    return y - rect.y();
}

} // namespace korvo
