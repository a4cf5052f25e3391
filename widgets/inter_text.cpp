#include "widgets/inter_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPalette>

namespace korvo {

QFont fontFitting(const QFont &font, const QRect &box, int flags, const QString &text, int smallest)
{
    QFont fitted = font;
    while (fitted.pixelSize() > smallest) {
        const QRect needed = QFontMetrics(fitted).boundingRect(box, flags, text);
        if (needed.width() <= box.width() && needed.height() <= box.height())
            break;
        fitted.setPixelSize(fitted.pixelSize() - 1);
    }
    return fitted;
}

QWidget *priceLine(InterText *sign, InterText *amount, int spacing)
{
    auto *line = new QWidget;
    line->setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addStretch(1);
    row->addWidget(sign, 0, Qt::AlignVCenter);
    row->addWidget(amount, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return line;
}

QFont InterText::latinFontFor(const std::optional<TextStyle> &style)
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

QFont InterText::fontFor(const std::optional<TextStyle> &style, const QString &text)
{
    return latinFontFor(styleForText(style, text));
}

QFont InterText::fontFor(const std::optional<TextStyle> &style)
{
    return latinFontFor(styleForAnyScript(style));
}

InterText::InterText(const QString &text, const std::optional<TextStyle> &style,
                     std::optional<Qt::Alignment> alignment, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    // A text that comes later may be in any script.
    setFont(text.isEmpty() ? fontFor(style) : fontFor(style, text));
    // Its own text role even inside a button, whose text role the theme makes white.
    setForegroundRole(QPalette::WindowText);
    if (style && style->color) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, *style->color);
        setPalette(palette);
    }
    const Qt::Alignment asked = alignment.value_or(Qt::AlignLeft | Qt::AlignVCenter);
    const Qt::Alignment horizontal = asked & Qt::AlignHorizontal_Mask;
    // A Latin name or VIN in an Arabic screen would otherwise sit at the left,
    // because a label aligns plain text by the text's own direction.
    m_leading = horizontal == Qt::AlignLeft || horizontal == Qt::AlignLeading;
    m_vertical = asked & Qt::AlignVertical_Mask;
    if (m_leading)
        alignToLeadingEdge();
    else if (alignment)
        setAlignment(*alignment);
}

void InterText::alignToLeadingEdge()
{
    setAlignment((isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | m_vertical);
}

void InterText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange && m_leading)
        alignToLeadingEdge();
    QLabel::changeEvent(event);
}

} // namespace korvo
