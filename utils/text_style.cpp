/*
 * Merges optional style values over defaults, finds text in scripts whose letters join, and
 * removes from a style what would break such text. styleForText checks the text's script and sends
 * joining text to styleForAnyScript, and styled and montserrat build a style from plain values.
 */
#include "utils/text_style.h"

#include <QList>

namespace korvo {

TextStyle withDefaults(const std::optional<TextStyle> &style, const TextStyle &defaults)
{
    if (!style)
        return defaults;
    TextStyle merged;
    // Each value is taken whole from one side. A style with size 18 over defaults of size 14 keeps
    // 18, and one with no size takes 14. A letter spacing of 0 is present, so it wins over the
    // default.
    merged.size = style->size ? style->size : defaults.size;
    merged.weight = style->weight ? style->weight : defaults.weight;
    merged.color = style->color ? style->color : defaults.color;
    merged.letterSpacing = style->letterSpacing ? style->letterSpacing : defaults.letterSpacing;
    merged.wordSpacing = style->wordSpacing ? style->wordSpacing : defaults.wordSpacing;
    // emplace rather than copying the optional: GCC 12 takes the copy of an
    // empty optional QString for a read of uninitialised memory at -O2.
    if (const auto &family = style->family ? style->family : defaults.family)
        merged.family.emplace(*family);
    return merged;
}

bool hasJoiningScript(const QString &text)
{
    // Whole code points: Adlam and several others lie beyond the first plane.
    const QList<uint> points = text.toUcs4();
    // Returns at the first joining-script code point. Empty text, digits, common punctuation and
    // Latin letters give false.
    for (const uint point : points) {
        switch (QChar::script(char32_t(point))) {
        case QChar::Script_Arabic:
        case QChar::Script_Syriac:
        case QChar::Script_Nko:
        case QChar::Script_Mongolian:
        case QChar::Script_Mandaic:
        case QChar::Script_Manichaean:
        case QChar::Script_PsalterPahlavi:
        case QChar::Script_Adlam:
        case QChar::Script_HanifiRohingya:
        case QChar::Script_Sogdian:
            return true;
        default:
            break;
        }
    }
    return false;
}

std::optional<TextStyle> styleForText(const std::optional<TextStyle> &style, const QString &text)
{
    return hasJoiningScript(text) ? styleForAnyScript(style) : style;
}

std::optional<TextStyle> styleForAnyScript(const std::optional<TextStyle> &style)
{
    if (!style)
        return style;
    TextStyle suited = *style;
    // Letter spacing is removed, not zeroed. A weight below Normal is raised to it, so Light (300)
    // becomes Normal (400), while Bold stays and a missing weight stays missing.
    suited.letterSpacing.reset();
    if (suited.weight && *suited.weight < QFont::Normal)
        suited.weight = QFont::Normal;
    return suited;
}

TextStyle styled(qreal size, std::optional<QFont::Weight> weight, std::optional<QColor> colour,
                 std::optional<QString> family)
{
    TextStyle style;
    style.size = size;
    style.weight = weight;
    style.color = colour;
    style.family = std::move(family);
    return style;
}

TextStyle montserrat(qreal size, QFont::Weight weight, const QColor &colour)
{
    return styled(size, weight, colour, QStringLiteral("Montserrat"));
}

} // namespace korvo
