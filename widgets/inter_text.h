#pragma once
// The app's text control: a text in the Inter font (or the style's family)
// with the values of an optional style, size 16 when the style gives none.

#include <QColor>
#include <QFont>
#include <QLabel>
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

// `font`, or a smaller size of it, at which `text` drawn with `flags` (word
// wrap among them, where lines may break) fits inside `box`; never below
// `smallest` pixels. For texts painted by hand into a box of fixed size, so
// that a long translation is neither cut nor spills over.
QFont fontFitting(const QFont &font, const QRect &box, int flags, const QString &text, int smallest = 8);

class InterText final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InterText)

public:
    explicit InterText(const QString &text, const std::optional<TextStyle> &style = std::nullopt,
                       std::optional<Qt::Alignment> alignment = std::nullopt, QWidget *parent = nullptr);

    // The font of an InterText with `style`, for texts drawn by item views.
    static QFont fontFor(const std::optional<TextStyle> &style = std::nullopt);
    // The same for drawing `text`: its script may set parts of the style aside.
    static QFont fontFor(const std::optional<TextStyle> &style, const QString &text);

    static constexpr qreal kDefaultSize = 16;

protected:
    void changeEvent(QEvent *event) override;

private:
    void alignToLeadingEdge();

    // Set when the text starts at the leading edge (no alignment asked for, or a
    // left one): that edge follows the layout's direction, not the text's own.
    bool m_leading = false;
    Qt::Alignment m_vertical;
};

} // namespace korvo
