/*
 * Runs the page shown for a VIN that failed: the user retypes it or picks one of the back end's
 * suggestions for it. The constructor puts the app's VIN in the field and remembers it as the
 * failed one. On the next event-loop turn it loads suggestions through getSuggestions. The setters
 * change state and ask for a rebuild only while the screen is on show, and build reads that state
 * to choose the field's icon, the message and the suggestion area. search validates, may confirm a
 * doubtful VIN with rawVinDecode, then starts the app's car search and replaces this screen with
 * SearchScreen.
 */
#include "pages/error_vin/error_vin_screen.h"

#include "models/record_error.h"
#include "pages/screen_support.h"
#include "pages/search/search_screen.h"
#include "providers/app_provider.h"
#include "sardel/ui/animation.h"
#include "sardel/ui/arc_spinner.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/palette.h"
#include "utils/reading_direction.h"
#include "utils/text_styles.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/field_formatters.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/lookup_line_edit.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/or_divider.h"
#include "widgets/primary_button.h"
#include "widgets/rounded_box.h"
#include "widgets/vin_chars_count.h"

#include <QApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

// Height of the rounded box that frames the VIN field and its result icon.
constexpr int kFieldBoxHeight = 70;
// Side of the clear and done icons; the clear button adds 8, so it is 34 square.
constexpr int kResultIconSize = 26;

// Gives nullptr when the provider lookup throws std::logic_error; each use of m_app in this screen
// checks it first, directly or through its caller.
AppProvider *sharedState()
{
    try {
        return &sardel::Providers::instance().lookup<AppProvider>();
    } catch (const std::logic_error &) {
        return nullptr;
    }
}

// The small progress indicators of the screen: the arc a tenth of the size wide.
QWidget *spinner(int size, const QColor &colour)
{
    // A 22 px spinner gets a 2.2 px pen and a 32 px one 3.2 px; below 20 px the floor of 2 holds.
    const qreal pen = std::max(2.0, size / 10.0);
    auto *arc = new sardel::ArcSpinner(size, colour, pen, pen);
    arc->setObjectName(QStringLiteral("spinner"));
    return arc;
}

// One line of text whose font shrinks (never grows) until the line fits.
class ShrinkToFitText final : public QWidget
{
public:
    ShrinkToFitText(QString text, const TextStyle &style)
        : m_text(std::move(text))
        , m_font(InterText::fontFor(style))
        , m_colour(style.color.value_or(Qt::black))
    {
        // An ignored width lets the layout give the line any width, so a long name never widens
        // the row; the height stays that of the unshrunk font.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(m_font).height());
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QFont font = m_font;
        const int natural = QFontMetrics(font).horizontalAdvance(m_text);
        // Example: a natural width of 300 in a 240 wide widget gives scale 0.8, so a font of size
        // 15 is drawn at 12; the pixel or point size is scaled, whichever the font uses, and never
        // below 1.
        if (natural > width() && natural > 0) {
            const qreal scale = qreal(width()) / natural;
            if (font.pixelSize() > 0)
                font.setPixelSize(std::max(1, int(font.pixelSize() * scale)));
            else
                font.setPointSizeF(std::max(1.0, font.pointSizeF() * scale));
        }
        QPainter painter(this);
        painter.setFont(font);
        painter.setPen(m_colour);
        // Placed on the side the other texts of the row take (the right on an
        // Arabic page: the painter does not mirror a leading alignment by
        // itself); read in the text's own direction, so a year before a
        // Latin name stays in front.
        QTextOption option(startAligned());
        option.setTextDirection(m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(rect()), m_text, option);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_colour;
};

// Transparent, borderless button with a pointing cursor; callers put their icon in it through a
// layout of their own.
QPushButton *flatButton(const char *objectName)
{
    auto *button = new QPushButton;
    button->setObjectName(QString::fromLatin1(objectName));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    return button;
}

// The live chat opens in the browser; a failure to open it reaches only the console.
QCoro::Task<> startChat(AppProvider *app)
{
    try {
        co_await app->startLiveChat();
    } catch (const std::exception &failure) {
        printl(QStringLiteral("Live chat not opened: ") + QString::fromUtf8(failure.what()), LogType::error);
    }
}

} // namespace


