#pragma once
// The app's named colours, in one place: the brand blue and the Material
// greys, reds and green the screens share.

#include <QColor>

namespace korvo {

// The brand blue, also the theme's primary colour (widgets/theme_colour.h).
const QColor &brandBlue();

const QColor &darkGrey();      // grey 700
const QColor &lightGrey();     // grey 400
const QColor &lightDarkGrey(); // grey 600
const QColor &darkerGrey();    // grey 800
const QColor &grey();          // grey 500: hints, borders, unselected marks

// The red of error messages, error icons and failed steps.
const QColor &errorRed();
// The darker red of the card form's errors.
const QColor &darkErrorRed();
// The green of done steps and confirmations.
const QColor &successGreen();

} // namespace korvo
