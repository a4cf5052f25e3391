/*
 * Builds the licence-plate search form: a plate field and a state picker side by side, their error
 * messages, and the button that starts the search. LicenseForm and StatesDropDown are sardel views
 * tied to the AppProvider and laid out by build(). The plate and state live in the provider: the
 * field's edits and the picker's choice write them, and making a form clears both. check() needs
 * the device online, sets both validity flags, and for a valid pair decodes the plate and pushes a
 * SearchScreen that slides in from the right. StatePicker draws its own closed state and opens its
 * list in the overlay layer.
 */
#include "pages/search/license_form.h"
#include "widgets/field_formatters.h"
#include "widgets/rounded_box.h"

#include "pages/search/search_screen.h"
#include "pages/search/vin_form.h"
#include "providers/app_provider.h"
#include "sardel/ui/animation.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/data_and_patterns.h"
#include "utils/text_styles.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/inter_text.h"
#include "widgets/lookup_line_edit.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/primary_button.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QListWidget>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace korvo {

namespace {

// Size of the arrow glyph, and the width kept for it at the field's end.
constexpr int kArrowSize = 30;
// Size of the list entries and the hint; kChosenSize is the smaller size of a chosen state in the
// closed field.
constexpr qreal kEntrySize = 22;
constexpr qreal kChosenSize = 16;
// Length of the search screen's slide-in.
constexpr int kSlideMs = 300;


// The closed picker without an underline: the chosen state in dark grey, or
// the hint shrunk to fit, and the drop-down arrow at the end.
class StatePicker final : public QComboBox
{
public:
    StatePicker()
    {
        setObjectName(QStringLiteral("dropdown"));
        setCursor(Qt::PointingHandCursor);
        setFont(InterText::fontFor(styled(kEntrySize, std::nullopt, Qt::black)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Sized for four characters with AdjustToMinimumContentsLengthWithIcon, so the hint does
        // not grow to the longest state name.
        setMinimumContentsLength(4);
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    // Takes the overlay list away with the picker, so no list outlives it.
    ~StatePicker() override { hidePopup(); }

    // The list opens in the window's overlay layer under the field, a few
    // entries high; a tap beside it closes it.
    void showPopup() override
    {
        sardel::OverlayLayer *layer = sardel::OverlayLayer::root();
        // An open list, or a window with no overlay layer, makes this a no-op; a second open never
        // stacks a second list.
        if (m_list || !layer)
            return;
        auto *list = new QListWidget;
        list->setObjectName(QStringLiteral("dropdownList"));
        list->setFont(font());
        list->setStyleSheet(QStringLiteral(
            "QListView { background: white; border: 1px solid #BDBDBD; outline: none; }"
            "QListView::item { padding: 6px 16px; color: black; border-bottom: 1px solid #EEEEEE; }"
            "QListView::item:hover, QListView::item:selected { background: #E3F0F7; color: black; }"
            "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px; }"
            "QScrollBar::handle:vertical { background: #BDBDBD; border-radius: 2px; min-height: 30px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
        // The list is refilled from the items at each opening.
        for (int i = 0; i < count(); ++i)
            list->addItem(itemText(i));
        if (currentIndex() >= 0)
            list->setCurrentRow(currentIndex());
        // At most kVisibleEntries rows tall; e.g. 50 states at 40 a row give 8 * 40 + 2 = 322, and
        // the list scrolls.
        const int rows = std::min(count(), kVisibleEntries);
        // A row height of 0 or less, as for an empty list, is replaced by 40.
        const int rowHeight = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : 40;
        // The extra 2 leaves room for the 1px border on each side; the x offset of -1 below lines
        // it up with the field's edges.
        list->setFixedSize(width() + 2, rows * rowHeight + 2);
        // The handlers hold a QPointer, so a click or an outside tap after the picker is deleted
        // does nothing.
        QPointer<StatePicker> self(this);
        connect(list, &QListWidget::itemClicked, this, [self, list](QListWidgetItem *item) {
            if (!self)
                return;
            // The row is read before hidePopup takes the list away.
            const int index = list->row(item);
            self->hidePopup();
            self->setCurrentIndex(index);
            // Emitted by hand because the choice bypasses QComboBox's own popup; StatesDropDown
            // stores the state on it.
            Q_EMIT self->activated(index);
        });
        m_list = list;
        // Anchored one pixel left of the field and one below its bottom; a tap outside runs the
        // closing lambda.
        m_entry = layer->insertAnchored(list, this, QPoint(-1, height() + 1), [self] {
            if (self)
                self->hidePopup();
        });
        m_entry->setWidthFollowsAnchor(2);
        // The chosen state is centred in the list, so it shows even beyond the eighth entry.
        if (currentIndex() >= 0)
            list->scrollToItem(list->currentItem(), QAbstractItemView::PositionAtCenter);
    }
    void hidePopup() override
    {
        // Both pointers are cleared, so the next showPopup builds a fresh list.
        if (m_entry)
            m_entry->remove();
        m_entry = nullptr;
        m_list = nullptr;
    }
    QListWidget *popupList() const { return m_list; }

    static constexpr int kVisibleEntries = 8;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const Qt::LayoutDirection direction = layoutDirection();
        // 16 on the side the text starts from, 8 beyond the arrow: mirrored
        // here, since visualRect below mirrors only inside this area.
        const QRect area = direction == Qt::RightToLeft ? rect().adjusted(8, 0, -16, 0) : rect().adjusted(16, 0, -8, 0);
        const QRect arrowRect =
            QStyle::visualRect(direction, area, QRect(area.right() - kArrowSize + 1, area.top(), kArrowSize, area.height()));
        // The text takes the rest less 8 before the arrow; e.g. a 300 wide field gives a 276 area
        // and 276 - 30 - 8 = 238 for the text.
        const QRect textRect =
            QStyle::visualRect(direction, area, QRect(area.left(), area.top(), area.width() - kArrowSize - 8, area.height()));
        const int align = int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter));
        // No current index means no state chosen, so the hint is drawn.
        if (currentIndex() < 0) {
            // The hint at its size, or smaller when it does not fit.
            QFont hint = InterText::fontFor(styled(kEntrySize, std::nullopt, Qt::black));
            const int needed = QFontMetrics(hint).horizontalAdvance(placeholderText());
            // Shrunk in proportion to the room: a hint needing 300 in a 238 wide area gets
            // floor(22 * 238 / 300) = 17 pixels, never below 1.
            if (needed > textRect.width() && needed > 0)
                hint.setPixelSize(std::max(1, int(std::floor(kEntrySize * textRect.width() / needed))));
            painter.setFont(hint);
            painter.setPen(QColor(0xFF9E9E9E));
            painter.drawText(textRect, align, placeholderText());
        } else {
            const QFont chosen = InterText::fontFor(styled(kChosenSize, std::nullopt, darkGrey()));
            painter.setFont(chosen);
            painter.setPen(darkGrey());
            // A name too long for the area ends in an ellipsis on the right.
            painter.drawText(textRect, align, QFontMetrics(chosen).elidedText(currentText(), Qt::ElideRight, textRect.width()));
        }
        painter.setFont(sardel::IconFont::font(sardel::IconSet::MaterialCommunityIcons, kArrowSize));
        painter.setPen(darkGrey());
        painter.drawText(arrowRect, Qt::AlignCenter,
                         sardel::IconFont::glyph(sardel::IconSet::MaterialCommunityIcons, u"menu-down"));
    }
    // The state changes only by choosing from the opened list, never by
    // scrolling past the control.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }

private:
    QPointer<sardel::OverlayEntry> m_entry;
    QPointer<QListWidget> m_list;
};

// Slides a screen just opened in from the right.
void slideIn(QWidget *screen)
{
    QPointer<QWidget> target(screen);
    // Eases a factor from 1.0 to 0.0: at 1 the screen sits a full width to the right, at 0 in
    // place; e.g. 0.25 of a 400 wide screen puts it at x 100. y is kept.
    sardel::Animation::once(screen, 1.0, 0.0, kSlideMs, QEasingCurve::OutCubic, [target](double value) {
        // A screen closed mid-slide stops the updates.
        if (target)
            target->move(int(std::lround(value * target->width())), target->y());
    });
}

} // namespace

StatesDropDown::StatesDropDown(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("StatesDropDown"));
    m_app = &sardel::Providers::instance().lookup<AppProvider>();
    listen(m_app);
    // Each entry's "name" is read as a string; at() throws for an entry without one.
    for (const auto &state : usaStates())
        m_entries << QString::fromStdString(state.at("name").get<std::string>());
    // The picker is made once here, and each build() places the same one again.
    m_combo = keep(new StatePicker);
    m_combo->addItems(m_entries);
    AppProvider *app = m_app;
    // activated fires only for a user's choice (or by hand from the list), so build() setting the
    // index never writes back to the provider.
    connect(m_combo, &QComboBox::activated, this, [app, combo = m_combo](int index) {
        app->setSelectedState(combo->itemText(index));
    });
}

QWidget *StatesDropDown::build()
{
    auto *box = new RoundedBox(Qt::white, lightDarkGrey());
    box->setObjectName(QStringLiteral("dropdownBox"));
    box->setMinimumHeight(kBoxHeight);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(1, 1, 1, 1);
    m_combo->setPlaceholderText(sardel::tr("select_state"));
    // The provider's state rules: an empty state, or a name not among the entries, gives -1, which
    // shows the hint.
    const int index = m_app->selectedState.isEmpty() ? -1 : int(m_entries.indexOf(m_app->selectedState));
    // Set only when it differs, so a rebuild leaves an unchanged choice alone.
    if (m_combo->currentIndex() != index)
        m_combo->setCurrentIndex(index);
    layout->addWidget(m_combo);
    return box;
}

LicenseForm::LicenseForm(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("LicenseForm"));
    m_app = &sardel::Providers::instance().lookup<AppProvider>();
    listen(m_app);

