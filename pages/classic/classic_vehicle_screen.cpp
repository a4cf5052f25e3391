#include "pages/classic/classic_vehicle_screen.h"

#include "sardel/ui/translations.h"

namespace korvo {

ClassicVehicleScreen::ClassicVehicleScreen(QWidget *parent)
    : PagePlaceholder(sardel::tr(QStringLiteral("Classic Vehicle")), true, parent)
{
    setObjectName(QStringLiteral("ClassicVehicleScreen"));
}

} // namespace korvo
