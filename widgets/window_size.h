#pragma once
// Size classes of the main window, which some screens and text styles lay out by.

#include <QSizeF>

namespace korvo {

// Strict comparisons on the main window's size in logical pixels.
bool isNormalScreen();
bool isLargeScreen();
bool isExtraLargeScreen();
bool isNormalScreen(QSizeF window);
bool isLargeScreen(QSizeF window);
bool isExtraLargeScreen(QSizeF window);

} // namespace korvo
