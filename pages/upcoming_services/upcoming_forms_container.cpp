/*
 * Runs the VIN and mileage part of the upcoming-services form. The caller hands in the two line
 * edits and two error callbacks. The container filters the fields, puts them in rounded boxes kept
 * across rebuilds, and each build lays out labels, error texts and a miles/kilometres switch
 * around them. A list of suggested VINs is gathered first from the local store, then from the back
 * end's report list. It opens as an overlay anchored under the VIN box, and eventFilter drives it
 * from the VIN field's keys. validate sets the error texts and reports them through the callbacks;
 * typing into a field clears its message again.
 */
#include "pages/upcoming_services/upcoming_forms_container.h"

#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/reading_direction.h"
#include "utils/text_styles.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/field_formatters.h"
#include "widgets/inter_text.h"
#include "widgets/lookup_line_edit.h"
#include "widgets/rounded_box.h"
#include "widgets/vin_chars_count.h"

#include <QCoroTask>
#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvo {

namespace {

namespace KORVO_UNIT {
constexpr int kIconSize = 28;
} // namespace KORVO_UNIT
// The exact length validate demands, and also the input limit on the VIN field.
constexpr int kVinLength = 17;
// The mileage field takes at most 8 digits, that is up to 99,999,999.
constexpr int kMileageDigits = 8;

// The miles/kilometres switch: on means kilometres. Both tracks are in the
// accent blue, so neither unit reads as the "off" one.
class UnitSwitch final : public QAbstractButton
{
public:
    UnitSwitch()
    {
        setObjectName(QStringLiteral("unitSwitch"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(52, 32);
        setAccessibleName(sardel::tr("a11y_kilometres"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The track is inset 2 pixels on each side and 6 pixels top and bottom. In the 52×32
        // switch that gives a 48×20 track with corner radius 10.
        const QRectF track = QRectF(rect()).adjusted(2, 6, -2, -6);
        QColor trackColour = brandBlue();
        // The same blue in both states; only the opacity tells them apart (255 checked, 150
        // unchecked).
        trackColour.setAlpha(isChecked() ? 255 : 150);
        painter.setPen(Qt::NoPen);
        painter.setBrush(trackColour);
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // The knob stands at the end of the unit it picks; that end mirrors right to left.
        const bool atEnd = isChecked() != (layoutDirection() == Qt::RightToLeft);
        const qreal d = height() - 4;
        // The knob diameter d is 28 for height 32. At the end it sits at x = 52 − 28 − 2 = 22,
        // otherwise at x = 2.
        const QRectF knob(atEnd ? width() - d - 2 : 2, 2, d, d);
        painter.setBrush(isChecked() ? brandBlue() : QColor(Qt::white));
        painter.setPen(QPen(brandBlue(), 1));
        painter.drawEllipse(knob);
    }
};

// One row of the suggestions list.
class SuggestionRow final : public QAbstractButton
{
public:
    SuggestionRow(const QString &vin, std::function<void()> onChoose)
    {
        setObjectName(QStringLiteral("suggestionRow"));
        setText(vin);
        setCursor(Qt::PointingHandCursor);
        // The focus stays in the VIN field; the arrow keys mark the current
        // row, which reads as checked.
        setFocusPolicy(Qt::NoFocus);
        // The row is checkable only so the current row can show as checked. The empty
        // nextCheckState below stops a click from toggling it; only moveCurrentRow changes it.
        setCheckable(true);
        setFixedHeight(UpcomingFormsContainer::kRowHeight);
        // The rows use the same text style as the lookup field, so a suggestion reads like the VIN
        // typed above it.
        setFont(InterText::fontFor(LookupLineEdit::lookupTextStyle(), vin));
        connect(this, &QAbstractButton::clicked, this, [onChoose = std::move(onChoose)] { onChoose(); });
    }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (isDown() || underMouse() || isChecked())
            painter.fillRect(rect(), QColor(0, 0, 0, isChecked() ? 20 : 10));
        painter.setPen(lightGrey());
        // A one-pixel separator along the bottom edge, inset 16 pixels on each side.
        painter.drawLine(QPoint(16, height() - 1), QPoint(width() - 16, height() - 1));
        painter.setPen(darkGrey());
        // A VIN is a left-to-right text: its side comes from the page's direction.
        painter.setLayoutDirection(layoutDirection());
        painter.drawText(rect().adjusted(20, 0, -20, 0), int(startAligned()), text());
    }
};

TextStyle labelStyle()
{
    return styled(18, QFont::Medium, darkGrey());
}

InterText *errorText(const QString &text, const char *name)
{
    auto *label = new InterText(text, styled(14, std::nullopt, QColor(Qt::red)));
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

} // namespace

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct UpcomingFormsContainer::Steps
{
    static sardel::Step<> loadSuggestions(UpcomingFormsContainer *self);
};

UpcomingFormsContainer::UpcomingFormsContainer(QLineEdit *vinField, QLineEdit *mileageField,
                                               std::function<void(bool)> setVinError,
                                               std::function<void(bool)> setMileageError, QWidget *parent)
    : sardel::View(parent)
    , m_app(&sardel::Providers::instance().lookup<AppProvider>())
    , m_vin(vinField)
    , m_mileage(mileageField)
    , m_setVinError(std::move(setVinError))
    , m_setMileageError(std::move(setMileageError))
{
    setObjectName(QStringLiteral("UpcomingFormsContainer"));
    listen(m_app);

    // The boxes and the fields in them are made once and kept. Each build only re-adds them to a
    // new layout, so the fields keep their text and focus.
    m_vinBox = keep(new RoundedBox(Qt::white, lightGrey()));
    m_vinBox->setObjectName(QStringLiteral("upcomingVinBox"));
    m_vinBox->setFixedHeight(kBoxHeight);
    auto *vinRow = new QHBoxLayout(m_vinBox);
    vinRow->setContentsMargins(20, 0, 12, 0);
    m_vin->setObjectName(QStringLiteral("upcomingVinField"));
    // The field accepts only ASCII letters and digits, up to 17 characters.
    installFormatters(m_vin, FormatterChain{std::make_shared<AllowCharactersFormatter>(QStringLiteral("[a-zA-Z0-9]")),
                                            std::make_shared<LengthLimitingTextInputFormatter>(kVinLength)});
    vinRow->addWidget(m_vin, 1);
    // A click anywhere in the box is a click into its field.
    m_vinBox->installEventFilter(this);
    m_listButton = new QToolButton(m_vinBox);
    m_listButton->setObjectName(QStringLiteral("upcomingListButton"));
    m_listButton->setAccessibleName(sardel::tr("a11y_suggestions"));
    m_listButton->setAutoRaise(true);
    m_listButton->setCursor(Qt::PointingHandCursor);
    m_listButton->setFocusPolicy(Qt::TabFocus);
    m_listButton->setIconSize(QSize(KORVO_UNIT::kIconSize, KORVO_UNIT::kIconSize));
    m_listButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_listButton, &QToolButton::clicked, this, &UpcomingFormsContainer::toggleList);
    vinRow->addWidget(m_listButton);
    connect(m_vin, &QLineEdit::textEdited, this, &UpcomingFormsContainer::onVinEdited);
    // The container also watches the field itself, for focus changes and the arrow, Escape and
    // Enter keys handled in eventFilter.
    m_vin->installEventFilter(this);

    m_mileageBox = keep(new RoundedBox(Qt::white, lightGrey()));
    m_mileageBox->setObjectName(QStringLiteral("upcomingMileageBox"));
    m_mileageBox->setFixedHeight(kBoxHeight);
    auto *mileageRow = new QHBoxLayout(m_mileageBox);
    mileageRow->setContentsMargins(20, 0, 12, 0);
    m_mileage->setObjectName(QStringLiteral("upcomingMileageField"));
    installFormatters(m_mileage,
                      FormatterChain{std::make_shared<AllowCharactersFormatter>(QStringLiteral("[0-9]")),
                                     std::make_shared<LengthLimitingTextInputFormatter>(kMileageDigits)});
    // Asks input methods such as on-screen keyboards for digits; the formatter above does the
    // actual filtering.
    m_mileage->setInputMethodHints(Qt::ImhDigitsOnly);
    mileageRow->addWidget(m_mileage, 1);
    m_mileageBox->installEventFilter(this);
    m_mileage->installEventFilter(this);
    // The only rule for the mileage is that it is there: the message goes with the first digit.
    connect(m_mileage, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The message is cleared only when there is one and the field is not empty. Emptying the
        // field again does not bring the message back until validate runs.
        if (text.isEmpty() || m_mileageErrorText.isEmpty())
            return;
        m_mileageErrorText.clear();
        if (m_setMileageError)
            m_setMileageError(false);
        markNeedsBuild();
    });

    // The store may be slow to answer: the loading starts once the form is placed.
    // The step binds to the page it is placed in, so it starts from the event
    // loop; a form gone before then starts nothing.
    QTimer::singleShot(0, this, [this] { Steps::loadSuggestions(this); });
}

UpcomingFormsContainer::~UpcomingFormsContainer()
{
    // The list panel sits in the root overlay layer, outside this widget's children, so it is
    // removed here together with the container.
    closeList();
}

QWidget *UpcomingFormsContainer::build()
{
    // A VIN entered elsewhere in the app arrives here unless the user is typing in the field.
    presetUnlessEditing(m_vin, m_app->vin);
    // The fields come from the caller and may be plain QLineEdits. The hints are set only when
    // they are LookupLineEdits.
    if (auto *field = qobject_cast<LookupLineEdit *>(m_vin))
        field->setHint(sardel::tr("enter_vin"));
    if (auto *field = qobject_cast<LookupLineEdit *>(m_mileage))
        field->setHint(QStringLiteral("10000 ") + sardel::tr(m_app->isKm ? "km" : "mi"));
    const bool focused = m_vin->hasFocus();
    // The chevron turns blue and is marked accented while the VIN field has focus. The focus
    // handling in eventFilter rebuilds so this follows.
    m_listButton->setProperty("accented", focused);
    m_listButton->setIcon(QIcon(sardel::IconFont::pixmap(sardel::IconSet::MaterialCommunityIcons,
                                                         m_listShown ? u"chevron-up" : u"chevron-down", KORVO_UNIT::kIconSize,
                                                         focused ? brandBlue() : darkGrey(), devicePixelRatioF())));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *vinLabel = new InterText(sardel::tr("enter_vin"), labelStyle());
    vinLabel->setObjectName(QStringLiteral("enterVinLabel"));
    column->addWidget(vinLabel);
    column->addWidget(m_vinBox);
    // The character count and the error message never show together: an error replaces the count.
    if (m_vinErrorText.isEmpty() && !m_vin->text().isEmpty())
        column->addWidget(new VinCharsCount(false, m_vin));
    if (!m_vinErrorText.isEmpty())
        column->addWidget(errorText(m_vinErrorText, "vinErrorText"));

    column->addSpacing(12);
    auto *mileageLabel = new InterText(sardel::tr("enter_mileage"), labelStyle());
    mileageLabel->setObjectName(QStringLiteral("enterMileageLabel"));
    column->addWidget(mileageLabel);
    column->addWidget(buildMileageRow());
    if (!m_mileageErrorText.isEmpty())
        column->addWidget(errorText(m_mileageErrorText, "mileageErrorText"));
    return content;
}

QWidget *UpcomingFormsContainer::buildMileageRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_mileageBox, 1);
    const TextStyle unitStyle = styled(18, QFont::Medium, darkGrey());
    auto *miles = new InterText(sardel::tr("mi"), unitStyle);
    miles->setObjectName(QStringLiteral("unitMiles"));
    layout->addWidget(miles);
    auto *unit = new UnitSwitch;
    // The state is set before the connection is made, so setting it does not call setIsKm back on
    // the provider.
    unit->setChecked(m_app->isKm);
    AppProvider *app = m_app;
    connect(unit, &QAbstractButton::toggled, this, [app](bool km) { app->setIsKm(km); });
    layout->addWidget(unit);
    auto *kilometres = new InterText(sardel::tr("km"), unitStyle);
    kilometres->setObjectName(QStringLiteral("unitKilometres"));
    layout->addWidget(kilometres);
    return row;
}

