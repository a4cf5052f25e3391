#include "widgets/icon_glyph.h"

#include "sardel/ui/icon_font.h"

#include <QLabel>

namespace korvo {

QFont IconGlyph::font(int pixelSize) const
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    // An icon font has one style; no synthesised bold or italic.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QLabel *makeIconLabel(const IconGlyph &glyph, int pixelSize, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(glyph.text(), parent);
    label->setFont(glyph.font(pixelSize));
    label->setAlignment(Qt::AlignCenter);
    // Inside a button a label would take the button's text role.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

char32_t glyphs::named(const char *name)
{
    return sardel::IconFont::codePoint(sardel::IconSet::MaterialCommunityIcons, QString::fromLatin1(name));
}

} // namespace korvo
