#include "widgets/menu_item.h"

#include "sardel/ui/app_host.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSvgRenderer>

namespace korvo {

namespace {
constexpr int kPaddingH = 16;
constexpr int kPaddingV = 10;
constexpr int kGap = 12;
} // namespace

SvgPicture::SvgPicture(const QString &assetName, QSize size, QWidget *parent)
    : QWidget(parent)
    , m_renderer(new QSvgRenderer(sardel::AppHost::assetPath(assetName), this))
{
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool SvgPicture::isValid() const
{
    return m_renderer->isValid();
}

void SvgPicture::paintEvent(QPaintEvent *)
{
    // A missing picture leaves its place empty.
    if (!m_renderer->isValid())
        return;
    QPainter painter(this);
    m_renderer->setAspectRatioMode(Qt::KeepAspectRatio);
    m_renderer->render(&painter, QRectF(rect()));
}

MenuItem::MenuItem(const QString &title, const QString &iconName, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    // As it stands: a button's text would lose an "&" as a shortcut mark.
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    row->setSpacing(kGap);

    if (iconName.contains(QLatin1String("chat"))) {
        m_iconLabel = makeIconLabel(IconGlyph{glyphs::chat()}, kIconSize, brandBlue(), this);
        m_iconLabel->setFixedSize(kIconSize, kIconSize);
        row->addWidget(m_iconLabel);
    } else {
        m_pictureName = QStringLiteral("images/svg/") + iconName + QStringLiteral(".svg");
        row->addWidget(new SvgPicture(m_pictureName, QSize(kIconSize, kIconSize), this));
    }

    m_title = new InterText(title, std::nullopt, std::nullopt, this);
    // The menu is narrow and some languages' titles are long: a title that
    // does not fit takes a second line rather than losing its end.
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [handler = std::move(onTap)] { handler(); });
}

void MenuItem::paintEvent(QPaintEvent *)
{
    if (!isDown() && !underMouse())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, isDown() ? 24 : 10));
}

} // namespace korvo
