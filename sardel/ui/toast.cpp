#include "sardel/ui/toast.h"

#include "sardel/ui/clock.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace sardel {

namespace {
QPointer<ToastLayer> s_root;
}

ToastLayer::ToastLayer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 48);
    layout->addStretch();
    if (parent)
        parent->installEventFilter(this);
    place();
}

ToastLayer *ToastLayer::root()
{
    return s_root;
}

void ToastLayer::setRoot(ToastLayer *layer)
{
    s_root = layer;
}

void ToastLayer::show(const QString &text, const QColor &background, int durationMs)
{
    auto *label = new QLabel(this);
    // Toasts carry the back end's own messages: markup in them is text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(QStringLiteral("toast"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("toastBackground", background);
    label->setStyleSheet(QStringLiteral("QLabel#toast { background-color: rgba(%1, %2, %3, %4); color: white;"
                                        " border-radius: 8px; padding: 10px 20px; }")
                             .arg(background.red())
                             .arg(background.green())
                             .arg(background.blue())
                             .arg(background.alpha()));
    static_cast<QVBoxLayout *>(layout())->addWidget(label, 0, Qt::AlignHCenter);
    m_toasts.append(label);
    QWidget::show();
    raise();
    Clock::current().singleShot(durationMs, label, [this, label] {
        m_toasts.removeAll(label);
        label->deleteLater();
        if (m_toasts.isEmpty())
            QWidget::hide();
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
}

bool ToastLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace sardel
