/*
 * Shows one snackbar card at a time at the bottom of its parent and queues the rest. show queues
 * options under a fresh id and starts showNext only when nothing is showing or switching. showNext
 * builds the card, slides it in and arms its auto-close timer. closeCurrent slides it out, then
 * after the animation time shows the next queued item or hides the layer. place sizes layer and
 * card from the parent, and runs again on each parent resize that the layer filters.
 */
#include "sardel/ui/snackbar.h"

#include "sardel/ui/accessibility.h"
#include "sardel/ui/arc_spinner.h"
#include "sardel/ui/clock.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace sardel {

namespace {
// Set by setRoot; as a QPointer it reads null once that layer is destroyed.
QPointer<SnackbarLayer> s_rootSnackbar;

QLabel *textLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text format keeps markup in a title or message from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
} // namespace

SnackbarLayer::SnackbarLayer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    hide();
    // Parent resizes reach eventFilter, which places the layer again at the parent's bottom.
    if (parent)
        parent->installEventFilter(this);
}

SnackbarLayer *SnackbarLayer::root()
{
    return s_rootSnackbar;
}

void SnackbarLayer::setRoot(SnackbarLayer *layer)
{
    s_rootSnackbar = layer;
}

std::optional<SnackbarOptions> SnackbarLayer::current() const
{
    if (!m_current)
        return std::nullopt;
    return m_current->options;
}

int SnackbarLayer::show(const SnackbarOptions &options)
{
    // Ids grow by one per call, so shown, closed and the auto-close timer can tell items apart.
    const int id = m_nextId++;
    m_queue.push_back({id, options});
    // While m_switching, the closed card is still sliding out, and a pending timer calls showNext
    // once it has gone.
    if (!m_current && !m_switching)
        showNext();
    return id;
}

void SnackbarLayer::showNext()
{
    // Cleared first, so a later show can start showNext directly again even when the queue turns
    // out empty.
    m_switching = false;
    if (m_current || m_queue.empty())
        return;
    m_current = m_queue.front();
    m_queue.pop_front();
    const SnackbarOptions &options = m_current->options;

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("snackbar"));
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, options.background);
    palette.setColor(QPalette::WindowText, options.foreground);
    card->setPalette(palette);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    if (!options.icon.isEmpty()) {
        auto *icon = new QLabel(card);
        icon->setTextFormat(Qt::PlainText);
        icon->setText(options.icon);
        icon->setObjectName(QStringLiteral("snackbarIcon"));
        if (!options.iconFamily.isEmpty()) {
            QFont font(options.iconFamily);
            font.setPixelSize(22);
            icon->setFont(font);
        }
        if (options.iconColor) {
            QPalette iconPalette = icon->palette();
            iconPalette.setColor(QPalette::WindowText, *options.iconColor);
            icon->setPalette(iconPalette);
        }
        row->addWidget(icon);
    }
    auto *texts = new QVBoxLayout();
    if (!options.title.isEmpty()) {
        QLabel *title = textLabel(options.title, "snackbarTitle", card);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        texts->addWidget(title);
    }
    if (!options.message.isEmpty()) {
        texts->addWidget(textLabel(options.message, "snackbarMessage", card));
    }
    row->addLayout(texts, 1);
    if (options.progress) {
        auto *progress = new ArcSpinner(24, options.foreground, 2.5, 3, card);
        progress->setObjectName(QStringLiteral("snackbarProgress"));
        row->addWidget(progress);
    }
    // Filtering the card's own events is what lets swipeToDismiss see its presses and releases.
    card->installEventFilter(this);
    m_widget = card;
    // The layer is shown and raised above its siblings, then place sizes layer and card from the
    // parent's width before the card appears.
    QWidget::show();
    raise();
    place();
    card->show();
    QStringList spoken;
    // The spoken text joins the non-empty title and message; title "Saved" and message "Draft
    // kept" become "Saved. Draft kept".
    for (const QString &text : {options.title, options.message})
        if (!text.isEmpty())
            spoken.append(text);
    accessibility::announce(card, spoken.join(QStringLiteral(". ")));

    // Slide in from below.
    auto *slide = new QPropertyAnimation(card, "pos", card);
    slide->setDuration(options.animationMs);
    // Starts at the layer's height, just below its bottom edge, and ends where place put the card.
    slide->setStartValue(QPoint(card->x(), height()));
    slide->setEndValue(card->pos());
    slide->start(QAbstractAnimation::DeleteWhenStopped);

    const int id = m_current->id;
    Q_EMIT shown(id);
    // Without durationMs the card stays until closeCurrent, clear or a swipe closes it.
    if (options.durationMs) {
        // The time on screen counts from the end of the slide-in.
        Clock::current().singleShot(options.animationMs + *options.durationMs, this, [this, id] {
            if (m_current && m_current->id == id)
                closeCurrent();
        });
    }
}

