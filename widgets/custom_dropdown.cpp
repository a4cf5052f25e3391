/*
 * Paints a filled field with the label and the chosen text, and opens a list panel from a mouse
 * release or a key. `openPopup` builds the panel as a child of the window, with an optional search
 * box and the item rows, then installs an application-wide event filter and records the field's
 * ancestors. `eventFilter` closes the panel on an outside press, on Escape or when the field
 * hides, and moves it when an ancestor moves or resizes. Closing deletes the panel, which nulls
 * `m_popup` and removes the filter. `choose` closes the panel, stores the item and then calls the
 * handler.
 */
#include "widgets/custom_dropdown.h"

#include "sardel/ui/accessibility.h"

#include "sardel/ui/overlay.h"

#include "utils/helpers.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/reading_start.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

namespace korvo {

namespace {

const QColor kFieldFill = QColor::fromRgba(0xE3F0F7FF); // alpha E3 over a pale blue
const QColor kItemLine(0xFFE0E0E0);
namespace KORVO_UNIT {
constexpr int kPadding = 12;
} // namespace KORVO_UNIT
constexpr int kArrowSize = 24;
constexpr int kSearchIconSize = 22;
constexpr int kItemPadding = 10;

// Only the size is set; every other text style field keeps its default.
QFont sizedFont(qreal size)
{
    TextStyle style;
    style.size = size;
    return InterText::fontFor(style);
}

// Each item with a thin grey line under it.
class ItemDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Padding is added above and below, plus one pixel for the grey line. For example, a base
        // height of 26 becomes 26 + 20 + 1 = 47.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rheight() += 2 * kItemPadding + 1;
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem inner = option;
        // The item paints one pixel short, so its selection highlight never covers the line drawn
        // in the bottom row.
        inner.rect.adjust(0, 0, 0, -1);
        QStyledItemDelegate::paint(painter, inner, index);
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), kItemLine);
    }
};

QIcon searchIcon()
{
    // The search glyph is drawn in grey, centred on a transparent 22 by 22 pixmap, and used as the
    // line edit's leading icon.
    const IconGlyph glyph{glyphs::search()};
    QPixmap pixmap(kSearchIconSize, kSearchIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(glyph.font(kSearchIconSize));
    painter.setPen(QColor(0xFF757575));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph.text());
    return QIcon(pixmap);
}

} // namespace

CustomDropdown::CustomDropdown(QStringList items, const QString &selected, const QString &label,
                               std::function<void(const QString &)> onChanged, DropdownFilter filter, bool capitalize,
                               QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_selected(selected)
    , m_label(label)
    , m_onChanged(std::move(onChanged))
    , m_filter(std::move(filter))
    , m_capitalize(capitalize)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    sardel::accessibility::setRole(this, QAccessible::ComboBox);
    setAccessibleName(m_label);
}

bool CustomDropdown::containsIgnoringCase(const QString &item, const QString &query)
{
    // With an empty query every item is kept, because any string contains the empty string.
    return item.contains(query, Qt::CaseInsensitive);
}

QString CustomDropdown::displayText(const QString &item) const
{
    return m_capitalize ? capitalize(item) : item;
}

QString CustomDropdown::fieldText() const
{
    // The hint shows as written only while the selected text equals it. Any other selection goes
    // through `displayText`, and an empty hint never matches.
    return !m_hint.isEmpty() && m_selected == m_hint ? m_hint : displayText(m_selected);
}

void CustomDropdown::setHint(const QString &hint)
{
    m_hint = hint;
    update();
}

QSize CustomDropdown::sizeHint() const
{
    return {200, kHeight};
}

