/*
 * Draws a brand-blue rounded button that shows either its text in white or, when built loading, an
 * animated spinner. Loading is fixed at construction. While the button is visible, a timer
 * repaints it every 16 ms, and each paint derives the arc from the time elapsed since
 * construction.
 */
#include "widgets/primary_button.h"

#include "utils/text_styles.h"

#include <QPainter>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace korvo {

namespace {
namespace KORVO_UNIT {
constexpr int kPadding = 16;
constexpr qreal kRadius = 8;
constexpr qreal kTurnMs = 1333; // one sweep of the arc
} // namespace KORVO_UNIT
constexpr qreal kStroke = 4;
constexpr int kFrameMs = 16;
} // namespace

PrimaryButton::PrimaryButton(std::function<void()> onPressed, std::optional<int> width, std::optional<int> height,
                             const QString &text, bool loading, const std::optional<TextStyle> &textStyle,
                             QWidget *parent)
    : QAbstractButton(parent)
    , m_width(width)
    , m_height(height.value_or(kDefaultHeight))
    , m_loading(loading)
{
    setText(text);
    TextStyle used;
    // Only the size and weight are taken from the given style, falling back to the default size
    // and medium weight.
    used.size = textStyle && textStyle->size ? *textStyle->size : kDefaultTextSize;
    used.weight = textStyle && textStyle->weight ? *textStyle->weight : QFont::Medium;
    setFont(InterText::fontFor(used));
    setCursor(Qt::PointingHandCursor);
    // Without a width the button stretches across its row; its height is always fixed.
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumSize(width.value_or(0), m_height);
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this, [handler = std::move(onPressed)] { handler(); });
    if (m_loading) {
        // The timer only drives repaints; showEvent and hideEvent start and stop it, so a hidden
        // spinner does not repaint.
        m_ticker = new QTimer(this);
        m_ticker->setInterval(kFrameMs);
        connect(m_ticker, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_clock.start();
    }
}

QSize PrimaryButton::contentSize() const
{
    // The spinner's size plus the side padding, just as the text case below adds the padding to
    // the text width.
    if (m_loading)
        return {kSpinnerSize + 2 * KORVO_UNIT::kPadding, kSpinnerSize};
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * KORVO_UNIT::kPadding, metrics.height()};
}

QSize PrimaryButton::sizeHint() const
{
    const QSize content = contentSize();
    // Each side is the larger of the fixed value and the content: a width of 120 with 200 of text
    // and padding gives 200.
    return {std::max(m_width.value_or(0), content.width()), std::max(m_height, content.height())};
}

QSize PrimaryButton::minimumSizeHint() const
{
    return {m_width.value_or(0), m_height};
}

void PrimaryButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    if (m_ticker)
        m_ticker->start();
}

void PrimaryButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    if (m_ticker)
        m_ticker->stop();
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? brandBlue().darker(115) : brandBlue());
    painter.drawRoundedRect(QRectF(rect()), KORVO_UNIT::kRadius, KORVO_UNIT::kRadius);

    if (!m_loading) {
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(rect().adjusted(KORVO_UNIT::kPadding, 0, -KORVO_UNIT::kPadding, 0), Qt::AlignCenter | Qt::TextWordWrap, text());
        return;
    }

    // The indeterminate spinner: a brand-blue arc that turns and breathes over a
    // white track.
    const qreal inset = kStroke / 2;
    // The ring is inset by half the stroke, so the 4-wide pen stays inside the spinner's square,
    // which is centred in the button.
    const QRectF ring(QPointF(width() / 2.0 - kSpinnerSize / 2.0 + inset, height() / 2.0 - kSpinnerSize / 2.0 + inset),
                      QSizeF(kSpinnerSize - kStroke, kSpinnerSize - kStroke));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, kStroke));
    painter.drawEllipse(ring);
    // The phase runs from 0 to 1 over each 1333 ms; e.g. 2000 ms elapsed gives 667 / 1333, about
    // 0.5.
    const qreal phase = std::fmod(qreal(m_clock.isValid() ? m_clock.elapsed() : 0), KORVO_UNIT::kTurnMs) / KORVO_UNIT::kTurnMs;
    // The arc grows from 20 degrees to 270 at half phase and shrinks back: at phase 0.5, the
    // cosine is -1, giving 20 + 250.
    const qreal sweep = 20 + 250 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * phase));
    // The start turns two full circles per phase, and the negative angle makes it turn clockwise
    // on screen.
    const qreal start = -360 * phase * 2;
    painter.setPen(QPen(brandBlue(), kStroke, Qt::SolidLine, Qt::FlatCap));
    // QPainter takes angles in sixteenths of a degree, and the negative span also runs clockwise.
    painter.drawArc(ring, int(start * 16), int(-sweep * 16));
}

} // namespace korvo
