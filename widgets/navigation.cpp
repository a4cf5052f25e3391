/*
 * Opens a screen on the navigator found from a context widget and waits for the result the screen
 * returns.
 */
#include "widgets/navigation.h"

#include "sardel/ui/navigator.h"

namespace korvo {

QCoro::Task<QVariant> navigateTo(QWidget *context, QWidget *screen, bool replace, bool replaceAll)
{
    sardel::Navigator *navigator = sardel::Navigator::of(context);
    if (!navigator) {
        // With no navigator, the screen is deleted without being shown, and the task yields an
        // empty QVariant.
        delete screen;
        co_return QVariant();
    }
    sardel::Route *route = replaceAll ? navigator->pushAndRemoveAll(screen)
                           : replace  ? navigator->replace(screen)
                                      : navigator->push(screen);
    co_return co_await route->result();
}

} // namespace korvo