ErrorVinScreen::ErrorVinScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(sharedState())
{
    setObjectName(QStringLiteral("ErrorVinScreen"));
    // Shown as bullet lines by _buildTipsSection, in this order.
    m_tips << sardel::tr("VIN number must contain 17 characters")
           << sardel::tr("The VIN number cannot contain the letters i (I), o (O), q (Q)")
           << sardel::tr("Write the VIN number in groups of 3 with no spaces to avoid typos");

    // The scroll area and the field outlive each build, so the typed text stays while the page is
    // rebuilt around them.
    m_scroll = keep(new sardel::ScrollArea);
    m_scroll->setObjectName(QStringLiteral("errorVinScroll"));
    m_field = keep(new LookupLineEdit(QString()));
    m_field->setObjectName(QStringLiteral("vinfield"));
    installFormatters(m_field, vinFieldFormatters());
    // The counter under the field follows every edit.
    connect(m_field, &QLineEdit::textChanged, this, [this] { markNeedsBuild(); });

    // Opening step.
    if (m_app && !m_app->vin.isEmpty()) {
        // The failed VIN is refused again by vinValidator at 17 characters and left out of the
        // suggestions handed to the lookup.
        FormatterChainValidator::setTextUnformatted(m_field, m_app->vin);
        m_failedVin = m_app->vin;
    }
    // Once the opener has put the screen on its stack: the loading flag is only
    // set while the screen is on show.
    QTimer::singleShot(0, this, &ErrorVinScreen::opening);
}

ErrorVinScreen::~ErrorVinScreen() = default;

void ErrorVinScreen::opening()
{
    // Without the shared state nothing is loaded, and the suggestion area then says there are
    // none.
    if (m_app)
        getSuggestions();
}

bool ErrorVinScreen::isShowing() const
{
    return isOnShow(this);
}

sardel::Step<> ErrorVinScreen::getSuggestions()
{
    co_await sardel::bindToScreen(this);
    AppProvider *app = m_app;
    // The suggestions are this screen's own lookup: they end with it, and the
    // answer of a screen the user has left never reaches the next one.
    const Lookup lookup = app->beginLookup(this);
    // The spinner replaces the suggestions until the load ends, whether it fails or not.
    setLoading(true);
    try {
        auto call = app->getSagecore(lookup, m_failedVin);
        co_await std::move(call);
    } catch (const std::exception &failure) {
        // A failed load is only logged; the code below still reads whatever suggestions the app
        // holds.
        printl(QStringLiteral("Suggestions not loaded: ") + QString::fromUtf8(failure.what()), LogType::error);
    }
    // An empty result leaves the screen's list as it was.
    if (!app->suggestions.empty()) {
        const std::string failed = m_failedVin.toStdString();
        std::vector<Suggestion> kept = app->suggestions;
        // The lookup gets the list without the VIN that failed: suggestions A, the failed VIN and
        // B give it A and B.
        std::erase_if(kept, [&failed](const Suggestion &s) { return s.vin == failed; });
        lookup.setSuggestions(std::move(kept));
        m_suggestions = app->suggestions;
    }
    setLoading(false);
}

// ---- Setters

void ErrorVinScreen::setLoading(bool loading)
{
    // Each setter does nothing while the screen is not on show, so a load or check that ends after
    // the user has left changes nothing and asks for no rebuild.
    if (!isShowing())
        return;
    m_loadingSuggestions = loading;
    markNeedsBuild();
}

void ErrorVinScreen::setInvalid(bool invalid)
{
    if (!isShowing())
        return;
    m_invalid = invalid;
    markNeedsBuild();
}

void ErrorVinScreen::setLoadingDecode(bool checking)
{
    if (!isShowing())
        return;
    m_checking = checking;
    markNeedsBuild();
}

void ErrorVinScreen::setErrorMessage(const QString &message)
{
    if (!isShowing())
        return;
    m_message = message;
    markNeedsBuild();
}

// ---- Validation

void ErrorVinScreen::vinValidator(const QString &text)
{
    // Sorts by length: 0 asks for text, 1 to 4 and the failed VIN itself ask for a valid VIN, 14
    // to 16 report missing characters, and 18 or more give the count, as in "vin_must_have - 19".
    // 5 to 13 mark the VIN invalid but leave the message as it is, so a short classic number is
    // not refused here and search sends it to the decoder.
    const int n = int(text.size());
    if (n == 0) {
        setInvalid(true);
        setErrorMessage(sardel::tr("enter_text"));
    } else if (n <= 4) {
        setInvalid(true);
        setErrorMessage(sardel::tr("enter_valid_vin"));
    } else if (n <= 13) {
        setInvalid(true);
    } else if (n <= 16) {
        setInvalid(true);
        setErrorMessage(sardel::tr("whoops_missing_nums"));
    } else if (n == 17) {
        if (text == m_failedVin) {
            setInvalid(true);
            setErrorMessage(sardel::tr("enter_valid_vin"));
        } else {
            setErrorMessage(QString());
        }
    } else {
        setInvalid(true);
        setErrorMessage(sardel::tr("vin_must_have") + QStringLiteral(" - ") + QString::number(n));
    }
}