    auto *field = new LookupLineEdit(sardel::tr("enter_plate"));
    field->setObjectName(QStringLiteral("licensefield"));
    // Capitals are only asked of the input method; onChanged stores the plate upper-cased.
    field->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhPreferUppercase);
    installFormatters(field, plateFieldFormatters());
    m_controller = field;
    // textEdited fires only for the user's edits, so text put in by preset() does not call
    // onChanged.
    connect(field, &QLineEdit::textEdited, this, &LicenseForm::onChanged);
    connect(field, &QLineEdit::returnPressed, this, [this] { check(); });

    auto *box = new RoundedBox(Qt::white, QColor(0xFF9E9E9E));
    box->setObjectName(QStringLiteral("licenseBox"));
    box->setFixedHeight(kBoxHeight);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(20, 0, 20, 0);
    row->addWidget(field);
    m_plateBox = keep(box);
    m_dropDown = keep(new StatesDropDown);

    // Opening step: every plate form starts with no plate and no state.
    m_app->setLicensePlate(QString());
    // With the state cleared too, the picker shows its hint until a state is chosen.
    m_app->setSelectedState(QString());
}

void LicenseForm::preset(AppProvider &app)
{
    presetUnlessEditing(m_controller, app.licensePlate);
}

QWidget *LicenseForm::build()
{
    preset(*m_app);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    // Both flags come from the last check; a message shows only under the half that failed.
    const bool plateMessage = !m_isPlateValid;
    const bool stateMessage = !m_isStateSelected;
    auto message = [](const QString &text, const char *name) {
        auto *label = new InterText(text, styled(12, std::nullopt, Qt::red));
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        return label;
    };
    // One half: its box, then its message, or a kMessageSpace gap when only the other half shows
    // one, so the two boxes stay level.
    auto half = [&](QWidget *box, bool shows, bool otherShows, const QString &text, const char *name) {
        auto *part = new QWidget;
        auto *layout = new QVBoxLayout(part);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(box);
        if (shows)
            layout->addWidget(message(text, name));
        else if (otherShows)
            layout->addSpacing(kMessageSpace);
        layout->addStretch();
        return part;
    };
    // The border turns red while the plate is invalid; m_plateBox is a RoundedBox because the
    // constructor made it one.
    static_cast<RoundedBox *>(m_plateBox)->setBorder(m_isPlateValid ? QColor(0xFF9E9E9E) : QColor(Qt::red));
    if (auto *field = qobject_cast<LookupLineEdit *>(m_controller))
        field->setHint(sardel::tr("enter_plate"));
    auto *stateArea = new QWidget;
    stateArea->setFixedHeight(kBoxHeight);
    auto *stateLayout = new QVBoxLayout(stateArea);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    stateLayout->addWidget(m_dropDown);

    auto *row = new QHBoxLayout;
    row->setSpacing(20);
    // Equal stretches share the row between the halves; the plate message is m_message from
    // validate(), the state message is always "select_state".
    row->addWidget(half(m_plateBox, plateMessage, stateMessage, m_message, "plateMessage"), 1);
    row->addWidget(half(stateArea, stateMessage, plateMessage, sardel::tr("select_state"), "stateMessage"), 1);
    column->addLayout(row);

    auto *checkBox = new QWidget;
    checkBox->setObjectName(QStringLiteral("checkplate"));
    auto *checkLayout = new QVBoxLayout(checkBox);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    auto *check = new PrimaryButton([this] { this->check(); }, std::nullopt, kBoxHeight, sardel::tr("check_your_plate"));
    check->setObjectName(QStringLiteral("checkPlateButton"));
    checkLayout->addWidget(check);
    column->addWidget(checkBox);

    // Added only when buildCreditsLine returns a line.
    if (QWidget *credits = buildCreditsLine(*m_app))
        column->addWidget(credits);
    return content;
}

