#include "pages/korvo_support_screen.h"

#include "sardel/ui/translations.h"

namespace korvo {

KorvoSupportScreen::KorvoSupportScreen(bool showAppBar, QWidget *parent)
    : PagePlaceholder(sardel::tr(QStringLiteral("help_and_support")), showAppBar, parent)
{
    setObjectName(QStringLiteral("KorvoSupportScreen"));
}

} // namespace korvo
