#pragma once
// The fonts the app ships itself. Inter is a system font; Montserrat is bundled
// with the assets and registered once, as the splash starts its loading (the
// splash names no font of its own).

#include <QString>

namespace korvo {

// Registers the bundled Montserrat weights from `folder` (the asset folder's
// "fonts/montserrat" when empty). Later calls do nothing once the family is
// registered. True when "Montserrat" is available afterwards.
bool loadAppFonts(const QString &folder = {});

} // namespace korvo
