/*
 * Builds each SW style at its first call and caches it in a file-local optional, so later callers
 * get the same reference until the reset.
 */
#include "widgets/screen_text_styles.h"

#include "utils/palette.h"
#include "widgets/window_size.h"

#include <optional>

namespace korvo {

namespace {

std::optional<TextStyle> s_vin;
std::optional<TextStyle> s_lookingUp;
std::optional<TextStyle> s_searching;

} // namespace

const TextStyle &vinTextStyleSW()
{
    // An extra-large window gives size 29, any other 26.
    if (!s_vin)
        s_vin = montserrat(isExtraLargeScreen() ? 29 : 26, QFont::Normal, brandBlue());
    return *s_vin;
}

const TextStyle &lookingUpTextStyleSW()
{
    if (!s_lookingUp)
        s_lookingUp = montserrat(isExtraLargeScreen() ? 22 : 18, QFont::Light, darkGrey());
    return *s_lookingUp;
}

const TextStyle &searchingTextStyleSW()
{
    if (!s_searching)
        s_searching = montserrat(isExtraLargeScreen() ? 28 : 24, QFont::Light, darkGrey());
    return *s_searching;
}

void resetScreenTextStylesForTests()
{
    // A cleared style is rebuilt, and the window tested again, at its next call.
    s_vin.reset();
    s_lookingUp.reset();
    s_searching.reset();
}

} // namespace korvo
