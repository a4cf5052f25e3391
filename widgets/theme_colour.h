#pragma once
// The colours the root view's theme sets.

#include <QColor>

namespace korvo {

// The root view's primary colour, the brand blue when there is no root view.
QColor themePrimary();

} // namespace korvo
