/*
 * Names the app's shared colours, each one a function-local static QColor that is built on its
 * first call and then returned by reference, so every caller shares one object and none depends on
 * the order of static initialisation.
 */
#include "utils/palette.h"

namespace korvo {

const QColor &brandBlue()
{
    // The value is read as ARGB: the leading FF byte is alpha, then red, green and blue.
    static const QColor colour(0xFF0071BC);
    return colour;
}

const QColor &darkGrey()
{
    static const QColor colour(0xFF616161);
    return colour;
}

const QColor &lightGrey()
{
    static const QColor colour(0xFFBDBDBD);
    return colour;
}

const QColor &lightDarkGrey()
{
    static const QColor colour(0xFF757575);
    return colour;
}

const QColor &darkerGrey()
{
    static const QColor colour(0xFF424242);
    return colour;
}

const QColor &grey()
{
    static const QColor colour(0xFF9E9E9E);
    return colour;
}

const QColor &errorRed()
{
    static const QColor colour(0xFFF44336);
    return colour;
}

const QColor &darkErrorRed()
{
    static const QColor colour(0xFFD32F2F);
    return colour;
}

const QColor &successGreen()
{
    static const QColor colour(0xFF4CAF50);
    return colour;
}

} // namespace korvo
