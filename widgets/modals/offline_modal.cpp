/*
 * Shows the offline notice as a floating, swipe-dismissable dark snackbar on the root snackbar
 * layer, with a translated title and message and a wifi-off icon. The task completes right after
 * handing the options to the layer.
 */
#include "widgets/modals/offline_modal.h"

#include "sardel/ui/icon_font.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"

namespace korvo {

QCoro::Task<> showOfflineModal()
{
    sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root();
    // Without a root layer the notice is skipped and the task completes at once.
    if (!layer)
        co_return;
    sardel::SnackbarOptions options;
    options.title = sardel::tr("No Internet connection");
    options.message = sardel::tr("You're currently offline");
    options.icon = sardel::IconFont::glyph(sardel::IconSet::MaterialCommunityIcons, u"wifi-off");
    options.iconFamily = sardel::IconFont::family(sardel::IconSet::MaterialCommunityIcons);
    options.background = QColor(0xFF303030);
    options.foreground = Qt::white;
    options.durationMs = 2000;
    options.animationMs = 1000;
    options.floating = true;
    options.swipeToDismiss = true;
    layer->show(options);
    co_return;
}

} // namespace korvo
