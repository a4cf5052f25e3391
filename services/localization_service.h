#pragma once
// The translation tables handed to the text lookup.

#include "sardel/ui/translations.h"

#include <utility>
#include <vector>

namespace korvo {

class LocalizationService
{
public:
    // Table key to table, in the order of the language list.
    static std::vector<std::pair<QString, sardel::Translations::Table>> keys();
};

} // namespace korvo
