#pragma once
// The app's named colours and text styles. The styles ending in SW depend on
// the window size: the test is made once, at the style's first use, and a later
// change of the window size does not change the style.

#include "widgets/inter_text.h"

#include <QColor>

namespace korvo {

// The brand blue, also the theme's primary colour.
const QColor &brandBlue();
// The root view's primary colour, the brand blue when there is no root view.
QColor themePrimary();

const QColor &darkGrey();
const QColor &lightGrey();
const QColor &lightDarkGrey();
const QColor &darkerGrey();

const TextStyle &hintStyle();
const TextStyle &vinTextStyleSW();
const TextStyle &lookingUpTextStyleSW();
const TextStyle &searchingTextStyleSW();

// Forgets the window-size decision of the SW styles so that a test can make it
// again with another window.
void resetScreenTextStylesForTests();

} // namespace korvo
