/*
 * Builds the hint style once, on the first call, and returns that same object each time; its
 * spacings are set to zero rather than left out.
 */
#include "utils/text_styles.h"

namespace korvo {

namespace {

const QString kMontserrat = QStringLiteral("Montserrat");

} // namespace

const TextStyle &hintStyle()
{
    static const TextStyle style = [] {
        TextStyle s;
        s.family = kMontserrat;
        s.size = 22;
        s.color = QColor(0xFF9E9E9E);
        s.letterSpacing = 0;
        s.wordSpacing = 0;
        return s;
    }();
    return style;
}

} // namespace korvo