void UpcomingFormsContainer::validate()
{
    // The VIN is trimmed first, so the space check only catches spaces inside it. The checks run
    // in order and the first match wins. An example: a 16-character VIN gives "vin_must_have".
    const QString vin = m_vin->text().trimmed();
    const char *vinKey = nullptr;
    if (vin.isEmpty())
        vinKey = "vin_required";
    else if (vin.size() != kVinLength)
        vinKey = "vin_must_have";
    else if (vin.contains(QLatin1Char(' ')))
        vinKey = "vin_whitespace";
    m_vinErrorText = vinKey ? sardel::tr(vinKey) : QString();
    if (m_setVinError)
        m_setVinError(vinKey != nullptr);

    // The mileage is not trimmed; the only check is whether it is empty.
    const bool mileageMissing = m_mileage->text().isEmpty();
    m_mileageErrorText = mileageMissing ? sardel::tr("mileage_required") : QString();
    if (m_setMileageError)
        m_setMileageError(mileageMissing);
    markNeedsBuild();
}

void UpcomingFormsContainer::onVinEdited(const QString &text)
{
    // The message is cleared only by non-empty text. The provider gets every edit, including an
    // empty one.
    if (!text.isEmpty() && !m_vinErrorText.isEmpty()) {
        m_vinErrorText.clear();
        markNeedsBuild();
    }
    m_app->setVin(text);
}