void CustomDropdown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFieldFill);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);

    const Qt::LayoutDirection direction = layoutDirection();
    const QRect area = rect().adjusted(KORVO_UNIT::kPadding, 6, -KORVO_UNIT::kPadding, -6);
    // `visualRect` mirrors the rectangle under right-to-left layout. The arrow column then sits at
    // the end of reading and the text at its start. For example, a field 200 wide gives an area
    // from 12 to 187, and the text loses 28 pixels on the arrow side.
    const QRect textArea = QStyle::visualRect(direction, area, area.adjusted(0, 0, -kArrowSize - 4, 0));
    const int start = int(QStyle::visualAlignment(direction, Qt::AlignLeft));

    const QString shown = fieldText();
    const QFont labelFont = sizedFont(18);
    const QFont valueFont = sizedFont(22);
    // The label line takes one font height. The value is centred in the rest of the area below it.
    const int labelHeight = QFontMetrics(labelFont).height();
    painter.setPen(Qt::black);
    painter.setFont(labelFont);
    painter.drawText(QRect(textArea.left(), textArea.top(), textArea.width(), labelHeight), start | Qt::AlignVCenter,
                     QFontMetrics(labelFont).elidedText(m_label, Qt::ElideRight, textArea.width()));
    painter.setFont(valueFont);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(textArea.left(), textArea.top() + labelHeight, textArea.width(), textArea.height() - labelHeight),
                     start | Qt::AlignVCenter,
                     QFontMetrics(valueFont).elidedText(shown, Qt::ElideRight, textArea.width()));

    const IconGlyph arrow{glyphs::menuDown()};
    const QRect arrowRect =
        QStyle::visualRect(direction, area, QRect(area.right() - kArrowSize + 1, area.top(), kArrowSize, area.height()));
    painter.setFont(arrow.font(kArrowSize));
    painter.setPen(QColor::fromRgba(0x8A000000u));
    painter.drawText(arrowRect, Qt::AlignCenter, arrow.text());
}

void CustomDropdown::mousePressEvent(QMouseEvent *event)
{
    m_swallowRelease = false;
    QWidget::mousePressEvent(event);
}

void CustomDropdown::mouseReleaseEvent(QMouseEvent *event)
{
    // `std::exchange` reads and clears the flag in one step, so exactly one release is swallowed.
    if (std::exchange(m_swallowRelease, false))
        return;
    // The list opens only if the release lands inside the field; a drag that ends elsewhere opens
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openPopup();
}

void CustomDropdown::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Down) {
        openPopup();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CustomDropdown::openPopup()
{
    // A second call while the list is open does nothing.
    if (m_popup)
        return;
    // A panel inside the window, raised over the screens, rather than a window
    // of its own: an X server without a compositor may show a second window
    // that lies wholly over the first as a black box, however often it paints.
    QWidget *top = window();
    auto *popup = new QWidget(top);
    popup->setObjectName(QStringLiteral("dropdownPopup"));
    // `close()` deletes the panel. `m_popup`, being a `QPointer`, then becomes null, and the
    // `destroyed` handler below cleans up.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // A press on its margin stays with the list instead of reaching the window behind.
    popup->setAttribute(Qt::WA_NoMousePropagation);
    popup->setAutoFillBackground(true);
    popup->setLayoutDirection(layoutDirection());
    QPalette palette = popup->palette();
    palette.setColor(QPalette::Window, Qt::white);
    popup->setPalette(palette);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    QLineEdit *search = nullptr;
    if (m_searchable) {
        search = new QLineEdit(popup);
        search->setObjectName(QStringLiteral("dropdownSearch"));
        search->setFont(sizedFont(18));
        search->addAction(searchIcon(), QLineEdit::LeadingPosition);
        alignToReadingStart(search);
        layout->addWidget(search);
    }

    auto *list = new QListWidget(popup);
    list->setObjectName(QStringLiteral("dropdownItems"));
    list->setFont(sizedFont(22));
    list->setFrameShape(QFrame::NoFrame);
    list->setItemDelegate(new ItemDelegate(list));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    for (const QString &item : std::as_const(m_items)) {
        // Each row shows the display text but keeps the raw item under `Qt::UserRole`. Filtering
        // and `choose` use the raw item, while `shownItems` returns the displayed text.
        auto *row = new QListWidgetItem(displayText(item), list);
        row->setData(Qt::UserRole, item);
    }
    layout->addWidget(list, 1);

    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem *row) { choose(row->data(Qt::UserRole).toString()); });
    connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem *row) { choose(row->data(Qt::UserRole).toString()); });
    if (search) {
        connect(search, &QLineEdit::textChanged, this, &CustomDropdown::applyFilter);
        // Return in the search box chooses the first visible row; with no row visible it does
        // nothing.
        connect(search, &QLineEdit::returnPressed, this, [this, list] {
            for (int i = 0; i < list->count(); ++i)
                if (!list->item(i)->isHidden()) {
                    choose(list->item(i)->data(Qt::UserRole).toString());
                    return;
                }
        });
    }

    m_popup = popup;
    // This cleanup runs however the panel ends, whether by `closePopup` or by the window deleting
    // it.
    connect(popup, &QObject::destroyed, this, [this] {
        watchAncestors(false);
        qApp->removeEventFilter(this);
    });
    watchAncestors(true);
    // A press anywhere else closes the list, as a menu's would.
    qApp->installEventFilter(this);
    // The first filter runs while the panel is still hidden, so it skips placing, and `placePopup`
    // follows explicitly. A custom filter decides here what an empty query keeps.
    applyFilter(QString());
    placePopup();
    popup->show();
    // `raise` stacks the panel above the window's other children, which it overlaps.
    popup->raise();
    if (search)
        search->setFocus(Qt::PopupFocusReason);
    else
        list->setFocus(Qt::PopupFocusReason);
}

