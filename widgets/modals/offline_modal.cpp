#include "widgets/modals/offline_modal.h"

#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"

namespace korvo {

QCoro::Task<> showOfflineModal()
{
    sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root();
    if (!layer)
        co_return;
    sardel::SnackbarSpec spec;
    spec.title = sardel::tr("No Internet connection");
    spec.message = sardel::tr("You're currently offline");
    spec.icon = QString(QChar(0xF5AA)); // wifi-off
    spec.iconFamily = QStringLiteral("Material Design Icons");
    spec.background = QColor(0xFF303030);
    spec.foreground = Qt::white;
    spec.durationMs = 2000;
    spec.animationMs = 1000;
    spec.floating = true;
    spec.swipeToDismiss = true;
    layer->show(spec);
    co_return;
}

} // namespace korvo
