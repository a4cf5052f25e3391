#pragma once
// The values of a text style, and the one factory every screen makes its
// styles with. Kept apart from the text control so that the lower folders can
// describe text without depending on widgets.

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace korvo {

// The values of a text style; what is not given keeps the control's default.
struct TextStyle
{
    std::optional<qreal> size;
    std::optional<QFont::Weight> weight;
    std::optional<QColor> color;
    std::optional<qreal> letterSpacing;
    std::optional<qreal> wordSpacing;
    // Inter when not given.
    std::optional<QString> family;
};

// `style` with what it leaves out taken from `defaults`.
TextStyle withDefaults(const std::optional<TextStyle> &style, const TextStyle &defaults);

// Whether `text` holds letters of a script whose letters join up (Arabic,
// Syriac, N'Ko, Mongolian and their kind).
bool hasJoiningScript(const QString &text);

// `style` as it suits `text`. In a joining script letter spacing would pull
// the joined letters apart, and a weight lighter than regular finds no
// proportional face for those letters (the system falls back to a monospaced
// one, which spaces them out just the same): both are left out there. Latin
// text keeps the style as it is.
std::optional<TextStyle> styleForText(const std::optional<TextStyle> &style, const QString &text);

// `style` as it suits a text in any script: what would pull joined letters
// apart is left out. For a text not known when its font is made (typed, or
// set later), which may be in the joining script of the language shown.
std::optional<TextStyle> styleForAnyScript(const std::optional<TextStyle> &style);

// A text style of the given values (Inter unless `family` says otherwise).
TextStyle styled(qreal size, std::optional<QFont::Weight> weight = std::nullopt,
                 std::optional<QColor> colour = std::nullopt, std::optional<QString> family = std::nullopt);

// The same in Montserrat, the display face of the titles.
TextStyle montserrat(qreal size, QFont::Weight weight, const QColor &colour);

} // namespace korvo
