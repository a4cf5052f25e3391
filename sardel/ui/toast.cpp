#include "sardel/ui/toast.h"

#include "sardel/ui/accessibility.h"
#include "sardel/ui/clock.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace sardel {

namespace {
QPointer<ToastLayer> s_rootToast;

constexpr int kPaddingX = 20;
constexpr int kPaddingY = 10;
constexpr int kSideMargin = 24;
constexpr int kBottomMargin = 48;
constexpr int kSpacing = 8;
constexpr int kMaxWidth = 560;
} // namespace

ToastLayer::ToastLayer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (parent)
        parent->installEventFilter(this);
    place();
}

ToastLayer *ToastLayer::root()
{
    return s_rootToast;
}

void ToastLayer::setRoot(ToastLayer *layer)
{
    s_rootToast = layer;
}

void ToastLayer::show(const QString &text, const QColor &background, int durationMs)
{
    auto *label = new QLabel(this);
    // Toasts carry the back end's own messages: markup in them is text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(QStringLiteral("toast"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Margins rather than style-sheet padding: the label's heightForWidth counts them.
    label->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("toastBackground", background);
    label->setStyleSheet(QStringLiteral("QLabel#toast { background-color: rgba(%1, %2, %3, %4); color: white;"
                                        " border-radius: 8px; }")
                             .arg(background.red())
                             .arg(background.green())
                             .arg(background.blue())
                             .arg(background.alpha()));
    m_toasts.append(label);
    label->show();
    accessibility::announce(label, text);
    QWidget::show();
    raise();
    place();
    Clock::current().singleShot(durationMs, label, [this, label] {
        m_toasts.removeAll(label);
        label->deleteLater();
        if (m_toasts.isEmpty())
            QWidget::hide();
        else
            place();
    });
}

QStringList ToastLayer::showing() const
{
    QStringList texts;
    for (const auto &toast : m_toasts)
        if (auto *label = qobject_cast<QLabel *>(toast.data()))
            texts.append(label->text());
    return texts;
}

QColor ToastLayer::backgroundOf(int index) const
{
    if (index < 0 || index >= m_toasts.size() || !m_toasts[index])
        return {};
    return m_toasts[index]->property("toastBackground").value<QColor>();
}

void ToastLayer::place()
{
    if (QWidget *host = parentWidget())
        setGeometry(host->rect());
    // Placed by hand: a layout centring a wrapped label gives it the height of
    // its lines at another width than the one it gets, and they are cut. Each
    // toast is as wide as its longest line (at most the room there is) and as
    // high as its text wrapped at that width; the newest sits lowest.
    const int room = std::max(0, std::min(width() - 2 * kSideMargin, kMaxWidth));
    int bottom = height() - kBottomMargin;
    for (auto it = m_toasts.crbegin(); it != m_toasts.crend(); ++it) {
        auto *label = qobject_cast<QLabel *>(it->data());
        if (!label)
            continue;
        const QMargins margins = label->contentsMargins();
        const int inner = std::max(1, room - margins.left() - margins.right());
        const QRect lines = QFontMetrics(label->font())
                                .boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap | Qt::AlignCenter,
                                              label->text());
        const int w = std::min(room, lines.width() + margins.left() + margins.right() + 1);
        const int h = label->heightForWidth(w);
        label->setGeometry((width() - w) / 2, bottom - h, w, h);
        bottom -= h + kSpacing;
    }
}

bool ToastLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace sardel
