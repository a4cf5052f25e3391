/*
 * Provides a fixed-height bar with a back button in the leading strip and the title centred.
 * `IconButton` paints one glyph, adds a faint round wash while pressed, and mirrors itself in
 * right-to-left. When `onClose` is set, the button always shows and calls it. Otherwise the bar
 * watches a navigator and shows the button only while the bar or its context can go back. That
 * check runs at construction, on show and on each `stackChanged`.
 */
#include "widgets/korvo_appbar.h"

#include "sardel/ui/focus.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/translations.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace korvo {

namespace {
namespace KORVO_UNIT {
constexpr int kIconSize = 24;
} // namespace KORVO_UNIT
// The button is a 48-pixel square inside the 56-pixel leading strip, which leaves 4 pixels on each
// side.
constexpr int kButtonSize = 48;
} // namespace

IconButton::IconButton(char32_t codePoint, int iconSize, const QColor &colour, QWidget *parent)
    : QAbstractButton(parent)
    , m_codePoint(codePoint)
    , m_iconSize(iconSize)
    , m_colour(colour)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize IconButton::sizeHint() const
{
    return {kButtonSize, kButtonSize};
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        QColor wash = m_colour;
        // An alpha of 30 out of 255 gives a light tint of the icon colour.
        wash.setAlpha(30);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(QRectF(rect()));
    }
    // Arrows point the way back, which is to the right in a right-to-left layout.
    if (layoutDirection() == Qt::RightToLeft) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    const IconGlyph glyph{m_codePoint};
    painter.setFont(glyph.font(m_iconSize));
    painter.setPen(m_colour);
    painter.drawText(rect(), Qt::AlignCenter, glyph.text());
}

KorvoAppBar::KorvoAppBar(QWidget *context, const QString &title, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onClose(std::move(onClose))
{
    TextStyle titleStyle;
    titleStyle.size = 16;
    titleStyle.weight = QFont::DemiBold;
    titleStyle.color = brandBlue();
    m_title = new InterText(title, titleStyle, Qt::AlignCenter, this);

    m_back = new IconButton(m_onClose ? glyphs::chevronLeft() : glyphs::arrowLeft(), KORVO_UNIT::kIconSize, brandBlue(), this);
    m_back->setProperty(sardel::focus::kBackControl, true);
    m_back->setAccessibleName(sardel::tr("a11y_back"));
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_onClose) {
            // The handler may close the screen and this bar with it.
            const auto handler = m_onClose;
            handler();
        } else if (sardel::Navigator *navigator = sardel::Navigator::of(this)) {
            navigator->goBack();
        }
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    // `refreshBackButton` reads `m_watched`, so the navigator must be looked up first.
    watchNavigator();
    refreshBackButton();
}

QSize KorvoAppBar::sizeHint() const
{
    return {m_title->sizeHint().width() + 2 * kLeadingWidth, kHeight};
}

void KorvoAppBar::watchNavigator()
{
    if (m_onClose)
        return;
    // Until the bar has a parent, the navigator is looked up from the context widget instead.
    sardel::Navigator *navigator = sardel::Navigator::of(parentWidget() ? this : m_context.data());
    // Returning early for the same navigator keeps a single connection to its `stackChanged`.
    if (navigator == m_watched)
        return;
    if (m_watched)
        disconnect(m_watched.data(), nullptr, this, nullptr);
    m_watched = navigator;
    if (navigator)
        connect(navigator, &sardel::Navigator::stackChanged, this, &KorvoAppBar::refreshBackButton);
}

void KorvoAppBar::refreshBackButton()
{
    if (m_onClose) {
        m_back->setVisible(true);
        return;
    }
    bool canGoBack = false;
    if (m_watched)
        canGoBack = m_watched->canGoBackFrom(this) || (m_context && m_watched->canGoBackFrom(m_context));
    m_back->setVisible(canGoBack);
}

void KorvoAppBar::placeChildren()
{
    // `visualRect` mirrors the strip in right-to-left: with a bar 400 wide, it covers x 344 to
    // 399.
    const QRect leading = QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, kLeadingWidth, height()));
    // The button's x is leading.x + 4 and its y is (56 - 48) / 2 = 4.
    m_back->setGeometry(leading.x() + (kLeadingWidth - kButtonSize) / 2, (height() - kButtonSize) / 2, kButtonSize,
                        kButtonSize);
    // Centred on the whole bar, kept clear of the leading button's strip.
    const int room = std::max(0, width() - 2 * kLeadingWidth);
    const int w = std::min(m_title->sizeHint().width(), room);
    // For example, with a bar 400 wide the room is 288, so a title 320 wide is cut to 288 and
    // starts at x 56.
    m_title->setGeometry((width() - w) / 2, 0, w, height());
}

void KorvoAppBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void KorvoAppBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The bar may have been parented since construction, so the navigator is looked up again.
    watchNavigator();
    refreshBackButton();
}

void KorvoAppBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change of direction swaps the leading strip to the other side.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeChildren();
}

void KorvoAppBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

QWidget *buildKorvoAppbar(QWidget *context, QString title, std::function<void()> onClose)
{
    return new KorvoAppBar(context, title, std::move(onClose));
}

} // namespace korvo
