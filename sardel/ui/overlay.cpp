#include "sardel/ui/overlay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace sardel {

namespace {

QPointer<OverlayLayer> s_rootOverlay;

// Covers the window under an anchored panel: a press outside the panel calls
// back instead of reaching the screen below. It draws nothing.
class OverlayBarrier final : public QWidget
{
public:
    OverlayBarrier(QWidget *parent, std::function<void()> onTap)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
    }
    void setPanel(QWidget *panel) { m_panel = panel; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press on the panel that the panel did not take comes up to here too.
        event->accept();
        if (m_panel && m_panel->isVisible() && m_panel->geometry().contains(event->position().toPoint()))
            return;
        // The callback usually removes this barrier: call a copy.
        if (auto onTap = m_onTap)
            onTap();
    }

private:
    std::function<void()> m_onTap;
    QPointer<QWidget> m_panel;
};

void refuseFocus(QWidget *panel)
{
    panel->setFocusPolicy(Qt::NoFocus);
    const auto children = panel->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->setFocusPolicy(Qt::NoFocus);
}

} // namespace

// --- OverlayEntry -----------------------------------------------------------

OverlayEntry::OverlayEntry(OverlayLayer *layer, QWidget *content)
    : QObject(layer)
    , m_layer(layer)
    , m_content(content)
{
    connect(content, &QObject::destroyed, this, [this] {
        m_content = nullptr;
        remove();
    });
}

OverlayEntry::~OverlayEntry()
{
    if (m_removed)
        return;
    // Deleted directly instead of removed.
    m_removed = true;
    unwatchAnchorChain();
    if (m_content)
        m_content->deleteLater();
    if (m_layer)
        m_layer->detach(this);
}

void OverlayEntry::remove()
{
    if (m_removed)
        return;
    m_removed = true;
    unwatchAnchorChain();
    if (m_content) {
        // It stays the layer's child until it goes, so the layer frees it if it goes first.
        m_content->hide();
        m_content->deleteLater();
    }
    if (m_layer)
        m_layer->detach(this);
    Q_EMIT removed();
    deleteLater();
}

void OverlayEntry::anchorTo(QWidget *panel, QWidget *anchor, QPoint offset)
{
    m_panel = panel;
    m_anchor = anchor;
    m_offset = offset;
    m_panelAutoSize = !panel->testAttribute(Qt::WA_Resized);
    if (m_panelAutoSize)
        panel->adjustSize();
    m_wantedSize = panel->size();
    refuseFocus(panel);
    panel->installEventFilter(this);
    if (panel != m_content)
        connect(panel, &QObject::destroyed, this, [this] {
            m_panel = nullptr;
            remove();
        });
    connect(anchor, &QObject::destroyed, this, [this] {
        m_anchor = nullptr;
        remove();
    });
    watchAnchorChain();
    placePanel();
}

void OverlayEntry::watchAnchorChain()
{
    std::vector<QPointer<QWidget>> chain;
    for (QWidget *w = m_anchor; w; w = w->parentWidget())
        chain.emplace_back(w);
    if (chain == m_chain)
        return;
    for (const auto &w : m_chain)
        if (w && std::find(chain.begin(), chain.end(), w) == chain.end())
            w->removeEventFilter(this);
    for (const auto &w : chain)
        if (std::find(m_chain.begin(), m_chain.end(), w) == m_chain.end())
            w->installEventFilter(this);
    m_chain = std::move(chain);
}

void OverlayEntry::unwatchAnchorChain()
{
    for (const auto &w : m_chain)
        if (w)
            w->removeEventFilter(this);
    m_chain.clear();
    if (m_panel)
        m_panel->removeEventFilter(this);
}

void OverlayEntry::setWidthFollowsAnchor(int extra)
{
    m_widthFollowsAnchor = true;
    m_widthExtra = extra;
    placePanel();
}

QRect OverlayEntry::visibleAnchorRect() const
{
    if (!m_anchor || !m_layer)
        return {};
    QRect seen = m_anchor->rect();
    const QWidget *widget = m_anchor;
    while (!widget->isWindow() && widget->parentWidget()) {
        seen.translate(widget->pos());
        widget = widget->parentWidget();
        seen &= widget->rect();
    }
    return QRect(m_layer->QWidget::mapFrom(widget, seen.topLeft()), seen.size());
}

