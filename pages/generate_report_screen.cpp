#include "pages/generate_report_screen.h"

#include "models/decode_report.h"
#include "pages/screen_support.h"
#include "pages/success_page.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/animation.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/network_image.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/helpers.h"
#include "utils/palette.h"
#include "utils/reading_direction.h"
#include "utils/routes.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/navigation.h"
#include "widgets/platform_aware_dialog.h"

#include <QCoroTask>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

namespace korvo {

namespace {


// Three by three dots that fade in and out one after another, corner to corner.
class FadingGrid final : public QWidget
{
public:
    FadingGrid(int size, int cycleMs, const QColor &colour)
        : m_colour(colour)
    {
        setObjectName(QStringLiteral("loadingSpinner"));
        setFixedSize(size, size);
        sardel::Animation::repeating(this, 0, 1, cycleMs, false, [this](double value) {
            m_phase = value;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const qreal cell = width() / 3.0;
        const qreal radius = cell * 0.35;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const qreal t = m_phase - (row + column) * 0.1;
                const qreal opacity = 0.2 + 0.8 * std::abs(std::cos(M_PI * t));
                QColor dot = m_colour;
                dot.setAlphaF(float(opacity));
                painter.setBrush(dot);
                painter.drawEllipse(QPointF((column + 0.5) * cell, (row + 0.5) * cell), radius, radius);
            }
        }
    }

private:
    QColor m_colour;
    double m_phase = 0;
};

// A dialog action that leaves for the reports page on its history tab.
QPushButton *toHistoryTab(QWidget *page, AppProvider &app, const char *objectName, const char *textKey)
{
    const QPointer<QWidget> screen(page);
    AppProvider *state = &app;
    return dialogAction(objectName, sardel::tr(textKey), "file-document", brandBlue(), [screen, state] {
        if (!screen)
            return;
        state->setSelectedIndex(1);
        state->setShowReports(true);
        state->setVin(QString());
        showFrameAlone(screen);
    });
}

int profileCredits(const AppProvider &app)
{
    const std::int64_t credits = app.userProfile.credits.value_or(0);
    return int(std::clamp<std::int64_t>(credits, 0, std::numeric_limits<int>::max()));
}

} // namespace

const QStringList &GenerateReportScreen::recordLabelKeys()
{
    static const QStringList keys{
        QStringLiteral("Title Records"),   QStringLiteral("Owner Records"),     QStringLiteral("Auction Records"),
        QStringLiteral("Service Records"), QStringLiteral("Damage Records"),    QStringLiteral("Sales Records"),
        QStringLiteral("Salvage Records"), QStringLiteral("Loan/Lien Records"), QStringLiteral("recalls"),
        QStringLiteral("Accident Records"),
    };
    return keys;
}

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct GenerateReportScreen::Steps
{
    // One attempt and its outcome.
    static sardel::Step<> generateReport(GenerateReportScreen *page);
    // Its named parts that do not wait: the start of an attempt, the credit
    // given back after a failure or spent after a success, and what the
    // screen shows of the outcome.
    static Subject beginAttempt(GenerateReportScreen *page);
    static void giveCreditBack(AppProvider &app, DBProvider &db, const Subject &subject, Background &background);
    static void spendCredit(AppProvider &app, DBProvider &db, const Subject &subject, Background &background);
    // What became of a request whose answer never came, read from the report
    // list: made (a success), not made (a failure to retry), or still unknown.
    static sardel::Step<OkStatusMessage> findOutcome(AppProvider &app, const Subject &subject);
    static void openSuccess(GenerateReportScreen *page, AppProvider &app);
    static void showFailure(GenerateReportScreen *page, AppProvider &app, const OkStatusMessage &result);
};

GenerateReportScreen::GenerateReportScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
    , m_db(sardel::Providers::instance().lookup<DBProvider>())
    , m_background(std::make_shared<Background>())
{
    setObjectName(QStringLiteral("GenerateReportScreen"));
    for (const QString &key : recordLabelKeys())
        m_recordLabels << sardel::tr(key);

    m_logo = keep(new sardel::NetworkImage);
    m_logo->setObjectName(QStringLiteral("reportLogo"));
    m_logo->setPlaceholder(QStringLiteral("images/mainLogo.png"));
    m_logo->setFallback(QStringLiteral("images/mainLogo.png"));
    m_logo->setFit(sardel::NetworkImage::Fit::Contain);
    m_logo->setFixedSize(200, 80);
    m_spinner = keep(new FadingGrid(75, 1200, brandBlue()));

    scheduleLabels();
    // Once the opener has put the screen on its stack: an attempt that ends at
    // once (offline) must find the screen there.
    QTimer::singleShot(0, this, &GenerateReportScreen::opening);
}

GenerateReportScreen::~GenerateReportScreen() = default;

void GenerateReportScreen::opening()
{
    m_app.setReportGenerating(true);
    startLog(m_app, QStringLiteral("Navigated to generate report screen"));
    Steps::generateReport(this);
}

void GenerateReportScreen::scheduleLabels()
{
    // Whole label numbers 0 to 9 over 15 seconds, each rounded to the nearest:
    // label k shows from (k - 0.5) / 9 of the run, and the last one stays.
    const int last = int(recordLabelKeys().size()) - 1;
    for (int k = 1; k <= last; ++k) {
        const int at = qRound(kLabelRunMs * (k - 0.5) / last);
        sardel::Clock::current().singleShot(at, this, [this, k] {
            m_currentLabel = k;
            markNeedsBuild();
        });
    }
}

void GenerateReportScreen::setIsGenerating(bool value)
{
    // Shown at the next rebuild.
    m_isGenerating = value;
}

void GenerateReportScreen::setErrorTimes(int value)
{
    m_errorTimes = value;
    markNeedsBuild();
}

GenerateReportScreen::Subject GenerateReportScreen::subjectOf(const AppProvider &app)
{
    Subject subject;
    subject.vin = app.vin;
    subject.vehicle = app.showingVehicle;
    subject.vehicleName = app.vehicleName();
    subject.blurredImageUrl = app.blurredImageUrl;
    subject.fullImageUrl = app.fullImageUrl;
    subject.imageCount = app.imageCount;
    subject.profileEmail = QString::fromStdString(app.userProfile.email);
    subject.listKey = DBProvider::savedListKey(app);
    subject.creditsAtStart = app.userCredits;
    return subject;
}

sardel::Step<> GenerateReportScreen::Steps::generateReport(GenerateReportScreen *page)
{
    // Not bound to the screen: the outcome of an attempt stands, and is told,
    // when the user has left meanwhile. Bound to the session: after a sign-out
    // the attempt is nobody's, and nothing of it is stored or shown.
    co_await page->m_app.bindSession();
    const QPointer<GenerateReportScreen> self(page);
    // The shared state lives for the whole run; the screen may not.
    AppProvider &app = page->m_app;
    DBProvider &db = page->m_db;
    const std::shared_ptr<Background> background = page->m_background;

    const Subject subject = beginAttempt(page);
    OkStatusMessage result;
    try {
        if (!app.classicVehicle) {
            auto call = app.generateReport();
            result = co_await std::move(call);
        } else {
            auto call = app.generateClassicReport();
            result = co_await std::move(call);
        }
    } catch (const std::exception &failure) {
        // A request that failed outright is a failure like any other: it is
        // shown with Retry and the decoded VIN is kept.
        printl(QStringLiteral("Report generation failed: ") + QString::fromUtf8(failure.what()), LogType::error);
        result = OkStatusMessage{false, sardel::tr("error"), sardel::tr("An error occurred, please try again")};
    }
    const bool wasUnknown = result.status == QString::fromLatin1(kOutcomeUnknown);
    if (wasUnknown)
        result = co_await findOutcome(app, subject);
    --background->attemptsRunning;

    db.deleteReportByVin(subject.vin, subject.listKey);
    if (result.status == QString::fromLatin1(kOutcomeUnknown)) {
        // Perhaps spent, perhaps not: the count on show becomes the back end's,
        // never one given back on a guess.
        addDecodeReport(subject, db);
        if (app.reportGenerating)
            app.setReportGenerating(false);
        bool refreshed = false;
        try {
            refreshed = co_await app.getSearchPage();
        } catch (const std::exception &failure) {
            printl(QStringLiteral("Account summary after an unknown outcome: ") + QString::fromUtf8(failure.what()),
                   LogType::error);
        }
        if (refreshed) {
            background->creditsTaken = 0;
            db.setUser(app);
        }
        if (!self || !isOnShow(self))
            Toaster::showToast(sardel::tr("report_outcome_unknown"));
    } else if (!result.ok) {
        giveCreditBack(app, db, subject, *background);
        if (wasUnknown && (!self || !isOnShow(self)))
            Toaster::showToast(sardel::tr("report_generation_failed"));
    } else {
        spendCredit(app, db, subject, *background);
        try {
            co_await app.getSearchPage();
        } catch (const std::exception &failure) {
            printl(QStringLiteral("Account summary after a report: ") + QString::fromUtf8(failure.what()), LogType::error);
        }
        db.setUser(app);
        Toaster::showToast(sardel::tr("report_generated") + QStringLiteral(" ") + sardel::tr("credits_left")
                           + QStringLiteral("(") + QString::number(profileCredits(app)) + QStringLiteral(")"));
    }

    // The rest belongs to the screen: nothing of it once the screen has gone.
    if (!self || !isOnShow(self))
        co_return;
    if (result.ok && result.status == QStringLiteral("success"))
        openSuccess(page, app);
    else
        showFailure(page, app, result);
}

sardel::Step<OkStatusMessage> GenerateReportScreen::Steps::findOutcome(AppProvider &app, const Subject &subject)
{
    bool listed = false;
    try {
        listed = co_await app.getUserReports();
    } catch (const std::exception &failure) {
        printl(QStringLiteral("The report list could not be read: ") + QString::fromUtf8(failure.what()), LogType::error);
    }
    if (!listed)
        co_return OkStatusMessage{false, QString::fromLatin1(kOutcomeUnknown), sardel::tr("report_outcome_unknown")};
    const std::string vin = subject.vin.toStdString();
    for (const Report &report : app.userReports)
        if (report.vin == vin)
            co_return OkStatusMessage{true, QStringLiteral("success"), sardel::tr("report_generated")};
    co_return OkStatusMessage{false, sardel::tr("error"), sardel::tr("report_generation_failed")};
}

GenerateReportScreen::Subject GenerateReportScreen::Steps::beginAttempt(GenerateReportScreen *page)
{
    AppProvider &app = page->m_app;
    page->setIsGenerating(true);
    // The VIN under work shows with the new attempt.
    page->markNeedsBuild();
    const Subject subject = subjectOf(app);
    // Every attempt spends its credit while it runs (a retry as well).
    if (!app.reportGenerating)
        app.setReportGenerating(true);
    ++page->m_background->attemptsRunning;
    return subject;
}

void GenerateReportScreen::Steps::giveCreditBack(AppProvider &app, DBProvider &db, const Subject &subject,
                                                 Background &background)
{
    addDecodeReport(subject, db);
    // Nothing was spent: later credit updates count in full, and what the
    // home button took off the count comes back.
    if (app.reportGenerating)
        app.setReportGenerating(false);
    if (background.creditsTaken > 0) {
        app.setUserCredits(app.userCredits + std::exchange(background.creditsTaken, 0));
    }
}

void GenerateReportScreen::Steps::spendCredit(AppProvider &app, DBProvider &db, const Subject &subject,
                                              Background &background)
{
    app.setConnectionStream(true);
    // One credit is spent, whichever way the flag was cleared and whatever
    // the home button took; the refresh after this brings the back end's count.
    app.setReportGenerating(false);
    background.creditsTaken = 0;
    app.setUserCredits(std::max(0, subject.creditsAtStart - 1));
    db.deleteReportByVin(subject.vin, subject.listKey);
}

void GenerateReportScreen::Steps::openSuccess(GenerateReportScreen *page, AppProvider &app)
{
    page->setIsGenerating(false);
    app.setSelectedIndex(1);
    AppProvider *state = &app;
    auto afterRedirect = [state] {
        state->setSelectedIndex(1);
        state->setShowReports(true);
        const int credits = profileCredits(*state);
        if (credits > 0) {
            state->setUserCredits(credits);
            if (credits <= 1)
                state->setConnectionStream(false);
        }
        state->setVin(QString());
    };
    navigateTo(page,
               new SuccessPage(sardel::tr("report_generated") + QStringLiteral("!"), sardel::tr("success"),
                               [] { return sardel::Navigator::makeRoute(route::kFrame); }, true, afterRedirect),
               true);
}

void GenerateReportScreen::Steps::showFailure(GenerateReportScreen *page, AppProvider &app,
                                              const OkStatusMessage &result)
{
    const QString status = result.status.value_or(QString());
    const QString message = result.message.value_or(QString());
    const QPointer<GenerateReportScreen> screen = page;
    if (status == QStringLiteral("exists")) {
        page->setIsGenerating(false);
        app.setSelectedIndex(1);
        page->showAlertDialog({toHistoryTab(page, app, "viewReportButton", "view_report")}, message, sardel::tr("whoops"));
    } else if (status == QString::fromLatin1(kOutcomeUnknown)) {
        // No Retry: the first request may have made the report and spent its
        // credit; the reports page shows it once the back end lists it.
        page->setIsGenerating(false);
        page->showAlertDialog({toHistoryTab(page, app, "viewReportsButton", "view_reports")}, message,
                              sardel::tr("report_outcome_unknown_title"));
    } else if (status == QStringLiteral("invalid")) {
        page->setIsGenerating(false);
        page->showAlertDialog({dialogAction("goBackButton", sardel::tr("go_back"), "arrow-left", brandBlue(),
                                      [screen] {
                                          if (screen)
                                              showFrameAlone(screen);
                                      })},
                        message, sardel::tr("failed"));
    } else if (page->m_errorTimes >= kRetries) {
        page->showAlertDialog({dialogAction("cancelButton", sardel::tr("cancel"), nullptr, errorRed(),
                                      [screen] {
                                          if (screen)
                                              showFrameAlone(screen);
                                      })},
                        message, sardel::tr("failed"));
    } else {
        page->showAlertDialog({dialogAction("retryButton", sardel::tr("retry"), "refresh", brandBlue(),
                                      [screen] {
                                          if (screen)
                                              screen->retry();
                                      })},
                        message, sardel::tr("failed"));
    }
}

void GenerateReportScreen::retry()
{
    // One attempt at a time: a second press while one runs asks for nothing more.
    if (m_background->attemptsRunning > 0)
        return;
    // The dialog goes first: a new attempt that fails at once opens its own,
    // which must not be the one closed here.
    if (sardel::Navigator *navigator = sardel::Navigator::of(this))
        navigator->closeDialog();
    setErrorTimes(m_errorTimes + 1);
    Steps::generateReport(this);
}

void GenerateReportScreen::showAlertDialog(std::vector<QWidget *> actions, const QString &message, const QString &title)
{
    if (actions.empty())
        return;
    // Only the first action is offered.
    for (std::size_t i = 1; i < actions.size(); ++i)
        delete actions[i];
    sardel::Navigator *navigator = sardel::Navigator::of(this);
    if (!navigator) {
        delete actions.front();
        return;
    }
    auto *dialog = new PlatformAwareDialog(title, message, actions.front(), IconGlyph{glyphs::named("close-circle-outline")},
                                           errorRed(), true);
    dialog->setObjectName(QStringLiteral("generateReportDialog"));
    navigator->showDialog(dialog);
}

void GenerateReportScreen::addDecodeReport(const Subject &subject, DBProvider &db)
{
    std::optional<nlohmann::ordered_json> auctionImages;
    if (!subject.blurredImageUrl.isEmpty()) {
        nlohmann::ordered_json images = nlohmann::ordered_json::object();
        images["blured"] = subject.blurredImageUrl.toStdString();
        images["original"] = subject.fullImageUrl.toStdString();
        images["numberOfAuctionImages"] = subject.imageCount;
        auctionImages = std::move(images);
    }
    auto report = std::make_shared<DecodeReport>(DecodeReport::create(
        subject.profileEmail.toStdString(), subject.vin.toStdString(), subject.vehicleName.toStdString(),
        subject.vehicle.value_or(Vehicle()), sardel::Clock::currentDateTime(), std::move(auctionImages)));
    db.addOrUpdateReport(report, subject.listKey);
}

void GenerateReportScreen::handleBackBtn()
{
    m_app.setVin(QString());
    m_app.setConnectionStream(false);
    m_app.clearIncorrect();
    // The credit being spent shows at once; with no attempt running (a failure
    // dismissed) nothing is being spent.
    if (m_background->attemptsRunning > 0) {
        const int before = m_app.userCredits;
        m_app.setUserCredits(profileCredits(m_app) - 1);
        m_background->creditsTaken += std::max(0, before - m_app.userCredits);
    }
    showFrameAlone(this);
    Toaster::showToast(sardel::tr("Generating report in background"));
}

QWidget *GenerateReportScreen::build()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr("Generating Report")));
    layout->addWidget(_buildAnimationSection(m_app), 1);
    return content;
}

