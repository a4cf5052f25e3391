#include "pages/checkout_screen.h"

#include "sardel/ui/translations.h"

#include <utility>

namespace korvo {

CheckoutScreen::CheckoutScreen(Credit plan, QWidget *parent)
    : PagePlaceholder(sardel::tr(QStringLiteral("checkout")), true, parent)
    , m_plan(std::move(plan))
{
    setObjectName(QStringLiteral("CheckoutScreen"));
}

} // namespace korvo