CustomDropdown::~CustomDropdown()
{
    // The open list is a child window: left to QWidget's destructor, its end
    // would reach this object when it is no longer a drop-down.
    if (m_popup) {
        // Disconnecting first keeps the `destroyed` handler from running into this half-destroyed
        // object when the panel is deleted below.
        disconnect(m_popup, nullptr, this, nullptr);
        watchAncestors(false);
        qApp->removeEventFilter(this);
        delete m_popup;
    }
}

QLineEdit *CustomDropdown::searchBox() const
{
    // The search box is found by object name. This returns null while the list is closed or when
    // it has no search box.
    return m_popup ? m_popup->findChild<QLineEdit *>(QStringLiteral("dropdownSearch")) : nullptr;
}

QListWidget *CustomDropdown::list() const
{
    return m_popup ? m_popup->findChild<QListWidget *>(QStringLiteral("dropdownItems")) : nullptr;
}

QStringList CustomDropdown::shownItems() const
{
    QStringList shown;
    if (QListWidget *rows = list())
        for (int i = 0; i < rows->count(); ++i)
            if (!rows->item(i)->isHidden())
                shown.append(rows->item(i)->text());
    return shown;
}

void CustomDropdown::applyFilter(const QString &query)
{
    QListWidget *rows = list();
    if (!rows)
        return;
    // The filter is given the raw item, not its capitalised display text.
    const DropdownFilter &keep = m_filter ? m_filter : DropdownFilter(&CustomDropdown::containsIgnoringCase);
    for (int i = 0; i < rows->count(); ++i)
        rows->item(i)->setHidden(!keep(rows->item(i)->data(Qt::UserRole).toString(), query));
    // The panel's height follows the number of visible rows, so each new query places it again.
    if (m_popup && m_popup->isVisible())
        placePopup();
}

void CustomDropdown::watchAncestors(bool watch)
{
    // Their events come through the application's filter while the list is open.
    m_watched.clear();
    // The walk goes from the field up through its parents and stops at the first window. Called
    // with false, it leaves the list empty.
    for (QWidget *widget = this; watch && widget; widget = widget->parentWidget()) {
        m_watched.append(widget);
        if (widget->isWindow())
            break;
    }
}

void CustomDropdown::closePopup()
{
    if (!m_popup)
        return;
    // Focus is checked before closing, because closing deletes the child that held it.
    const bool hadFocus = m_popup->isAncestorOf(QApplication::focusWidget());
    m_popup->close();
    // The keys go back to the field, where they were before the list opened.
    if (hadFocus && isVisible())
        setFocus(Qt::PopupFocusReason);
}

