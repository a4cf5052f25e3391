#include "pages/search/search_complete_screen.h"

#include "pages/auth/create_account_screen.h"
#include "pages/screen_support.h"
#include "pages/vehicle_preview_screen.h"
#include "providers/app_provider.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/network_image.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/step.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/reading_direction.h"
#include "utils/preferences.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/navigation.h"
#include "widgets/primary_button.h"
#include "widgets/window_size.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvo {

namespace {

namespace KORVO_UNIT {
const QString kMontserrat = QStringLiteral("Montserrat");
} // namespace KORVO_UNIT

// One span of rich text in the look of `style`.
QString span(const QString &text, const TextStyle &asked)
{
    const TextStyle style = *styleForText(asked, text);
    return QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; font-weight:%3; color:%4;\">%5</span>")
        .arg(style.family.value_or(KORVO_UNIT::kMontserrat))
        .arg(qRound(style.size.value_or(16)))
        .arg(int(style.weight.value_or(QFont::Normal)))
        .arg(style.color.value_or(Qt::black).name(), text.toHtmlEscaped());
}

QString storedEmail()
{
    // A missing preference counts as empty.
    return Preferences::instance().getString(QStringLiteral("email")).value_or(QString());
}

} // namespace

SearchCompleteScreen::SearchCompleteScreen(AppProvider &app, QWidget *parent)
    : sardel::View(parent)
    , m_app(app)
{
    setObjectName(QStringLiteral("SearchCompleteScreen"));
    m_logo = keep(new sardel::NetworkImage);
    m_logo->setObjectName(QStringLiteral("vehicleLogo"));
    m_logo->setPlaceholder(QStringLiteral("images/mainLogo.png"));
    m_logo->setFallback(QStringLiteral("images/mainLogo.png"));
    m_logo->setFit(sardel::NetworkImage::Fit::Contain);
    m_logo->setFixedSize(240, 80);
    startTimer();
}

struct SearchCompleteScreen::Steps
{
    // The 3 seconds on show, then on to the vehicle: abandoned once the
    // searching screen holding this view has left its stack.
    static sardel::Step<> leadOn(SearchCompleteScreen *screen)
    {
        co_await sardel::bindToScreen(screen);
        co_await sardel::delay(kDelayMs, screen);
        screen->m_timerPending = false;
        screen->navigate(screen->m_app);
    }
};

void SearchCompleteScreen::startTimer()
{
    m_timerPending = true;
    Steps::leadOn(this);
}

void SearchCompleteScreen::navigate(AppProvider &app)
{
    const QString email = storedEmail();
    if (!app.showingVehicle) {
        m_waitingForVehicle = true;
        return;
    }
    // Only the searching screen on top of its stack makes way: one that was
    // closed stays as it is; one that a dialog or another screen covers moves
    // on once it is on top again.
    QWidget *searching = screenHolding(this);
    sardel::Navigator *navigator = sardel::Navigator::of(this);
    if (!searching || !navigator)
        return;
    if (navigator->currentScreen() != searching || navigator->hasDialog()) {
        if (!m_waitingForTop)
            // Queued: the step replaces screens, which must not happen inside
            // the change that told of it.
            m_waitingForTop = connect(navigator, &sardel::Navigator::stackChanged, this,
                                      [this] { navigate(m_app); }, Qt::QueuedConnection);
        return;
    }
    disconnect(m_waitingForTop);
    app.setForm();
    const bool preview = !email.isEmpty() || app.isSampleReport || !app.isOnline;
    QWidget *next = preview ? static_cast<QWidget *>(new VehiclePreviewScreen) : new CreateAccountScreen(false, false);
    navigateTo(this, next, true);
}

QWidget *SearchCompleteScreen::build()
{
    // A vehicle published after an empty ending gets its 3-second step as well.
    if (m_app.showingVehicle && m_waitingForVehicle && !m_timerPending) {
        m_waitingForVehicle = false;
        startTimer();
    }

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("vehicleFoundContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr("vehicle_found")));

    // The scroll area shows through to the view's own white.
    fillBackground(content, Qt::white);
    auto *scroll = new sardel::ScrollArea;
    auto *body = m_app.showingVehicle ? buildFound() : buildNothingFound();
    // On a large window the body is the room under the bar, which the scroll
    // area gives its content by itself and keeps while the window resizes; a
    // height taken from the window here would outlast a resize and leave a
    // bar over nothing. Only a short window gets a taller body.
    if (!isLargeScreen())
        body->setMinimumHeight(qRound(window()->height() * 1.1));
    scroll->setContent(body);
    layout->addWidget(scroll, 1);
    return content;
}

QWidget *SearchCompleteScreen::buildFound()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(16);
    column->addStretch(1);

    auto *title = new InterText(sardel::tr("vehicle_found"), montserrat(20, QFont::DemiBold, darkGrey()), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("vehicleFoundTitle"));
    column->addWidget(title);

    std::string logo;
    if (m_app.classicVehicle)
        logo = m_app.classicVehicle->logoUrl();
    else
        logo = m_app.showingVehicle->logoUrl.value_or(std::string());
    m_logo->setUrl(QString::fromStdString(logo));
    column->addWidget(m_logo, 0, Qt::AlignHCenter);

    const bool large = isExtraLargeScreen();
    const qreal textSize = large ? 24 : 20;
    const qreal nameSize = large ? 28 : 24;
    auto *congratulations = new InterText(sardel::tr("Congratulations!"), montserrat(textSize, QFont::Light, darkGrey()),
                                          Qt::AlignCenter);
    congratulations->setObjectName(QStringLiteral("congratulationsText"));
    column->addWidget(congratulations);

    auto *line = new QLabel;
    line->setObjectName(QStringLiteral("vehicleNameLine"));
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setText(span(sardel::tr("It's a"), montserrat(textSize, QFont::Light, darkGrey())) + QStringLiteral(" ")
                  + span(leftToRight(m_app.vehicleName()), montserrat(nameSize, QFont::Normal, brandBlue())));
    line->setAccessibleName(sardel::tr("It's a") + QStringLiteral(" ") + m_app.vehicleName());
    column->addWidget(line);
    column->addStretch(1);
    return body;
}

QWidget *SearchCompleteScreen::buildNothingFound()
{
    // The lookup ended without a vehicle: no congratulations for nothing; the
    // 3-second step has nowhere to go, so the user goes back instead.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(24);
    column->addStretch(1);
    auto *message = new InterText(sardel::tr("No records found"), montserrat(24, QFont::Normal, darkGrey()),
                                  Qt::AlignCenter);
    message->setObjectName(QStringLiteral("nothingFoundText"));
    message->setWordWrap(true);
    column->addWidget(message);
    auto *back = new PrimaryButton(
        [this] {
            if (sardel::Navigator *navigator = sardel::Navigator::of(this); navigator && isOnShow(this))
                navigator->pop();
        },
        240, std::nullopt, sardel::tr("go_back"));
    back->setObjectName(QStringLiteral("goBackButton"));
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

} // namespace korvo
