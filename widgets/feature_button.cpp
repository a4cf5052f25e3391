/*
 * Paints one button of a row of choices: a rounded rectangle 70 high, dark when selected with a
 * triangle below it, white otherwise. The widget is always 80 high, so selected and unselected
 * buttons line up. The text is drawn on one line, shrunk by `fittedTextSize` when the button is
 * too narrow. Presses below the rectangle do not count.
 */
#include "widgets/feature_button.h"

#include "utils/text_styles.h"
#include "widgets/inter_text.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvo {

namespace {
namespace KORVO_UNIT {
constexpr int kPadding = 8;
constexpr qreal kRadius = 10;
} // namespace KORVO_UNIT
const QColor kSelectedFill(0xFF4D4D4D);

QFont textFont(qreal size)
{
    // Only the size is set; every other text style field keeps its default.
    TextStyle style;
    style.size = size;
    return InterText::fontFor(style);
}
} // namespace

FeatureButton::FeatureButton(const QString &text, std::function<void()> onTap, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
{
    // Read as a toggle that is on while selected; the state follows the
    // selection it was built with, not the presses.
    setCheckable(true);
    // Because `nextCheckState` does nothing, clicks never change the checked state; it reports
    // only the selection given here.
    setChecked(selected);
    setText(text);
    setFont(textFont(kTextSize));
    setCursor(Qt::PointingHandCursor);
    // Equal shares of the row: every button stretches by the same factor.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
    setSizePolicy(policy);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [handler = std::move(onTap)] { handler(); });
}

QSize FeatureButton::sizeHint() const
{
    // The natural width is the text at full size plus padding on both sides. The height includes
    // the arrow strip: 70 + 10 = 80.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * KORVO_UNIT::kPadding, kButtonHeight + kArrowHeight};
}

QSize FeatureButton::minimumSizeHint() const
{
    // A minimum width of 0 lets a crowded row squeeze the button; the text shrinks instead.
    return {0, kButtonHeight + kArrowHeight};
}

qreal FeatureButton::fittedTextSize() const
{
    const int room = width() - 2 * KORVO_UNIT::kPadding;
    const int needed = QFontMetrics(font()).horizontalAdvance(text());
    // An empty text measures 0 and keeps the full size, which also keeps the division below from
    // dividing by zero.
    if (needed <= room || needed <= 0)
        return kTextSize;
    // The size shrinks in proportion to the room, rounds down and never goes below 1. For example,
    // a width of 100 gives 84 of room; a text needing 120 then gives floor(22 × 84 / 120) = 15.
    return std::max<qreal>(1, std::floor(kTextSize * qreal(std::max(room, 1)) / needed));
}

bool FeatureButton::hitButton(const QPoint &pos) const
{
    // Only points above y = 70 count, which excludes the arrow strip.
    return pos.y() < kButtonHeight && rect().contains(pos);
}

void FeatureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF button(0, 0, width(), kButtonHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? kSelectedFill : QColor(Qt::white));
    painter.drawRoundedRect(button, KORVO_UNIT::kRadius, KORVO_UNIT::kRadius);

    if (m_selected) {
        // Overlaps the bottom edge by a pixel so no seam shows between the two.
        const qreal centre = width() / 2.0;
        QPainterPath arrow;
        arrow.moveTo(centre - kArrowWidth / 2.0, kButtonHeight - 1);
        arrow.lineTo(centre + kArrowWidth / 2.0, kButtonHeight - 1);
        arrow.lineTo(centre, kButtonHeight + kArrowHeight);
        arrow.closeSubpath();
        painter.drawPath(arrow);
    }

    painter.setFont(textFont(fittedTextSize()));
    // The text is white on the dark fill and grey on white.
    painter.setPen(m_selected ? QColor(Qt::white) : darkerGrey());
    painter.drawText(button.adjusted(KORVO_UNIT::kPadding, 0, -KORVO_UNIT::kPadding, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace korvo