void OverlayEntry::placePanel()
{
    if (m_removed || !m_layer || !m_panel || !m_anchor || !m_content)
        return;
    // While a rebuild moves the anchor between contents it is outside the window for a moment.
    if (m_anchor->window() != m_layer->window())
        return;
    const bool anchorShown = m_anchor->isVisibleTo(m_anchor->window());
    QSize wanted = m_wantedSize;
    if (m_widthFollowsAnchor)
        wanted.setWidth(m_anchor->width() + m_widthExtra);
    const bool rtl = m_anchor->isRightToLeft();
    QPoint corner = m_layer->mapFrom(m_anchor, QPoint(rtl ? m_anchor->width() : 0, 0));
    // The window, which the layer covers; while the window's contents move on
    // a resize the layer may not have followed yet. Then in the panel's own
    // parent's coordinates: the layer, or the barrier holding it.
    const QWidget *host = m_layer->parentWidget();
    QRect bounds = host ? host->rect() : m_layer->rect();
    if (m_panel != m_content) {
        corner -= m_content->pos();
        bounds.translate(-m_content->pos());
    }
    const int x = rtl ? corner.x() - m_offset.x() - wanted.width() : corner.x() + m_offset.x();
    QRect placed(QPoint(x, corner.y() + m_offset.y()), wanted);
    // A layer not laid out yet has no size to keep the panel inside.
    if (anchorShown && !bounds.isEmpty()) {
        placed = OverlayLayer::keepInside(bounds, placed.topLeft(), wanted);
        // A list hanging from a field scrolled out of sight, or with no room
        // left under it, would be beside nothing: it closes, as a menu would.
        // Not at once: while a rebuild or a resize lays the window out the
        // anchor passes through sizes and places it does not keep.
        const bool besideNothing = visibleAnchorRect().isEmpty()
                                   || placed.height() < std::min(wanted.height(), OverlayLayer::kMinPanelRoom);
        if (besideNothing && !m_closeCheckPending) {
            m_closeCheckPending = true;
            QTimer::singleShot(0, this, [this] {
                m_closeCheckPending = false;
                closeIfBesideNothing();
            });
        }
    }
    if (placed.size() != m_panel->size()) {
        m_placing = true;
        m_placedSize = placed.size();
        // A panel its maker gave a fixed size keeps being fixed, at the size that fits.
        if (m_panel->minimumSize() == m_panel->maximumSize())
            m_panel->setFixedSize(placed.size());
        else
            m_panel->resize(placed.size());
        m_placing = false;
    }
    m_panel->move(placed.topLeft());
    m_content->setVisible(anchorShown);
    m_layer->updateInputArea();
}

void OverlayEntry::closeIfBesideNothing()
{
    if (m_removed || !m_layer || !m_panel || !m_anchor || !m_content || m_anchor->window() != m_layer->window()
        || !m_anchor->isVisibleTo(m_anchor->window()))
        return;
    QSize wanted = m_wantedSize;
    if (m_widthFollowsAnchor)
        wanted.setWidth(m_anchor->width() + m_widthExtra);
    const QWidget *host = m_layer->parentWidget();
    const QRect window = host ? host->rect() : m_layer->rect();
    const QPoint top = m_layer->mapFrom(m_anchor, QPoint(0, 0)) + QPoint(0, m_offset.y());
    const int room = window.top() + window.height() - std::max(top.y(), window.top());
    if (visibleAnchorRect().isEmpty() || room < std::min(wanted.height(), OverlayLayer::kMinPanelRoom))
        remove();
    else
        placePanel();
}

bool OverlayEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (m_removed)
        return false;
    if (watched == m_panel) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            if (m_panelAutoSize)
                m_panel->adjustSize();
            break;
        case QEvent::Resize:
            // Placing's own resize: the place is being set already.
            if (m_placing || m_panel->size() == m_placedSize)
                break;
            // A size its maker chose is what the panel wants from now on.
            m_wantedSize = m_panel->size();
            // Right to left the panel's width decides where it starts.
            placePanel();
            break;
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            if (m_layer)
                m_layer->updateInputArea();
            break;
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAnchorChain();
        placePanel();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutDirectionChange:
        placePanel();
        break;
    default:
        break;
    }
    return false;
}

