/*
 * Builds labels that each show one glyph of an icon font. `font()` gives the glyph's family at a
 * pixel size, and `dressed()` sets that font, centring and a `WindowText` colour on a label. The
 * directional label flips its painting in a right-to-left layout. `glyphs::named` looks up a code
 * point by name in the Material Design Icons set.
 */
#include "widgets/icon_glyph.h"

#include "sardel/ui/icon_font.h"

#include <QLabel>
#include <QPainter>

namespace korvo {

QFont IconGlyph::font(int pixelSize) const
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    // An icon font has one style; no synthesised bold or italic.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

namespace {

class DirectionalIconLabel final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // In a left-to-right layout the label paints as a plain label does.
        if (layoutDirection() != Qt::RightToLeft) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // Moving by the width and then scaling x by -1 flips the drawing about the label's
        // vertical centre line, so the centred glyph stays in place but points the other way.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

QLabel *dressed(QLabel *label, const IconGlyph &glyph, int pixelSize, const QColor &colour)
{
    label->setFont(glyph.font(pixelSize));
    label->setAlignment(Qt::AlignCenter);
    // Inside a button a label would take the button's text role.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

QLabel *makeIconLabel(const IconGlyph &glyph, int pixelSize, const QColor &colour, QWidget *parent)
{
    return dressed(new QLabel(glyph.text(), parent), glyph, pixelSize, colour);
}

QLabel *makeDirectionalIconLabel(const IconGlyph &glyph, int pixelSize, const QColor &colour, QWidget *parent)
{
    return dressed(new DirectionalIconLabel(glyph.text(), parent), glyph, pixelSize, colour);
}

char32_t glyphs::named(const char *name)
{
    return sardel::IconFont::codePoint(sardel::IconSet::MaterialCommunityIcons, QString::fromLatin1(name));
}

} // namespace korvo
