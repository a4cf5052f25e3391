#include "pages/success_screen.h"

namespace korvo {

SuccessScreen::SuccessScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SuccessScreen"));
}

} // namespace korvo
