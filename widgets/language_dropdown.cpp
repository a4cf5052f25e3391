#include "widgets/language_dropdown.h"

#include "providers/app_provider.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "widgets/inter_text.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtMath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace korvo {

namespace {

constexpr const char *kClosedTextColour = "closedTextColour";


namespace KORVO_UNIT {
constexpr int kIconSize = 24;
} // namespace KORVO_UNIT
constexpr int kListMaxHeight = 320;
constexpr int kListMargin = 4;
// Material Design Icons: "web" (the globe that stands for languages) and "menu-down".
constexpr char16_t kLanguageIcon = 0xF59F;
constexpr char16_t kArrowIcon = 0xF35D;

QFont iconFont()
{
    QFont font(QStringLiteral("Material Design Icons"));
    font.setPixelSize(KORVO_UNIT::kIconSize);
    return font;
}

QColor accentColour()
{
    if (const sardel::AppRoot *root = sardel::AppRoot::instance())
        return root->theme().accent;
    return QColor(0xFF0071BC);
}

// A drop-down drawn without a frame or underline: the selected item (or the
// hint) and the arrow icon in the accent colour.
class PickerBox final : public QComboBox
{
public:
    explicit PickerBox(QWidget *parent = nullptr)
        : QComboBox(parent)
    {
        setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    ~PickerBox() override { hidePopup(); }

    // The list opens as a panel inside the window, raised over the screens,
    // rather than the toolkit's pop-up window: an X server without a
    // compositor shows a second window that lies wholly over the first (the
    // list opened upwards from the footer) as a black box.
    void showPopup() override
    {
        if (m_panel)
            return;
        QWidget *top = window();
        auto *panel = new QWidget(top);
        panel->setObjectName(QStringLiteral("languageListPanel"));
        panel->setAttribute(Qt::WA_NoMousePropagation);
        panel->setAutoFillBackground(true);
        panel->setLayoutDirection(layoutDirection());
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, Qt::white);
        panel->setPalette(palette);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(kListMargin, kListMargin, kListMargin, kListMargin);
        auto *list = new QListWidget(panel);
        list->setObjectName(QStringLiteral("languageList"));
        list->setFrameShape(QFrame::NoFrame);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFont(font());
        for (int i = 0; i < count(); ++i) {
            auto *row = new QListWidgetItem(itemText(i), list);
            row->setData(Qt::FontRole, itemData(i, Qt::FontRole));
        }
        list->setCurrentRow(currentIndex());
        layout->addWidget(list);
        connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem *row) { choose(list->row(row)); });
        connect(list, &QListWidget::itemActivated, this, [this, list](QListWidgetItem *row) { choose(list->row(row)); });
        m_panel = panel;
        m_list = list;
        // A press anywhere else closes the list, as a menu's would.
        qApp->installEventFilter(this);
        placeList();
        panel->show();
        panel->raise();
        list->setFocus(Qt::PopupFocusReason);
    }

    void hidePopup() override
    {
        if (!m_panel)
            return;
        qApp->removeEventFilter(this);
        const bool hadFocus = m_panel->isAncestorOf(QApplication::focusWidget());
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
        m_list = nullptr;
        if (hadFocus && isVisible())
            setFocus(Qt::PopupFocusReason);
    }

    QListWidget *openList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const Qt::LayoutDirection direction = layoutDirection();
        const QRect arrowRect = QStyle::visualRect(
            direction, area, QRect(area.right() - KORVO_UNIT::kIconSize + 1, area.top(), KORVO_UNIT::kIconSize, area.height()));
        const QRect textRect = QStyle::visualRect(
            direction, area, QRect(area.left(), area.top(), area.width() - KORVO_UNIT::kIconSize, area.height()));

        const bool hint = currentIndex() < 0;
        const QVariant itemFont = hint ? QVariant() : itemData(currentIndex(), Qt::FontRole);
        const QFont textFont = itemFont.canConvert<QFont>() ? itemFont.value<QFont>() : font();
        const QString text = hint ? placeholderText() : currentText();
        painter.setFont(textFont);
        const QColor own = property(kClosedTextColour).value<QColor>();
        painter.setPen(own.isValid() ? (hint ? QColor(own.red(), own.green(), own.blue(), 170) : own)
                                     : palette().color(hint ? QPalette::PlaceholderText : QPalette::Text));
        // A text wider than the box (the hint in some fonts) wraps, and
        // shrinks when two lines do not fit the height: no word is cut.
        const int align = int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextWordWrap;
        painter.setFont(fontFitting(textFont, textRect, align, text));
        painter.drawText(textRect, align, text);

        painter.setFont(iconFont());
        painter.setPen(accentColour());
        painter.drawText(arrowRect, Qt::AlignCenter, QString(QChar(kArrowIcon)));
    }

    // As wide as the widest item or the hint, as Qt sizes a box that adjusts
    // to its contents, but never wider than the box may be: the items are
    // measured only until one fills it. The names written in other scripts
    // need fonts of their own, whose loading took milliseconds of the main
    // page's first showing, while the first item alone usually fills the box.
    QSize sizeHint() const override
    {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QFontMetrics metrics = fontMetrics();
        const auto styled = [&](int textWidth) {
            const QSize text(textWidth, std::max(qCeil(QFontMetricsF(metrics).height()), 14) + 2);
            return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
        };
        int widest = placeholderText().isEmpty() ? 0 : metrics.boundingRect(placeholderText()).width();
        if (count() == 0)
            widest = std::max(widest, 7 * metrics.horizontalAdvance(QLatin1Char('x')));
        for (int i = 0; i < count() && styled(widest).width() < maximumWidth(); ++i)
            widest = std::max(widest, metrics.boundingRect(itemText(i)).width());
        return styled(widest);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The language changes only by picking from the opened menu or the keys,
    // never by scrolling past the control.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }

    // A rebuild of the view around it moves the box into new content, which
    // hides it for a moment: an opened list closes only if it stays hidden.
    void hideEvent(QHideEvent *) override
    {
        QTimer::singleShot(0, this, [this] {
            if (!isVisible())
                hidePopup();
        });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *target = qobject_cast<QWidget *>(watched);
        if (!m_panel || !target)
            return QComboBox::eventFilter(watched, event);
        const bool inside = target == m_panel || m_panel->isAncestorOf(target);
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) && !inside) {
            hidePopup();
            // A press on the box itself only closes the list.
            return target == this;
        }
        if (event->type() == QEvent::KeyPress && inside && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            hidePopup();
            return true;
        }
        return QComboBox::eventFilter(watched, event);
    }

