/*
 * Shows a toast on the root toast layer, or logs a warning holding the text when there is no
 * layer.
 */
#include "services/toaster.h"

#include "sardel/ui/toast.h"
#include "utils/helpers.h"

#include <QColor>

namespace korvo {

void Toaster::showToast(const QString &text, const QString &type)
{
    sardel::ToastLayer *layer = sardel::ToastLayer::root();
    if (!layer) {
        printl(QStringLiteral("Toast without a toast layer: ") + text, LogType::warning);
        return;
    }
    // Case matters: only "error" is red.
    const QColor background = type == QLatin1String("error") ? QColor(0xFFC62828) : QColor(0, 0, 0, 138);
    // Stays on screen for 3000 ms.
    layer->show(text, background, 3000);
}

} // namespace korvo
