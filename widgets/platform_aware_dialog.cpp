/*
 * Lays out an alert card with three parts: a wrapping title, a content area with an icon above a
 * centred message, and a row with the action at the trailing edge. The whole card is painted as a
 * white rounded face. The width is held between 280 and 560. Because the vertical policy is fixed,
 * the height follows the layout.
 */
#include "widgets/platform_aware_dialog.h"

#include "widgets/inter_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace korvo {

namespace {
namespace KORVO_UNIT {
constexpr int kPadding = 24;
constexpr int kMinWidth = 280;
constexpr qreal kRadius = 4;
} // namespace KORVO_UNIT
constexpr int kMaxWidth = 560;
} // namespace

PlatformAwareDialog::PlatformAwareDialog(const QString &title, const QString &message, QWidget *action,
                                         const IconGlyph &icon, const QColor &iconColour, bool standardLook,
                                         QWidget *parent)
    : QWidget(parent)
    , m_action(action)
{
    setMinimumWidth(KORVO_UNIT::kMinWidth);
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    // The bottom padding is 8 rather than 24, so the action row sits close to the bottom edge.
    layout->setContentsMargins(KORVO_UNIT::kPadding, KORVO_UNIT::kPadding, KORVO_UNIT::kPadding, 8);
    layout->setSpacing(20);

    TextStyle titleStyle;
    titleStyle.size = 20;
    titleStyle.weight = QFont::Medium;
    m_title = new InterText(title, titleStyle, std::nullopt, this);
    // Plain text, so any markup-like characters in the title or message are shown literally.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);

    m_content = new QWidget(this);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    // Only the standard look spaces the icon and message by 10; the spread look uses stretches
    // instead.
    content->setSpacing(standardLook ? kIconGap : 0);
    m_icon = makeIconLabel(icon, kIconSize, iconColour, m_content);
    m_message = new InterText(message, std::nullopt, Qt::AlignCenter, m_content);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    if (standardLook) {
        content->addWidget(m_icon);
        content->addWidget(m_message);
    } else {
        // In the spread look, the area is a fixed 180 high, and equal stretches above the icon,
        // between the two, and below the message split the spare height in three.
        m_content->setFixedHeight(kSpreadContentHeight);
        content->addStretch(1);
        content->addWidget(m_icon);
        content->addStretch(1);
        content->addWidget(m_message);
        content->addStretch(1);
    }
    layout->addWidget(m_content);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the action to the trailing edge; with no action the row stays empty.
    actions->addStretch(1);
    if (action)
        actions->addWidget(action);
    layout->addLayout(actions);
}

void PlatformAwareDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), KORVO_UNIT::kRadius, KORVO_UNIT::kRadius);
}

} // namespace korvo
