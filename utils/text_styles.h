#pragma once
// The app's named text styles; their colours come from utils/palette.h. The
// styles ending in SW depend on the window size: the test is made once, at the
// style's first use, and a later change of the window size does not change
// the style.

#include "utils/palette.h"
#include "utils/text_style.h"

#include <QColor>

namespace korvo {

const TextStyle &hintStyle();
const TextStyle &vinTextStyleSW();
const TextStyle &lookingUpTextStyleSW();
const TextStyle &searchingTextStyleSW();

// Forgets the window-size decision of the SW styles so that a test can make it
// again with another window.
void resetScreenTextStylesForTests();

} // namespace korvo
