#pragma once
// Where a top-level window goes on its screen: the size it asks for and its
// minimum, bounded by the screen's available area, and an origin on that area.
// Plain geometry in logical pixels, so the host and the window manager agree.

#include <QMargins>
#include <QRect>
#include <QSize>

namespace korvo::window_fit {

// The largest client size up to `wanted` whose frame fits in `available`.
QSize fittedSize(QSize wanted, const QRect &available, const QMargins &frame = {});

// The client rectangle of `wanted` (fitted first) whose frame is centred on `available`.
QRect centred(QSize wanted, const QRect &available, const QMargins &frame = {});

// `client` fitted and moved the least distance that puts its frame inside `available`.
QRect keptInside(const QRect &client, const QRect &available, const QMargins &frame = {});

} // namespace korvo::window_fit
