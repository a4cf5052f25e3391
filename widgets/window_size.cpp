/*
 * Tests the app root's window size against fixed strict thresholds.
 */
#include "widgets/window_size.h"

#include "sardel/ui/app_root.h"

#include <QWidget>

namespace korvo {

namespace {
QSizeF windowSize()
{
    QWidget *root = sardel::AppRoot::instance();
    QWidget *window = root ? root->window() : nullptr;
    // Without a root or window the size is invalid, with negative sides, so every test is false.
    return window ? QSizeF(window->size()) : QSizeF();
}
} // namespace

bool isNormalScreen(QSizeF window)
{
    // The classes do not nest: a window 720 high and 360 wide is normal but not large.
    return window.height() > 700 && window.width() > 350;
}

bool isLargeScreen(QSizeF window)
{
    return window.height() > 640 && window.width() > 380;
}

bool isExtraLargeScreen(QSizeF window)
{
    return window.height() > 800 && window.width() > 700;
}

bool isNormalScreen()
{
    return isNormalScreen(windowSize());
}

bool isLargeScreen()
{
    return isLargeScreen(windowSize());
}

bool isExtraLargeScreen()
{
    return isExtraLargeScreen(windowSize());
}

} // namespace korvo
