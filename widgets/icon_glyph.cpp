#include "widgets/icon_glyph.h"

namespace korvo {

QFont IconGlyph::font(int pixelSize) const
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    // An icon font has one style; no synthesised bold or italic.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

} // namespace korvo