bool UpcomingFormsContainer::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the box handle the press as well, after the focus has moved to its
    // field.
    if (event->type() == QEvent::MouseButtonPress && (watched == m_vinBox || watched == m_mileageBox)) {
        (watched == m_vinBox ? m_vin : m_mileage)->setFocus(Qt::MouseFocusReason);
        return false;
    }
    if (watched == m_vin) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            markNeedsBuild(); // the button's colour follows the focus
        // m_watchingFocus stays false until the suggestions are loaded, and while focusVinQuietly
        // runs. Until then focusing the field does not open the list.
        if (event->type() == QEvent::FocusIn && m_watchingFocus && !m_suggestions.isEmpty() && !m_listShown)
            openList();
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // The arrow keys are consumed even when there are no suggestions. Down or Up on a
            // closed list opens it.
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                moveCurrentRow(key == Qt::Key_Down ? 1 : -1);
                return true;
            }
            if (key == Qt::Key_Escape && m_listShown) {
                closeList();
                return true;
            }
            // Enter picks the highlighted row only when the list is open and the index is in
            // range. Otherwise the next branch closes the list and moves the focus to the mileage
            // field.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_listShown && m_currentRow >= 0
                && m_currentRow < m_suggestions.size()) {
                choose(m_suggestions[m_currentRow]);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (m_listShown)
                    closeList();
                m_mileage->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    } else if (watched == m_mileage && event->type() == QEvent::FocusIn && m_listShown) {
        // The list floats over the mileage field: it goes when the user moves there.
        closeList();
    }
    return sardel::View::eventFilter(watched, event);
}