QWidget *GenerateReportScreen::_buildAnimationSection(AppProvider &app)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(buildLogoSection(app));
    column->addStretch(1);
    column->addWidget(buildLoadingSection());

    const QString name = app.vehicleName();
    auto *note = new InterText(sardel::tr("Vehicle history report for") + QStringLiteral(" ") + leftToRight(name) + QStringLiteral(" ")
                                   + sardel::tr("is generating. Hold on! \nThis process may take a while."),
                               styled(22), Qt::AlignCenter);
    note->setObjectName(QStringLiteral("generatingNote"));
    note->setWordWrap(true);
    column->addWidget(note);

    auto *home = iconTextButton("home", 35, sardel::tr("home"), styled(20, QFont::Medium, brandBlue()), std::nullopt,
                                [this] { handleBackBtn(); });
    home->setObjectName(QStringLiteral("homeButton"));
    column->addWidget(home, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return section;
}

QWidget *GenerateReportScreen::buildLogoSection(AppProvider &app)
{
    std::string logo;
    if (app.classicVehicle)
        logo = app.classicVehicle->logoUrl();
    else if (app.showingVehicle)
        logo = app.showingVehicle->logo();
    m_logo->setUrl(QString::fromStdString(logo));

    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    auto *name = new InterText(app.vehicleName(), styled(25, QFont::Bold), Qt::AlignCenter);
    name->setObjectName(QStringLiteral("vehicleName"));
    name->setWordWrap(true);
    column->addWidget(name);
    auto *vin = new InterText(app.vin, styled(20, QFont::DemiBold), Qt::AlignCenter);
    vin->setObjectName(QStringLiteral("vinText"));
    column->addWidget(vin);
    return section;
}

QWidget *GenerateReportScreen::buildLoadingSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    if (m_isGenerating) {
        auto *checking = new InterText(sardel::tr("Checking"), styled(25, std::nullopt, darkGrey()), Qt::AlignCenter);
        checking->setObjectName(QStringLiteral("checkingText"));
        column->addWidget(checking);
        auto *label = new InterText(m_recordLabels.value(m_currentLabel), styled(25, QFont::DemiBold, darkGrey()),
                                    Qt::AlignCenter);
        label->setObjectName(QStringLiteral("recordLabel"));
        column->addWidget(label);
    }
    return section;
}

} // namespace korvo
