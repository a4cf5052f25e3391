/*
 * Fits and places a window's client rectangle in a screen's available area, where frame holds the
 * decoration margins around the client. fittedSize caps the size; centred and keptInside both
 * start from it. Both end by clamping the frame's top-left corner so the whole frame lies inside
 * the area.
 */
#include "plugins/window_manager/window_fit.h"

#include <algorithm>

namespace korvo::window_fit {

QSize fittedSize(QSize wanted, const QRect &available, const QMargins &frame)
{
    const int width = available.width() - frame.left() - frame.right();
    const int height = available.height() - frame.top() - frame.bottom();
    // Never below 1, so an empty area still gives a valid size. Example: wanted 1600x900, area
    // 1280x800, frame margins 0,30,0,0 (left, top, right, bottom) give 1280x770.
    return QSize(std::max(1, std::min(wanted.width(), width)), std::max(1, std::min(wanted.height(), height)));
}

QRect centred(QSize wanted, const QRect &available, const QMargins &frame)
{
    const QSize size = fittedSize(wanted, available, frame);
    const int frameWidth = size.width() + frame.left() + frame.right();
    const int frameHeight = size.height() + frame.top() + frame.bottom();
    // The frame is centred, then shifted by the left and top margins to get the client origin.
    // Example: area 0,0 1280x800, client 800x600, margins 4,30,4,4: the frame is 808x634 at
    // 236,83, so the client starts at 240,113.
    const QPoint origin(available.x() + (available.width() - frameWidth) / 2 + frame.left(),
                        available.y() + (available.height() - frameHeight) / 2 + frame.top());
    return keptInside(QRect(origin, size), available, frame);
}

QRect keptInside(const QRect &client, const QRect &available, const QMargins &frame)
{
    const QSize size = fittedSize(client.size(), available, frame);
    // The frame's left and top edges, clamped so its right and bottom edges stay
    // inside too (the fitted size guarantees there is room when the area has any).
    const int left = std::clamp(client.x() - frame.left(), available.left(),
                                std::max(available.left(), available.x() + available.width() - size.width()
                                                               - frame.left() - frame.right()));
    const int top = std::clamp(client.y() - frame.top(), available.top(),
                               std::max(available.top(), available.y() + available.height() - size.height()
                                                             - frame.top() - frame.bottom()));
    // The margins are added back, so the result is the client rectangle, not the frame.
    return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

} // namespace korvo::window_fit