private:
    void choose(int index)
    {
        hidePopup();
        setCurrentIndex(index);
        // As the toolkit's own list does: the owner may rebuild around the box.
        Q_EMIT activated(index);
    }

    // Under the box where the window has room for the whole list, else above it.
    void placeList()
    {
        const QWidget *top = window();
        const QRect bounds(top->mapToGlobal(QPoint(0, 0)), top->size());
        int listHeight = 0;
        for (int i = 0; i < m_list->count(); ++i)
            listHeight += m_list->sizeHintForRow(i);
        const int wanted = std::min(kListMaxHeight, listHeight + 2 * kListMargin + 2);
        const int wide = std::max(width(), m_list->sizeHintForColumn(0) + 2 * kListMargin +
                                               m_list->verticalScrollBar()->sizeHint().width());
        // The list starts where the box starts in reading order.
        const QPoint fieldTop = mapToGlobal(QPoint(isRightToLeft() ? width() - wide : 0, 0));
        const QPoint below = fieldTop + QPoint(0, height());
        const int roomBelow = bounds.bottom() + 1 - below.y();
        const int roomAbove = fieldTop.y() - bounds.top();
        const QRect placed = roomBelow >= wanted || roomBelow >= roomAbove
                                 ? sardel::OverlayLayer::keepInside(bounds, below, QSize(wide, std::min(wanted, roomBelow)))
                                 : sardel::OverlayLayer::keepInside(bounds, QPoint(below.x(), fieldTop.y() - std::min(wanted, roomAbove)),
                                                                    QSize(wide, std::min(wanted, roomAbove)));
        m_panel->setGeometry(QRect(top->mapFromGlobal(placed.topLeft()), placed.size()));
    }

    QPointer<QWidget> m_panel;
    QPointer<QListWidget> m_list;
};

} // namespace

LanguageDropdown::LanguageDropdown(QWidget *parent)
    : View(parent)
{
    // Made once: a rebuild (a new locale, the stored value read) must not close
    // an opened list or drop the choice.
    auto *combo = keep(new PickerBox());
    combo->setObjectName(QStringLiteral("languageBox"));
    combo->setFont(InterText::fontFor());
    combo->setMaximumWidth(kMaxWidth);
    // Each item names its language in that language, the same in every locale.
    for (const QString &name : items()) {
        combo->addItem(name);
        combo->setItemData(combo->count() - 1, InterText::fontFor(), Qt::FontRole);
    }
    combo->setCurrentIndex(-1);
    connect(combo, &QComboBox::activated, this, [this, combo](int index) { onChanged(combo->itemText(index)); });
    m_combo = combo;
    readStoredLanguage();
}

QListWidget *LanguageDropdown::openList() const
{
    return m_combo ? static_cast<PickerBox *>(m_combo.data())->openList() : nullptr;
}

QStringList LanguageDropdown::items()
{
    QStringList list{kSystemDefault};
    for (const QString &name : LocalizationService::langs())
        if (!list.contains(name))
            list.append(name);
    return list;
}

sardel::Step<> LanguageDropdown::readStoredLanguage()
{
    co_await sardel::bindTo(this);
    const QString stored = co_await LocalizationService::getLangFromPrefs();
    m_value = stored;
    markNeedsBuild();
}

QWidget *LanguageDropdown::build()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *icon = new QLabel(QString(QChar(kLanguageIcon)), row);
    icon->setFont(iconFont());
    if (m_textColour.isValid()) {
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, m_textColour);
        icon->setPalette(palette);
    }
    layout->addWidget(icon);

    QComboBox *combo = m_combo;
    // Only the closed field takes the colour; the opened list keeps its own.
    combo->setProperty(kClosedTextColour, m_textColour.isValid() ? QVariant(m_textColour) : QVariant());
    combo->setPlaceholderText(sardel::tr("Select language"));
    // A value that is none of the items leaves the hint showing.
    const int index = m_value ? int(items().indexOf(*m_value)) : -1;
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index);
    combo->update();
    layout->addWidget(combo);
    layout->addStretch(1);
    return row;
}

void LanguageDropdown::setTextColour(const QColor &colour)
{
    m_textColour = colour;
    markNeedsBuild();
}

void LanguageDropdown::onChanged(const QString &value)
{
    AppProvider &app = sardel::Providers::instance().lookup<AppProvider>();
    if (value == kSystemDefault) {
        LocalizationService::clearLocale();
        const QString lang = LocalizationService::getLangFromLocale();
        // Not stored: "lang" stays absent, so the next start matches the system language again.
        LocalizationService::changeLocale(lang, false);
        app.setLanguage(lang);
        m_value = kSystemDefault;
    } else {
        LocalizationService::changeLocale(value);
        m_value = value;
        app.setLanguage(value);
    }
    markNeedsBuild();
}

} // namespace korvo
