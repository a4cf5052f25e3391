/*
 * Draws a rounded, colour-filled box whose top border runs through the middle of a centred title
 * label. The constructor builds the title and sets layout margins that push the child below the
 * title and inside the border. `boxRect` gives the box's area for `paintEvent`. `resizeEvent`
 * re-centres the title over the box each time the width changes.
 */
#include "widgets/custom_container.h"

#include "utils/text_styles.h"
#include "widgets/inter_text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvo {

namespace {
constexpr int kTitlePadding = 10;
}

CustomContainer::CustomContainer(const QString &title, QWidget *child, const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    TextStyle titleStyle;
    titleStyle.size = 27;
    titleStyle.weight = QFont::DemiBold;
    m_title = new InterText(title, titleStyle, Qt::AlignCenter, this);
    m_title->setContentsMargins(kTitlePadding, 0, kTitlePadding, 0);
    // The strip hides the border line behind the title.
    m_title->setAutoFillBackground(true);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::Window, colour);
    m_title->setPalette(palette);
    m_title->setVisible(!title.isEmpty());
    m_title->adjustSize();

    const int half = m_title->sizeHint().height() / 2;
    auto *layout = new QVBoxLayout(this);
    // The top margin is half the title's height, plus one for the border line, plus kSpace. This
    // starts the child 40 below the line that crosses the title. For example, a title 36 high
    // gives a top margin of 18 + 1 + 40 = 59.
    layout->setContentsMargins(1 + kSpace, half + 1 + kSpace, 1 + kSpace, 1 + kSpace);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize CustomContainer::sizeHint() const
{
    return {kMaxWidth, QWidget::sizeHint().height()};
}

QRect CustomContainer::boxRect() const
{
    // The box starts half a title height down, so the title strip sits across its top border. With
    // the title hidden, the strip and this offset still use the label's size hint.
    return rect().adjusted(0, m_title->sizeHint().height() / 2, 0, 0);
}

void CustomContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize title = m_title->sizeHint();
    // The title is centred and never wider than the widget. When the widget is narrower than the
    // title, the label fills the whole width.
    const int w = std::min(title.width(), width());
    m_title->setGeometry((width() - w) / 2, 0, w, title.height());
}

void CustomContainer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m_colour);
    painter.setPen(QPen(lightDarkGrey(), 1));
    // The half-pixel inset puts the one-pixel pen on pixel centres, so the antialiased border
    // stays sharp and inside the widget.
    painter.drawRoundedRect(QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace korvo
