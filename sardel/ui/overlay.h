#pragma once
// The layer for what floats over the screens: menus, help overlays and
// suggestion lists anchored to a field. It lies above the screens and their
// dialogs and below snackbars and toasts, over the whole root. With no entries
// it is hidden, so the screens under it get every click and key; with entries
// only the entries' own area takes clicks.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace sardel {

class OverlayLayer;

// One thing on the layer. Removing it deletes its content, and the entry goes
// a moment later (or with its layer): hold it in a QPointer.
class OverlayEntry final : public QObject
{
    Q_OBJECT
public:
    ~OverlayEntry() override;

    // The widget on the layer: the inserted content, an anchored panel, or the
    // barrier holding an anchored panel.
    QWidget *content() const { return m_content; }
    // The anchored panel; null for a full-layer entry.
    QWidget *panel() const { return m_panel; }
    bool isRemoved() const { return m_removed; }
    // Takes the entry off its layer. Calling it again, or after the layer has
    // gone, does nothing.
    void remove();
    // The anchored panel takes the anchor's width plus `extra` at every
    // placement, so it narrows and widens with the field it hangs from.
    void setWidthFollowsAnchor(int extra = 0);

Q_SIGNALS:
    void removed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class OverlayLayer;
    OverlayEntry(OverlayLayer *layer, QWidget *content);
    void anchorTo(QWidget *panel, QWidget *anchor, QPoint offset);
    void watchAnchorChain();
    void unwatchAnchorChain();
    void placePanel();
    // The part of the anchor not clipped by its ancestors, in layer coordinates.
    QRect visibleAnchorRect() const;
    // Once the window has settled: closes the entry when its anchor is out of
    // sight or leaves no useful room under it, else places it again.
    void closeIfBesideNothing();

    QPointer<OverlayLayer> m_layer;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_anchor;
    QPoint m_offset;
    // The panel follows its size hint unless the caller sized it.
    bool m_panelAutoSize = false;
    // The size the panel asks for; placing may give it less so that it stays
    // inside the window, and gives it back when the window grows again.
    QSize m_wantedSize;
    bool m_widthFollowsAnchor = false;
    int m_widthExtra = 0;
    // Set while placing resizes the panel, and the size it gave: neither that
    // resize nor its event delivered late (the panel not shown yet) is a wish.
    bool m_placing = false;
    QSize m_placedSize;
    bool m_closeCheckPending = false;
    bool m_removed = false;
    // The anchor and its ancestors: a move or resize of any of them moves the anchor.
    std::vector<QPointer<QWidget>> m_chain;
};

class OverlayLayer final : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget *parent);
    ~OverlayLayer() override;

    static OverlayLayer *root();
    static void setRoot(OverlayLayer *layer);

    // Puts `content` over the whole layer, above the entries already there.
    OverlayEntry *insert(QWidget *content);
    // Puts `panel` with its leading top corner at the anchor's leading top
    // corner plus `offset` (x counts towards the trailing edge, so right to left
    // it mirrors), and keeps it there while the window resizes or the anchor
    // moves; it hides while the anchor is hidden and goes when the anchor is
    // destroyed or scrolled wholly out of sight. It never reaches past the
    // window: it slides back inside sideways and gets no taller than the room
    // under its top; with too little room left for it there, it goes. The panel keeps its size if it was given one, else follows its
    // size hint. Neither the panel nor its children take keyboard focus, so a
    // field it hangs from keeps the typing. With `onBarrierTap`, a transparent
    // barrier under the panel covers the window and calls it on a press
    // anywhere outside the panel.
    OverlayEntry *insertAnchored(QWidget *panel, QWidget *anchor, QPoint offset,
                                 std::function<void()> onBarrierTap = {});

    // Takes `entry` off; any pointer is accepted (one not on this layer is ignored).
    void remove(OverlayEntry *entry);
    bool contains(const OverlayEntry *entry) const;
    int count() const { return int(m_entries.size()); }

    // Where a panel of `size` wanting to sit at `topLeft` goes so that it stays
    // inside `bounds`: moved back sideways, and no taller than the room under
    // `topLeft`. Shared with the pop-ups that are not on the layer.
    static QRect keepInside(QRect bounds, QPoint topLeft, QSize size);
    // The least room under an anchor that still makes a useful list.
    static constexpr int kMinPanelRoom = 60;

    // A point in `widget`'s own coordinates in this layer's coordinates. The
    // widget may sit anywhere in the window; mapping goes through the real
    // geometry, so mirrored (right-to-left) layouts map correctly.
    QPoint mapFrom(const QWidget *widget, QPoint point) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class OverlayEntry;
    OverlayEntry *add(QWidget *content);
    void detach(OverlayEntry *entry);
    void fitToParent();
    // Only the entries' area takes clicks; hidden when nothing is showing.
    void updateInputArea();

    std::vector<OverlayEntry *> m_entries;
};

} // namespace sardel
