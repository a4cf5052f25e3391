#include "widgets/nav_button.h"

#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/theme_colour.h"

#include <QPainter>

namespace korvo {

namespace {
namespace KORVO_UNIT {
constexpr int kPadding = 8;
constexpr int kMinWidth = 64;
} // namespace KORVO_UNIT
constexpr int kMinHeight = 36;
} // namespace

NavButton::NavButton(bool selected, const QString &text, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
{
    // Read as a toggle that is on while selected; the state follows the
    // selection it was built with, not the presses.
    setCheckable(true);
    setChecked(selected);
    setText(text);
    TextStyle style;
    style.size = kTextSize;
    setFont(InterText::fontFor(style));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover); // repaints on entering and leaving for the hover wash
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [handler = std::move(onTap)] { handler(); });
}

QColor NavButton::textColor() const
{
    return m_selected ? themePrimary() : QColor(Qt::black);
}

QSize NavButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {std::max(KORVO_UNIT::kMinWidth, metrics.horizontalAdvance(text()) + 2 * KORVO_UNIT::kPadding),
            std::max(kMinHeight, metrics.height())};
}

void NavButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isDown() || underMouse()) {
        QColor wash = themePrimary();
        wash.setAlpha(isDown() ? 30 : 12);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    painter.setFont(font());
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace korvo
