#pragma once
// The app's text control: a text in the Inter font (or the style's family)
// with the values of an optional style, size 16 when the style gives none.

#include "utils/text_style.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <optional>

namespace korvo {

// `font`, or a smaller size of it, at which `text` drawn with `flags` (word
// wrap among them, where lines may break) fits inside `box`; never below
// `smallest` pixels. For texts painted by hand into a box of fixed size, so
// that a long translation is neither cut nor spills over.
QFont fontFitting(const QFont &font, const QRect &box, int flags, const QString &text, int smallest = 8);

class InterText;

// A currency sign and its amount side by side and centred, in the order a price
// is written in every language of the app: "$20.0" on a right-to-left page
// too, where a mirrored row would read "20.0 $".
QWidget *priceLine(InterText *sign, InterText *amount, int spacing = 5);

class InterText final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InterText)

public:
    explicit InterText(const QString &text, const std::optional<TextStyle> &style = std::nullopt,
                       std::optional<Qt::Alignment> alignment = std::nullopt, QWidget *parent = nullptr);

    // The font of `style` for drawing `text`: its script may set parts of the
    // style aside.
    static QFont fontFor(const std::optional<TextStyle> &style, const QString &text);
    // The same for a text not known when the font is made (typed, or set
    // later): it may be in any script, so nothing that would pull joined
    // letters apart is kept (see styleForAnyScript).
    static QFont fontFor(const std::optional<TextStyle> &style = std::nullopt);
    // The style whole, for a field that takes only Latin letters and digits
    // (a VIN, a plate, a number).
    static QFont latinFontFor(const std::optional<TextStyle> &style);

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