bool CustomDropdown::eventFilter(QObject *watched, QEvent *event)
{
    if (m_popup && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // A press passes the filter once for each widget it is offered to:
        // any of them outside the list closes it.
        auto *target = qobject_cast<QWidget *>(watched);
        // Any widget outside the panel closes it. The press then carries on to that widget,
        // because the base filter lets it through.
        if (target && m_popup->isVisible() && target != m_popup && !m_popup->isAncestorOf(target)) {
            const bool onField = target == this;
            closePopup();
            // A press on the field itself only closes the list, as a second tap on a menu does.
            if (onField) {
                m_swallowRelease = true;
                // The press is eaten, so the field never handles it, and its release is marked to
                // be ignored instead of reopening the list.
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (m_popup && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Escape closes the list only when the key is going to a widget inside the panel.
        if (auto *target = qobject_cast<QWidget *>(watched); target && m_popup->isAncestorOf(target)) {
            closePopup();
            return true;
        }
    }
    if (m_popup && watched->isWidgetType() && m_watched.contains(watched)) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            placePopup();
            break;
        case QEvent::Hide:
            // The field, its screen or the window went: nothing left to hang from.
            closePopup();
            break;
        case QEvent::WindowStateChange:
        case QEvent::WindowDeactivate:
            // A state change closes the list only when the window has been minimised; any
            // deactivation closes it.
            if (event->type() == QEvent::WindowDeactivate || window()->isMinimized())
                closePopup();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CustomDropdown::placePopup()
{
    if (!m_popup)
        return;
    const QWidget *top = window();
    // The bounds are the window's rectangle in screen coordinates, the same space as the field's
    // corners.
    const QRect bounds(top->mapToGlobal(QPoint(0, 0)), top->size());
    const QPoint fieldTop = mapToGlobal(QPoint(0, 0));
    const QPoint below = fieldTop + QPoint(0, height());
    const int wanted = popupHeight();
    const int roomBelow = bounds.top() + bounds.height() - below.y();
    const int roomAbove = fieldTop.y() - bounds.top();
    QRect placed;
    // The panel goes below when the room there is at least the smaller of its height and three
    // times `kMinPanelRoom`, or when below has at least as much room as above. Otherwise it goes
    // above, cut to the room there. For example, with a wanted height of 350, 100 below and 400
    // above, and 100 less than three `kMinPanelRoom`, the panel is 350 high and ends at the
    // field's top.
    if (roomBelow >= std::min(wanted, sardel::OverlayLayer::kMinPanelRoom * 3) || roomBelow >= roomAbove) {
        placed = sardel::OverlayLayer::keepInside(bounds, below, QSize(width(), wanted));
    } else {
        const int height = std::min(wanted, roomAbove);
        placed = sardel::OverlayLayer::keepInside(bounds, QPoint(below.x(), fieldTop.y() - height),
                                                  QSize(width(), height));
    }
    // The panel lives in the window: from the screen's coordinates to the window's.
    m_popup->setGeometry(QRect(top->mapFromGlobal(placed.topLeft()), placed.size()));
}

int CustomDropdown::popupHeight() const
{
    QListWidget *rows = list();
    if (!rows)
        return kPopupMaxHeight;
    QLineEdit *search = searchBox();
    int listHeight = 0;
    // Only visible rows count, and the sum stops once it reaches the cap, so a long list is not
    // measured to the end.
    for (int i = 0; i < rows->count() && listHeight < kPopupMaxHeight; ++i)
        if (!rows->item(i)->isHidden())
            listHeight += rows->sizeHintForRow(i);
    // The chrome is the top margin 8, the search box's height plus 8 of spacing, and the bottom
    // margin 8. For example, a search box 30 high with three visible rows of 47 gives 8 + 38 + 8 +
    // 141 = 195.
    const int chrome = 8 + (search ? search->sizeHint().height() + 8 : 0) + 8;
    return std::min(kPopupMaxHeight, chrome + listHeight);
}

void CustomDropdown::choose(const QString &item)
{
    // Closing comes before the handler runs, so the handler finds the list closed and `popup()`
    // null.
    closePopup();
    m_selected = item;
    update();
    // The handler may rebuild the screen and delete this control: call a copy, last.
    const auto handler = m_onChanged;
    if (handler)
        handler(item);
}

} // namespace korvo
