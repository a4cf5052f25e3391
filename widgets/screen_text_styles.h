#pragma once
// The text styles that depend on the window size (their names end in SW): the
// test is made once, at the style's first use, and a later change of the
// window size does not change the style.

#include "utils/text_style.h"

namespace korvo {

const TextStyle &vinTextStyleSW();
const TextStyle &lookingUpTextStyleSW();
const TextStyle &searchingTextStyleSW();

// Forgets the window-size decision of the SW styles so that a test can make it
// again with another window.
void resetScreenTextStylesForTests();

} // namespace korvo
