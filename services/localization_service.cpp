#include "services/localization_service.h"

namespace korvo {

std::vector<std::pair<QString, sardel::Translations::Table>> LocalizationService::keys()
{
    // The language tables join here when they land; until then every text
    // shows its English key.
    return {};
}

} // namespace korvo