sardel::Step<> UpcomingFormsContainer::Steps::loadSuggestions(UpcomingFormsContainer *self)
{
    co_await sardel::bindToScreen(self);
    DBProvider &db = sardel::Providers::instance().lookup<DBProvider>();
    AppProvider *app = self->m_app;
    // Both reads share one try. If the decode reports throw, the history reports are not read, and
    // whatever lists the store already holds are used.
    try {
        co_await db.getDecodeReports();
        co_await db.getHistoryReports();
    } catch (const std::exception &error) {
        printl(std::string("The stored VINs could not be read: ") + error.what(), LogType::error);
    }
    QStringList vins;
    // VINs from decode reports come first, in store order. A history VIN is added only if it is
    // not listed yet.
    for (const auto &report : db.decodeReports)
        vins << QString::fromStdString(report->vin);
    for (const Report &report : db.historyReports) {
        const QString vin = QString::fromStdString(report.vin);
        if (!vins.contains(vin))
            vins << vin;
    }
    self->m_suggestions = vins;
    // From here on, focusing the VIN field opens the list if there are suggestions.
    self->m_watchingFocus = true;
    self->markNeedsBuild();

    // The back end's list may hold reports the store has not seen yet.
    bool fetched = false;
    try {
        fetched = co_await app->getUserReports();
    } catch (const sardel::Abandoned &) {
        // The session ended meanwhile: the stored VINs are all there is.
    } catch (const std::exception &error) {
        printl(std::string("The report list could not be fetched: ") + error.what(), LogType::error);
    }
    // An abandoned session, an error or a false result all leave the suggestions as the store gave
    // them.
    if (!fetched)
        co_return;
    // The store's history is replaced by the back end's list before the new VINs are merged in.
    db.setHistoryReports(app->userReports);
    // New VINs are checked against the list as it stood before this merge.
    const QStringList before = self->m_suggestions;
    for (const Report &report : app->userReports) {
        const QString vin = QString::fromStdString(report.vin);
        if (!before.contains(vin))
            self->m_suggestions << vin;
    }
    self->markNeedsBuild();
}

// An example: 0 suggestions give 0; up to kMaxRows give kRowHeight per row; more than kMaxRows
// give the fixed kScrollingHeight, and the list scrolls.
int UpcomingFormsContainer::listHeight(int count)
{
    if (count <= 0)
        return 0;
    if (count <= kMaxRows)
        return kRowHeight * count;
    return kScrollingHeight;
}

QWidget *UpcomingFormsContainer::listPanel() const
{
    return m_listEntry ? m_listEntry->panel() : nullptr;
}

