#include "pages/auth/create_account_screen.h"

#include "sardel/ui/translations.h"

namespace korvo {

CreateAccountScreen::CreateAccountScreen(bool goToCheckout, bool goToMainPage, QWidget *parent)
    : PagePlaceholder(sardel::tr(QStringLiteral("Create Account")), true, parent)
    , m_goToCheckout(goToCheckout)
    , m_goToMainPage(goToMainPage)
{
    setObjectName(QStringLiteral("CreateAccountScreen"));
}

} // namespace korvo