// ---- Actions

void ErrorVinScreen::pickSuggestion(int position)
{
    // Positions outside the list are ignored.
    if (position < 0 || position >= int(m_suggestions.size()))
        return;
    m_selectedSuggestion = position;
    markNeedsBuild();
    const QString suggested = QString::fromStdString(m_suggestions[std::size_t(position)].vin);
    // A suggestion with no VIN marks the field invalid and puts the app's VIN back in it.
    if (!suggested.isEmpty()) {
        setInvalid(false);
        setErrorMessage(QString());
        FormatterChainValidator::setTextUnformatted(m_field, suggested);
    } else {
        setInvalid(true);
        setErrorMessage(sardel::tr("entered_invalid_vin"));
        FormatterChainValidator::setTextUnformatted(m_field, m_app ? m_app->vin : QString());
    }
}

sardel::Step<> ErrorVinScreen::search()
{
    co_await sardel::bindToScreen(this);
    AppProvider *app = m_app;
    if (!app)
        co_return;
    // Run first, so m_message matches the current text before the checks below.
    vinValidator(m_field->text());
    // Offline: the offline modal opens unless a snackbar is already up, and nothing is searched.
    if (!app->isOnline) {
        const sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
        if (!snackbars || !snackbars->hasSnackbars())
            showOfflineModal();
        co_return;
    }
    // Any message from the validator, such as missing characters, stops the search.
    if (!m_message.isEmpty())
        co_return;

    const QString validating = sardel::tr("validating");
    setErrorMessage(validating);
    // While checking, the field shows a spinner and the "validating" message in grey.
    setLoadingDecode(true);
    // The VIN that is checked is the one searched, whatever is typed meanwhile.
    const QString vin = m_field->text();
    bool valid = true;
    // Only a VIN marked invalid goes to the decoder; an unmarked 17-character VIN is searched
    // unchecked. Example: a 10-character classic number typed while no message shows is marked
    // invalid with no message, so it is decoded and searched when the answer's Error Code is "0".
    if (m_invalid) {
        try {
            auto call = app->rawVinDecode(vin);
            const Json answer = co_await std::move(call);
            // Only an "Error Code" that is the text "0" confirms the VIN.
            valid = record::textIs(answer, "Error Code", "0");
        } catch (const std::exception &failure) {
            // An answer that cannot be read is no confirmation.
            printl(QStringLiteral("VIN check failed: ") + QString::fromUtf8(failure.what()), LogType::error);
            valid = false;
        }
    }
    setLoadingDecode(false);

    // A refused VIN shows a snackbar, and the validator runs again so the field's icon and message
    // match its text.
    if (!valid) {
        sardel::SnackbarOptions options;
        options.title = QStringLiteral("Invalid VIN");
        options.message = QStringLiteral("Please enter correct VIN");
        options.durationMs = kInvalidSnackbarMs;
        if (sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root())
            layer->show(options);
        // The check is over: its line must not stay (the validator leaves the
        // line of a short classic number as it is).
        if (m_message == validating)
            setErrorMessage(QString());
        vinValidator(m_field->text());
        co_return;
    }

    // Accepted: the invalid flags of this screen and of the app are cleared, and the VIN that was
    // checked, not what is typed now, becomes the app's VIN.
    setInvalid(false);
    app->setIncorrectVin(false);
    app->setVin(vin);
    // The lookup first: the searching screen belongs to the lookup that is
    // current when it is made. The lookup runs on its own; this screen goes.
    app->searchCar(vin);
    if (sardel::Navigator *navigator = sardel::Navigator::holding(this))
        navigator->replaceScreen(this, new SearchScreen());
}

void ErrorVinScreen::openLiveChat()
{
    // Started and not awaited; startChat catches its own failures.
    if (m_app)
        startChat(m_app);
}

// ---- Build

