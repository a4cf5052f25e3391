#include "widgets/inter_text.h"

#include <QPalette>

namespace korvo {

TextStyle withDefaults(const std::optional<TextStyle> &style, const TextStyle &defaults)
{
    if (!style)
        return defaults;
    TextStyle merged = *style;
    if (!merged.size)
        merged.size = defaults.size;
    if (!merged.weight)
        merged.weight = defaults.weight;
    if (!merged.color)
        merged.color = defaults.color;
    if (!merged.letterSpacing)
        merged.letterSpacing = defaults.letterSpacing;
    if (!merged.wordSpacing)
        merged.wordSpacing = defaults.wordSpacing;
    if (!merged.family)
        merged.family = defaults.family;
    return merged;
}

QFont InterText::fontFor(const std::optional<TextStyle> &style)
{
    QFont font(style && style->family ? *style->family : QStringLiteral("Inter"));
    // Sizes are logical pixels, as everywhere in the app's look.
    font.setPixelSize(qRound(style && style->size ? *style->size : kDefaultSize));
    if (style && style->weight)
        font.setWeight(*style->weight);
    if (style && style->letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *style->letterSpacing);
    if (style && style->wordSpacing)
        font.setWordSpacing(*style->wordSpacing);
    return font;
}

InterText::InterText(const QString &text, const std::optional<TextStyle> &style,
                     std::optional<Qt::Alignment> alignment, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(fontFor(style));
    // Its own text role even inside a button, whose text role the theme makes white.
    setForegroundRole(QPalette::WindowText);
    if (style && style->color) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, *style->color);
        setPalette(palette);
    }
    if (alignment)
        setAlignment(*alignment);
}

} // namespace korvo
