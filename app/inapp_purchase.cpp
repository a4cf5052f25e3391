/*
 * Builds the in-app purchase screen as a placeholder page titled with the translated
 * prepaid-credits text, storing both flags.
 */
#include "app/inapp_purchase.h"

#include "sardel/ui/translations.h"

namespace korvo {

InAppPurchaseScreen::InAppPurchaseScreen(bool first, bool second, QWidget *parent)
    : PagePlaceholder(sardel::tr(QStringLiteral("get_prepaid_credits")), true, parent)
    , m_first(first)
    , m_second(second)
{
    setObjectName(QStringLiteral("InAppPurchaseScreen"));
}

} // namespace korvo
