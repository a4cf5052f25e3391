/*
 * An outlined button that merges the given text style over its defaults, sizes itself to its text
 * plus padding, and paints a border, a tint while pressed and wrapped centred text.
 */
#include "widgets/secondary_button.h"

#include "utils/text_styles.h"

#include <QPainter>

namespace korvo {

namespace {
namespace KORVO_UNIT {
constexpr int kPadding = 16;
constexpr qreal kRadius = 10;
} // namespace KORVO_UNIT
} // namespace

SecondaryButton::SecondaryButton(std::function<void()> onPressed, const QString &text, const TextStyle &textStyle,
                                 QWidget *parent)
    : QAbstractButton(parent)
{
    TextStyle defaults;
    defaults.size = 22;
    defaults.weight = QFont::Medium;
    defaults.color = brandBlue();
    // Fields the caller left unset take the defaults, so the colour read next comes from one or
    // the other.
    const TextStyle used = withDefaults(textStyle, defaults);
    m_textColor = *used.color;
    setText(text);
    setFont(InterText::fontFor(used));
    setCursor(Qt::PointingHandCursor);
    // Expanding horizontally makes it take the row's full width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // An empty handler leaves clicks unconnected.
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this, [handler = std::move(onPressed)] { handler(); });
}

QSize SecondaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text 100 wide gives a hint 132 wide; the height is never under kMinHeight.
    return {metrics.horizontalAdvance(text()) + 2 * KORVO_UNIT::kPadding, std::max(kMinHeight, metrics.height())};
}

QSize SecondaryButton::minimumSizeHint() const
{
    // Zero width lets it shrink below its text, which then wraps.
    return {0, kMinHeight};
}

void SecondaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    if (isDown()) {
        fill = brandBlue();
        // About an eighth opaque while held.
        fill.setAlpha(30);
    }
    painter.setBrush(fill);
    painter.setPen(QPen(brandBlue(), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), KORVO_UNIT::kRadius, KORVO_UNIT::kRadius);
    painter.setPen(m_textColor);
    painter.setFont(font());
    painter.drawText(rect().adjusted(KORVO_UNIT::kPadding, 0, -KORVO_UNIT::kPadding, 0), Qt::AlignCenter | Qt::TextWordWrap, text());
}

} // namespace korvo
