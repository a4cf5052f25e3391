#pragma once

#include "sardel/ui/change_notifier.h"

namespace korvo {

class DBProvider : public sardel::ChangeNotifier
{
    Q_OBJECT
public:
    using sardel::ChangeNotifier::ChangeNotifier;
};

} // namespace korvo