// --- OverlayLayer -----------------------------------------------------------

OverlayLayer::OverlayLayer(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    hide();
    if (parent)
        parent->installEventFilter(this);
    fitToParent();
}

OverlayLayer::~OverlayLayer()
{
    // The entries and their contents go with the layer's children; none may
    // reach back into the layer while it is being taken apart.
    const auto entries = std::exchange(m_entries, {});
    for (OverlayEntry *entry : entries)
        entry->m_layer = nullptr;
}

OverlayLayer *OverlayLayer::root()
{
    return s_rootOverlay;
}

void OverlayLayer::setRoot(OverlayLayer *layer)
{
    s_rootOverlay = layer;
}

OverlayEntry *OverlayLayer::add(QWidget *content)
{
    content->setParent(this);
    auto *entry = new OverlayEntry(this, content);
    m_entries.push_back(entry);
    content->raise();
    content->show();
    return entry;
}

OverlayEntry *OverlayLayer::insert(QWidget *content)
{
    if (!content)
        return nullptr;
    content->setGeometry(rect());
    OverlayEntry *entry = add(content);
    updateInputArea();
    return entry;
}

OverlayEntry *OverlayLayer::insertAnchored(QWidget *panel, QWidget *anchor, QPoint offset,
                                           std::function<void()> onBarrierTap)
{
    if (!panel || !anchor)
        return nullptr;
    OverlayEntry *entry = nullptr;
    if (onBarrierTap) {
        auto *barrier = new OverlayBarrier(this, std::move(onBarrierTap));
        barrier->setGeometry(rect());
        panel->setParent(barrier);
        barrier->setPanel(panel);
        panel->show();
        entry = add(barrier);
    } else {
        entry = add(panel);
    }
    entry->anchorTo(panel, anchor, offset);
    updateInputArea();
    return entry;
}

void OverlayLayer::remove(OverlayEntry *entry)
{
    // Compared before use: a pointer to an entry that has gone is simply not found.
    if (contains(entry))
        entry->remove();
}

bool OverlayLayer::contains(const OverlayEntry *entry) const
{
    return entry && std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
}

void OverlayLayer::detach(OverlayEntry *entry)
{
    const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    updateInputArea();
}

QRect OverlayLayer::keepInside(QRect bounds, QPoint topLeft, QSize size)
{
    const int width = std::min(size.width(), bounds.width());
    const int x = std::clamp(topLeft.x(), bounds.left(), bounds.left() + bounds.width() - width);
    const int y = std::max(topLeft.y(), bounds.top());
    const int height = std::clamp(bounds.top() + bounds.height() - y, 0, std::max(0, size.height()));
    return QRect(x, y, width, height);
}

QPoint OverlayLayer::mapFrom(const QWidget *widget, QPoint point) const
{
    if (!widget)
        return point;
    const QWidget *top = window();
    if (widget->window() == top)
        return QWidget::mapFrom(top, widget->mapTo(top, point));
    return mapFromGlobal(widget->mapToGlobal(point));
}

void OverlayLayer::fitToParent()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    setGeometry(host->rect());
    for (OverlayEntry *entry : m_entries)
        if (entry->m_content && entry->m_content != entry->m_panel)
            entry->m_content->setGeometry(rect());
    for (OverlayEntry *entry : m_entries)
        entry->placePanel();
    updateInputArea();
}

void OverlayLayer::updateInputArea()
{
    QRegion area;
    for (OverlayEntry *entry : m_entries)
        if (QWidget *content = entry->m_content; content && !content->isHidden())
            area += content->geometry();
    if (area.isEmpty()) {
        hide();
        return;
    }
    // Outside the mask, clicks go to the screens under the layer.
    if (area == QRegion(rect()))
        clearMask();
    else
        setMask(area);
    if (isHidden())
        show();
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToParent();
    return QWidget::eventFilter(watched, event);
}

} // namespace sardel
