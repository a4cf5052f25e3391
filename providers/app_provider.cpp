#include "providers/app_provider.h"

namespace korvo {

void AppProvider::setLanguage(const QString &value)
{
    language = value;
    notifyListeners();
}

} // namespace korvo