void LicenseForm::onChanged(const QString &text)
{
    // Typing after an error clears the message text and rebuilds; m_isPlateValid keeps its value
    // until the next check.
    if (!m_message.isEmpty())
        setMessage();
    // The provider holds the plate upper-cased, whatever case the field shows.
    m_app->setLicensePlate(text.toUpper());
}

void LicenseForm::setStateSelected(bool selected)
{
    m_isStateSelected = selected;
    markNeedsBuild();
}

void LicenseForm::setMessage()
{
    m_message.clear();
    markNeedsBuild();
}

void LicenseForm::validate()
{
    // Counts the field's text as it stands; e.g. "ABC12" (5) passes, "AB1" (3) and a 9-character
    // plate do not.
    const int n = int(m_controller->text().size());
    if (n == 0) {
        m_isPlateValid = false;
        m_message = sardel::tr("please_enter_plate");
    } else if (n >= 5 && n <= 8) {
        m_isPlateValid = true;
    } else {
        // 1 to 4, 9 or 10 as typed; a longer plate put in from the shared state counts the same.
        m_isPlateValid = false;
        m_message = sardel::tr("plate_must_have");
    }
    // Every outcome rebuilds, so the border and message follow at once.
    markNeedsBuild();
}

void LicenseForm::check()
{
    // Offline nothing is checked; the offline modal opens only when no snackbar is showing, so it
    // does not pile onto one.
    if (!m_app->isOnline) {
        const sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
        if (!snackbars || !snackbars->hasSnackbars())
            showOfflineModal();
        return;
    }
    // Both flags are set before either is tested, so the plate and state messages can show
    // together.
    setStateSelected(!m_app->selectedState.isEmpty());
    validate();
    if (!m_isPlateValid || !m_isStateSelected)
        return;
    // decodePlate gets the field's own text before the SearchScreen is pushed.
    m_app->decodePlate(m_controller->text());
    // Without a navigator above the form, the plate is still decoded but no screen opens.
    if (sardel::Navigator *navigator = sardel::Navigator::of(this)) {
        auto *screen = new SearchScreen();
        navigator->push(screen);
        // Pushed first, then moved in from a full width to the right.
        slideIn(screen);
    }
}

} // namespace korvo