QWidget *ErrorVinScreen::build()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr("Incorrect VIN Detected")));
    layout->addWidget(m_scroll, 1);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("errorVinContent"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(15, 24, 15, 24);
    auto *columnWidget = new QWidget;
    // The column stops at kMaxContentWidth; the stretches of 1 on each side against its 100 keep
    // it centred when the page is wider.
    columnWidget->setMaximumWidth(kMaxContentWidth);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    centre->addStretch(1);
    centre->addWidget(columnWidget, 100, Qt::AlignTop);
    centre->addStretch(1);

    auto *heading = new InterText(sardel::tr("Enter VIN below or see options"), styled(22, QFont::Bold, Qt::black),
                                  Qt::AlignCenter);
    heading->setObjectName(QStringLiteral("errorVinHeading"));
    heading->setWordWrap(true);
    // The heading asks for the VIN: it names the field.
    heading->setBuddy(m_field);
    column->addWidget(heading);
    column->addWidget(_buildVinForm());
    column->addWidget(_buildTipsSection());
    column->addWidget(_buildChat());
    column->addWidget(new OrDivider(QStringLiteral("or")));
    auto *suggestionsTitle =
        new InterText(sardel::tr("See possible VIN suggestion(s) below:"), styled(18, QFont::Bold, Qt::black));
    suggestionsTitle->setObjectName(QStringLiteral("suggestionsTitle"));
    suggestionsTitle->setWordWrap(true);
    column->addWidget(suggestionsTitle);
    column->addWidget(_buildSuggestions());
    column->addWidget(_buildSearchButton());
    column->addStretch();

    m_scroll->setContent(page);
    return content;
}

QWidget *ErrorVinScreen::_buildVinForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *box = new RoundedBox(Qt::white, lightGrey());
    box->setObjectName(QStringLiteral("errorVinFieldBox"));
    box->setFixedHeight(kFieldBoxHeight);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addWidget(m_field, 1);
    row->addWidget(_buildResultIcons());
    column->addWidget(box);

    // The character counter shows only once there is text.
    if (!m_field->text().isEmpty())
        column->addWidget(new VinCharsCount(false, m_field));

    // Grey while the "validating" line shows, red for every other message; an empty message hides
    // the line.
    TextStyle messageStyle = styled(15, QFont::Medium, m_checking ? darkGrey() : QColor(errorRed()));
    auto *message = new InterText(m_message, messageStyle, Qt::AlignCenter);
    message->setObjectName(QStringLiteral("errorVinMessage"));
    message->setWordWrap(true);
    message->setVisible(!m_message.isEmpty());
    column->addWidget(message);
    return form;
}

QWidget *ErrorVinScreen::_buildResultIcons()
{
    // One icon beside the field: a spinner while checking, a clear button when the VIN is invalid,
    // else a green check.
    if (m_checking)
        return spinner(22, brandBlue());
    if (m_invalid) {
        QPushButton *clear = flatButton("clearVinButton");
        clear->setAccessibleName(sardel::tr("a11y_clear"));
        auto *icon = makeIconLabel(IconGlyph{glyphs::named("close-circle")}, kResultIconSize, errorRed());
        auto *inside = new QHBoxLayout(clear);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addWidget(icon);
        clear->setFixedSize(kResultIconSize + 8, kResultIconSize + 8);
        connect(clear, &QPushButton::clicked, this, [this] { FormatterChainValidator::setTextUnformatted(m_field, {}); });
        return clear;
    }
    auto *done = makeIconLabel(IconGlyph{glyphs::named("check-circle")}, kResultIconSize, successGreen());
    done->setObjectName(QStringLiteral("vinDoneIcon"));
    return done;
}