void UpcomingFormsContainer::toggleList()
{
    if (m_listShown)
        closeList();
    else
        openList();
    // The chevron belongs to the VIN box: after it the user types on in the VIN field.
    focusVinQuietly();
}

void UpcomingFormsContainer::focusVinQuietly()
{
    if (m_vin->hasFocus())
        return;
    // The flag is saved and restored, so the focus-in this causes does not reopen the list right
    // after the chevron closed it.
    const bool watching = m_watchingFocus;
    m_watchingFocus = false;
    m_vin->setFocus(Qt::OtherFocusReason);
    m_watchingFocus = watching;
}

void UpcomingFormsContainer::openList()
{
    sardel::OverlayLayer *layer = sardel::OverlayLayer::root();
    // The list is not opened without a root overlay layer, or when it is already shown.
    if (!layer || m_listShown)
        return;
    auto *panel = new RoundedBox(Qt::white, lightGrey());
    panel->setObjectName(QStringLiteral("upcomingSuggestions"));
    addDropShadow(panel, 10, QColor(0, 0, 0, 60), 3);
    // The width is the VIN box's width at the moment of opening; the anchor keeps it matched
    // afterwards. An empty suggestion list gives a panel 0 pixels tall.
    panel->setFixedSize(m_vinBox->width(), listHeight(int(m_suggestions.size())));
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new sardel::ScrollArea(panel);
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The rows hold a QPointer, so a click on a row after the container is gone does nothing.
    QPointer<UpcomingFormsContainer> self(this);
    for (const QString &vin : m_suggestions)
        column->addWidget(new SuggestionRow(vin, [self, vin] {
            if (self)
                self->choose(vin);
        }));
    column->addStretch();
    scroll->setContent(rows);
    box->addWidget(scroll);
    // The list starts under the text of the box, over its lower padding.
    m_listEntry = layer->insertAnchored(panel, m_vinBox, QPoint(0, kListTop));
    // As wide as the VIN box whatever the window does; when the layer closes
    // the list itself (its box scrolled away, no room under it), the chevron follows.
    m_listEntry->setWidthFollowsAnchor();
    // Keeps m_listShown in step when the layer removes the list on its own, and rebuilds so the
    // chevron points down again.
    connect(m_listEntry, &sardel::OverlayEntry::removed, this, [this] {
        if (m_listShown) {
            m_listShown = false;
            markNeedsBuild();
        }
    });
    // The layer may have removed the entry at once; the list then counts as not shown.
    m_listShown = !m_listEntry->isRemoved();
    markNeedsBuild();
}

void UpcomingFormsContainer::moveCurrentRow(int step)
{
    if (m_suggestions.isEmpty())
        return;
    if (!m_listShown) {
        openList();
        // The current row is reset when the list opens, so the first Down lands on row 0.
        m_currentRow = -1;
    }
    // The index is clamped to the list. An example: with 5 suggestions and row 4 current, Down
    // gives clamp(5, 0, 4), which stays at 4; Up from row 0 stays at 0.
    m_currentRow = std::clamp(m_currentRow + step, 0, int(m_suggestions.size()) - 1);
    if (QWidget *panel = listPanel()) {
        // Rows are found by their object name, in creation order, so index i matches
        // m_suggestions[i].
        const auto rows = panel->findChildren<QAbstractButton *>(QStringLiteral("suggestionRow"));
        for (int i = 0; i < rows.size(); ++i) {
            rows[i]->setChecked(i == m_currentRow);
            if (i != m_currentRow)
                continue;
            // Walks up to the nearest enclosing QScrollArea, the list's own, and scrolls the
            // chosen row into view.
            for (QWidget *w = rows[i]->parentWidget(); w; w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w)) {
                    area->ensureWidgetVisible(rows[i]);
                    break;
                }
        }
    }
}

void UpcomingFormsContainer::closeList()
{
    m_currentRow = -1;
    // The entry is removed and the pointer dropped, so a second call does nothing more.
    if (m_listEntry)
        m_listEntry->remove();
    m_listEntry = nullptr;
    if (m_listShown) {
        m_listShown = false;
        markNeedsBuild();
    }
}

void UpcomingFormsContainer::choose(const QString &vin)
{
    // The provider is given the VIN directly here, not through onVinEdited.
    m_app->setVin(vin);
    FormatterChainValidator::setTextUnformatted(m_vin, vin);
    // Puts the cursor after the last character, so typing continues at the end of the chosen VIN.
    m_vin->setCursorPosition(int(m_vin->text().size()));
    closeList();
}

} // namespace korvo
