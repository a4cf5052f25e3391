/*
 * Builds the card for one saved decoded VIN and runs its two actions. The constructor lays out the
 * VIN and date, then year, make and model beside a network logo, then two buttons: "Check history"
 * starts the Steps::checkHistory coroutine and "View specifications" calls viewSpecifications
 * directly. Both actions begin a new lookup on the shared AppProvider, put the classic vehicle (or
 * none) and the saved vehicle into it, set the VIN and then navigate. The card holds its report by
 * shared_ptr, so a running step can keep the entry alive after the card is gone.
 */
#include "pages/my_reports/decode_report_item.h"

#include "models/classic_vehicle.h"
#include "pages/classic/classic_vehicle_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/my_reports/report_item_widget.h"
#include "pages/my_reports/report_paging.h"
#include "pages/screen_support.h"
#include "pages/vehicle_preview_screen.h"
#include "providers/app_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/network_image.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "widgets/inter_text.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/navigation.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <charconv>
#include <exception>
#include <utility>

namespace korvo {

namespace {

// Years up to and including this one take the classic path: 1981 is classic, 1982 is not.
constexpr int kLastClassicYear = 1981;

// The saved vehicle's text wins only when it is present and non-empty; an unset value or "" falls
// back to the entry's own text.
std::string orEntry(const Vehicle::Text &saved, const std::string &entry)
{
    return saved && !saved->empty() ? *saved : entry;
}

// The saved image map in the form the shared state reads: the blurred
// picture and the count saved under "numberOfAuctionImages".
nlohmann::ordered_json auctionImagesOf(const DecodeReport &report)
{
    // Anything but a JSON object (absent, an array, a string) yields an empty object rather than
    // an error.
    nlohmann::ordered_json images = nlohmann::ordered_json::object();
    if (!report.auctionImages || !report.auctionImages->is_object())
        return images;
    const auto &saved = *report.auctionImages;
    // Each key is copied only when it has the expected type: "blured" must be a string and the
    // count an integer, which is renamed to "image_count".
    if (const auto blurred = saved.find("blured"); blurred != saved.end() && blurred->is_string())
        images["blured"] = *blurred;
    if (const auto count = saved.find("numberOfAuctionImages"); count != saved.end() && count->is_number_integer())
        images["image_count"] = *count;
    return images;
}

} // namespace

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct DecodeReportItem::Steps
{
    // Started from the button's lambda with its returned step discarded, so it runs on by itself.
    static sardel::Step<> checkHistory(DecodeReportItem *screen);
};

DecodeReportItem::DecodeReportItem(std::shared_ptr<DecodeReport> report, QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(report))
{
    setObjectName(QStringLiteral("decodeCard"));
    // Shares one deferred reload of the saved list with every other card built in the same
    // event-loop turn.
    cardOpening();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto *top = new QHBoxLayout();
    auto *vin = new InterText(QString::fromStdString(m_report->vin), styled(18, QFont::Bold));
    vin->setObjectName(QStringLiteral("cardVin"));
    top->addWidget(vin);
    top->addStretch();
    auto *date = new InterText(formatDate(m_report->date), styled(14));
    date->setObjectName(QStringLiteral("cardDate"));
    top->addWidget(date);
    column->addLayout(top);

    auto *middle = new QHBoxLayout();
    auto *facts = new QVBoxLayout();
    facts->setSpacing(2);
    for (const std::string *value : {&m_report->year, &m_report->make, &m_report->model})
        facts->addWidget(new InterText(QString::fromStdString(*value), styled(16)));
    middle->addLayout(facts, 1);
    auto *logo = new sardel::NetworkImage();
    logo->setObjectName(QStringLiteral("cardPicture"));
    logo->setFixedSize(cardPictureSize());
    logo->setPlaceholder(QStringLiteral("images/mainLogo.png"));
    logo->setFallback(QStringLiteral("images/mainLogo.png"));
    logo->setUrl(QString::fromStdString(m_report->vehicle.logo()));
    middle->addWidget(logo, 0, Qt::AlignVCenter);
    column->addLayout(middle, 1);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // The Step returned by checkHistory is dropped here; the coroutine continues on its own.
    auto *check = new PrimaryButton([this] { Steps::checkHistory(this); }, std::nullopt, 50,
                                    sardel::tr(QStringLiteral("Check history")), false, styled(16, QFont::DemiBold));
    check->setObjectName(QStringLiteral("checkHistory"));
    auto *specs = new SecondaryButton([this] { viewSpecifications(); },
                                      sardel::tr(QStringLiteral("view_specifications")), styled(16, QFont::DemiBold));
    specs->setObjectName(QStringLiteral("viewSpecifications"));
    specs->setFixedHeight(50);
    buttons->addWidget(check, 1);
    buttons->addWidget(specs, 1);
    column->addLayout(buttons);
}

// The whole text must parse: "1975" gives 1975, while "1975a" leaves characters unread and gives
// 2000. "" and out-of-range numbers also give 2000, which is never classic.
int DecodeReportItem::modelYear(const std::string &year)
{
    int value = 0;
    const char *end = year.data() + year.size();
    const auto [rest, error] = std::from_chars(year.data(), end, value);
    return error == std::errc() && rest == end && !year.empty() ? value : 2000;
}

// Each of the four fields falls back on its own, so a vehicle with only a make still takes the
// entry's VIN, year and model.
ClassicVehicle DecodeReportItem::classicOf(const DecodeReport &report)
{
    ClassicVehicle classic;
    classic.vin = orEntry(report.vehicle.vin, report.vin);
    classic.year = orEntry(report.vehicle.year, report.year);
    classic.make = orEntry(report.vehicle.make, report.make);
    classic.model = orEntry(report.vehicle.model, report.model);
    return classic;
}

sardel::Step<> DecodeReportItem::Steps::checkHistory(DecodeReportItem *screen)
{
    // From here on, the card is guarded across each wait, so the later use of `screen` after
    // getPlans relies on this binding.
    co_await sardel::bindToScreen(screen);
    auto &app = sardel::Providers::instance().lookup<AppProvider>();
    // The card may go while the plans load: the entry is kept alive here.
    const std::shared_ptr<DecodeReport> entry = screen->m_report;
    if (!app.isOnline) {
        sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
        // The offline modal is skipped while a snackbar is already on screen; either way the step
        // ends before any lookup begins.
        if (!snackbars || !snackbars->hasSnackbars())
            co_await showOfflineModal();
        co_return;
    }
    // Credits that are not loaded count as 0 and send the user to the checkout.
    const bool hasCredits = app.userProfile.credits.value_or(0) > 0;
    // The classic test uses the entry's own year here, whereas viewSpecifications uses the saved
    // vehicle's year.
    const bool classic = modelYear(entry->year) <= kLastClassicYear;
    // A classic vehicle left from an earlier lookup must not stand in for this
    // one: it would title the report and send the classic request.
    const Lookup lookup = app.beginLookup();
    // For a non-classic entry, nullopt clears any classic vehicle from an earlier lookup.
    lookup.showClassicVehicle(classic ? std::optional<ClassicVehicle>(classicOf(*entry)) : std::nullopt);
    app.setVin(QString::fromStdString(entry->vin));
    lookup.showVehicle(entry->vehicle);
    if (hasCredits) {
        // With credits the user goes straight to generation: classic vehicles go to
        // ClassicVehicleScreen and others to GenerateReportScreen.
        if (classic)
            navigateTo(screen, new ClassicVehicleScreen());
        else
            navigateTo(screen, new GenerateReportScreen());
        co_return;
    }
    // Without credits, a classic vehicle always reloads the plans; otherwise they are loaded only
    // when none are held. A failed load is only logged, and the checkout still opens.
    if (classic || app.plans.empty()) {
        try {
            co_await app.getPlans();
        } catch (const std::exception &error) {
            printl(std::string("The plans could not be loaded: ") + error.what(), LogType::error);
        }
    }
    screen->openCheckout(app);
}

void DecodeReportItem::openCheckout(AppProvider &app)
{
    // Delegates to openFirstPlanCheckout, with this card as the screen it navigates from.
    openFirstPlanCheckout(this, app);
}

void DecodeReportItem::viewSpecifications()
{
    auto &app = sardel::Providers::instance().lookup<AppProvider>();
    app.setIncorrectVin(false);
    // A missing saved year becomes "", which parses as 2000, so the entry is treated as not
    // classic.
    const bool classic = modelYear(m_report->vehicle.year.value_or(std::string())) <= kLastClassicYear;
    // A lookup of its own: one still running (a classic decode the user left)
    // must not replace this vehicle when its answer comes.
    const Lookup lookup = app.beginLookup();
    lookup.showClassicVehicle(classic ? std::optional<ClassicVehicle>(classicOf(*m_report)) : std::nullopt);
    lookup.showVehicle(m_report->vehicle);
    printl(QStringLiteral("auction images: ")
           + QString::fromStdString(m_report->auctionImages ? m_report->auctionImages->dump() : std::string("null")));
    // Errors from converting the saved images are logged, and the preview still opens below.
    try {
        lookup.setAuctionImages(auctionImagesOf(*m_report));
    } catch (const std::exception &error) {
        printl(std::string("The saved auction images could not be read: ") + error.what(), LogType::error);
    }
    app.setVin(QString::fromStdString(m_report->vin));
    navigateTo(this, new VehiclePreviewScreen());
}

void DecodeReportItem::paintEvent(QPaintEvent *)
{
    // Draws the same rounded white background as the history report cards.
    paintCard(this);
}

} // namespace korvo
