#include "pages/vehicle_preview_screen.h"

#include "widgets/page_placeholder.h"

namespace korvo {

VehiclePreviewScreen::VehiclePreviewScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("VehiclePreviewScreen"));
}

QWidget *VehiclePreviewScreen::build()
{
    return new PagePlaceholder(QStringLiteral("Decoded VIN"), true);
}

} // namespace korvo
