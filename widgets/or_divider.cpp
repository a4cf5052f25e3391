/*
 * Draws the translated "or" centred between two 2-high grey lines that fill the remaining width.
 */
#include "widgets/or_divider.h"

#include "sardel/ui/translations.h"
#include "widgets/inter_text.h"

#include <QPainter>

namespace korvo {

namespace {
const QColor kLineColour(0xFFC0C0C0);
}

OrDivider::OrDivider(const QString &, QWidget *parent)
    : QWidget(parent)
    , m_shown(sardel::tr("or"))
{
    TextStyle style;
    style.size = 18;
    style.weight = QFont::Medium;
    setFont(InterText::fontFor(style));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OrDivider::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Asks for the word plus four gaps: a 20-wide word gives 60, which leaves 10 for each line
    // when painted at that width.
    return {metrics.horizontalAdvance(m_shown) + 4 * kGap, metrics.height()};
}

void OrDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(m_shown);
    // Each line takes half of what is left after the word and a gap on each side, and is clamped
    // at 0 when the widget is narrower than that.
    const int lineWidth = std::max(0, (width() - textWidth - 2 * kGap) / 2);
    const int lineTop = (height() - kLineHeight) / 2;
    painter.fillRect(QRect(0, lineTop, lineWidth, kLineHeight), kLineColour);
    painter.fillRect(QRect(width() - lineWidth, lineTop, lineWidth, kLineHeight), kLineColour);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // The word is centred in the span between the lines, so the gaps on both sides stay equal.
    painter.drawText(QRect(lineWidth, 0, width() - 2 * lineWidth, height()), Qt::AlignCenter, m_shown);
}

} // namespace korvo
