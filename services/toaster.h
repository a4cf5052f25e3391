#pragma once

#include <QString>

namespace korvo {

class Toaster
{
public:
    // A short toast over every screen: red when `type` is "error", otherwise
    // black at 54 % opacity; it closes 3 s later.
    static void showToast(const QString &text, const QString &type = QString());
};

} // namespace korvo