void SnackbarLayer::closeCurrent()
{
    if (!m_current)
        return;
    const int id = m_current->id;
    const int animationMs = m_current->options.animationMs;
    // Cleared at once so current() and show see nothing showing while the card still animates out.
    m_current.reset();
    if (m_widget) {
        QWidget *card = m_widget;
        m_widget = nullptr;
        // No start value is set, so the slide begins wherever the card is, even in the middle of
        // its slide-in.
        auto *slide = new QPropertyAnimation(card, "pos", card);
        slide->setDuration(animationMs);
        slide->setEndValue(QPoint(card->x(), height()));
        slide->start(QAbstractAnimation::DeleteWhenStopped);
        // The animation and this timer both belong to the card, so both go with it when it is
        // deleted.
        Clock::current().singleShot(animationMs, card, [card] { card->deleteLater(); });
    }
    Q_EMIT closed(id);
    if (!m_queue.empty()) {
        // New show calls wait until the outgoing slide ends; showNext then takes the next item.
        m_switching = true;
        Clock::current().singleShot(animationMs, this, [this] { showNext(); });
    } else {
        Clock::current().singleShot(animationMs, this, [this] {
            // Checked again when it fires: a show in the meantime keeps the layer visible.
            if (!m_current && m_queue.empty())
                QWidget::hide();
        });
    }
}

void SnackbarLayer::clear()
{
    // The queue is emptied first, so closeCurrent hides the layer instead of moving on to the next
    // item.
    m_queue.clear();
    closeCurrent();
}

void SnackbarLayer::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // Floating cards keep a 16 px margin at the sides and bottom; others sit flush.
    const int margin = m_current && m_current->options.floating ? 16 : 0;
    // The card is at most 720 px wide: a floating card on a 400 px host gets 368 px at x 16, and
    // on a 1000 px host 720 px at x 140.
    const int width = std::min(host->width() - 2 * margin, 720);
    // Wrapped texts need the height of their lines at the card's real width.
    int cardHeight = 0;
    if (m_widget)
        cardHeight = m_widget->hasHeightForWidth() ? m_widget->heightForWidth(std::max(width, 0))
                                                   : m_widget->sizeHint().height();
    // The layer spans the host's width but only the card's height plus margin, so clicks above it
    // reach what lies beneath.
    setGeometry(0, host->height() - cardHeight - margin, host->width(), cardHeight + margin);
    if (m_widget)
        m_widget->setGeometry((host->width() - width) / 2, 0, std::max(width, 0), cardHeight);
}

bool SnackbarLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == m_widget && m_current && m_current->options.swipeToDismiss) {
        // A horizontal swipe dismisses it.
        if (event->type() == QEvent::MouseButtonPress) {
            // The press x is in card coordinates; m_pressX below zero means no press is pending,
            // so a lone release is ignored.
            m_pressX = int(static_cast<QMouseEvent *>(event)->position().x());
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressX >= 0) {
            const int dx = int(static_cast<QMouseEvent *>(event)->position().x()) - m_pressX;
            m_pressX = -1;
            // Only horizontal travel counts: a release more than 60 px left or right of the press
            // closes the card.
            if (std::abs(dx) > 60)
                closeCurrent();
        }
    }
    // No event is consumed, so the card and the parent still receive them all.
    return QWidget::eventFilter(watched, event);
}

} // namespace sardel