QWidget *ErrorVinScreen::_buildTipsSection()
{
    auto *box = new RoundedBox(brandBlue());
    box->setObjectName(QStringLiteral("tipsBox"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    auto *title = new InterText(sardel::tr("Try these helpful tips") + QStringLiteral(":"),
                                styled(18, QFont::Bold, Qt::white));
    title->setObjectName(QStringLiteral("tipsTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    for (const QString &tip : m_tips) {
        auto *line = new InterText(QStringLiteral("\u2022 ") + tip, styled(16, QFont::Normal, Qt::white));
        line->setObjectName(QStringLiteral("tip"));
        line->setWordWrap(true);
        column->addWidget(line);
    }
    return box;
}

QWidget *ErrorVinScreen::_buildChat()
{
    auto *rowWidget = new QWidget;
    rowWidget->setObjectName(QStringLiteral("liveChatRow"));
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *text = new InterText(sardel::tr("If the vehicle is from Europe or overseas or\nIf the vehicle is older than "
                                          "1981 (classic)"),
                               styled(16, QFont::Normal, grey()));
    text->setObjectName(QStringLiteral("liveChatText"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    // Points from the text to the button, whichever side the button is on.
    const char *arrow = layoutDirection() == Qt::RightToLeft ? "arrow-left" : "arrow-right";
    row->addWidget(makeIconLabel(IconGlyph{glyphs::named(arrow)}, 24, grey()));

    constexpr int kChatButtonSize = 56;
    QPushButton *chat = flatButton("liveChatButton");
    chat->setAccessibleName(sardel::tr("live_chat"));
    chat->setFixedSize(kChatButtonSize, kChatButtonSize);
    // A radius of half the 56 px side, 28, makes the button a circle.
    chat->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }")
                            .arg(brandBlue().name())
                            .arg(kChatButtonSize / 2));
    auto *inside = new QHBoxLayout(chat);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(makeIconLabel(IconGlyph{glyphs::chat()}, 26, Qt::white));
    connect(chat, &QPushButton::clicked, this, [this] { openLiveChat(); });
    row->addWidget(chat);
    return rowWidget;
}

QWidget *ErrorVinScreen::_buildSuggestions()
{
    // Four cases in order: loading shows a spinner, an empty list with the app's unavailable flag
    // says the suggestions were not loaded, an empty list otherwise says there are none, and only
    // then come the rows.
    if (m_loadingSuggestions) {
        auto *loading = new QWidget;
        loading->setObjectName(QStringLiteral("suggestionsLoading"));
        auto *column = new QVBoxLayout(loading);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(spinner(32, brandBlue()), 0, Qt::AlignHCenter);
        auto *text = new InterText(sardel::tr("loading_suggestions"), styled(16, QFont::Normal, darkGrey()),
                                   Qt::AlignCenter);
        text->setObjectName(QStringLiteral("loadingSuggestionsText"));
        column->addWidget(text);
        return loading;
    }
    if (m_suggestions.empty() && m_app && m_app->suggestionsUnavailable) {
        auto *failed = new InterText(sardel::tr("suggestions_not_loaded"), styled(16, QFont::Normal, darkGrey()), Qt::AlignCenter);
        failed->setObjectName(QStringLiteral("suggestionsNotLoaded"));
        failed->setWordWrap(true);
        return failed;
    }
    if (m_suggestions.empty()) {
        auto *none = new InterText(sardel::tr("no_suggestion"), styled(16, QFont::Normal, darkGrey()), Qt::AlignCenter);
        none->setObjectName(QStringLiteral("noSuggestions"));
        return none;
    }
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("suggestionsList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < int(m_suggestions.size()); ++i)
        column->addWidget(_buildSuggestionItem(i, m_suggestions[std::size_t(i)]));
    // Fixed to the sum of the rows, three suggestions giving three row heights, so the list takes
    // exactly its rows inside the scrolling page.
    list->setFixedHeight(kSuggestionRowHeight * int(m_suggestions.size()));
    return list;
}

QWidget *ErrorVinScreen::_buildSuggestionItem(int position, const Suggestion &suggestion)
{
    QPushButton *item = flatButton("suggestionItem");
    item->setProperty("position", position);
    item->setAccessibleName(QString::fromStdString(suggestion.vin));
    item->setFixedHeight(kSuggestionRowHeight);
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The picked row shows a filled radio in brand blue, the others an empty grey one.
    const bool picked = position == m_selectedSuggestion;
    item->setProperty("picked", picked);

    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);
    auto *radio = makeIconLabel(IconGlyph{picked ? glyphs::radioOn() : glyphs::radioOff()}, 24,
                                picked ? brandBlue() : grey());
    radio->setObjectName(QStringLiteral("suggestionRadio"));
    row->addWidget(radio);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *vin = new InterText(QString::fromStdString(suggestion.vin), styled(18, QFont::Bold, brandBlue()));
    vin->setObjectName(QStringLiteral("suggestionVin"));
    texts->addWidget(vin);
    // The vehicle name shrinks to fit one line instead of wrapping.
    auto *name = new ShrinkToFitText(QString::fromStdString(suggestion.vehicleName),
                                     styled(15, QFont::Normal, darkGrey()));
    name->setObjectName(QStringLiteral("suggestionName"));
    texts->addWidget(name);
    row->addLayout(texts, 1);
    // Each row carries its own position, which pickSuggestion checks against the current list.
    connect(item, &QPushButton::clicked, this, [this, position] { pickSuggestion(position); });
    return item;
}

QWidget *ErrorVinScreen::_buildSearchButton()
{
    auto *button = new PrimaryButton([this] { search(); }, std::nullopt, std::nullopt, sardel::tr("search"));
    button->setObjectName(QStringLiteral("searchButton"));
    // Inside a larger window the button is at most 30 px narrower than that window's width at
    // build time; a screen that is its own window gets no limit.
    if (QWidget *window = this->window(); window && window != this)
        button->setMaximumWidth(std::max(0, window->width() - 30));
    return button;
}

} // namespace korvo
