// The lookup flows: the VIN search online and offline with its fallbacks and its
// incorrect-VIN screen, the plate decode with its time limit, the sample vehicle
// and the upcoming-services mileage.

#include "tests/lookup_calls/lookup_support.h"

#include "pages/error_vin/error_vin_screen.h"
#include "utils/data_and_patterns.h"

#include <QSignalSpy>

using namespace korvo;
using namespace korvo::test;

namespace {

// The offline decoder's models, read once per program and only by the tests that
// decode offline: reading them takes a while.
bool modelsRead = false;

// Reads the offline decoder's models only on the first call. Every test that decodes offline calls
// this first. The flag is shared across this file's tests, and the start-up test sets it as well
// after running its own read.
void needDecoderModels()
{
    if (modelsRead)
        return;
    DecodeBrain::setAssetRoot(sourceDir() / "assets");
    await(DecodeBrain::initialize()); // the deployment in use keeps the shipped asset cipher
    // The flag is set only after the await returns, so a read that fails leaves it false and the
    // next caller tries again.
    modelsRead = true;
}

const QByteArray kVpic = "/api/vpic/vin-decode/";

// A successful sales-history answer whose static image is the URL the image-source test expects as
// the blurred image.
Json salesAnswer()
{
    Json sales = statusOnly("success");
    sales["decode"]["data"]["static_image"] = "https://img.test/s.jpg";
    sales["decode"]["data"]["image_count"] = 3;
    return sales;
}

// An auction answer carrying its image under data.images.blured. The image-source test expects
// this URL only in the case where sales history fails.
Json auctionAnswer()
{
    Json auction = Json::object();
    auction["data"]["images"]["blured"] = "https://img.test/b.jpg";
    return auction;
}

class LookupFlows : public LookupTest
{
protected:
    // The middleware accepts `vin` and decodes it as `decode`.
    void middlewareKnows(const QString &vin, const Json &decode)
    {
        // A successful decipher check lets the VIN pass validation, so the search goes on to fetch
        // the user report, which answers with `decode`.
        middleware.on("GET", kDecipher + vin.toUtf8(), answer(statusOnly("success")));
        middleware.on("GET", kUserReport + vin.toUtf8(), answer(decode));
    }

    std::size_t sentTo(const StandIn &service, const QByteArray &target) const { return requestsTo(service, target).size(); }
};

} // namespace

TEST_F(LookupFlows, OnlineSearchOfAVinBothChecksRejectShowsTheIncorrectVinScreen)
{
    middleware.on("GET", kDecipher + kVin.toUtf8(), answer(statusOnly("failed")));
    // The VIN counts as rejected only when the middleware says "failed" and the public database
    // gives an error code. The no-verdict test below shows that one rejection next to an
    // unreachable or unreadable check is not enough.
    middleware.on("GET", kVpic + kVin.toUtf8(), answer(Json::object({{"data", {{"Error Code", "5"}}}})));
    app->setVin(kVin);
    sardel::Navigator *navigator = root->navigator();

    // The search is kept pending rather than awaited, so its state can be checked while the
    // incorrect-VIN screen is up.
    auto search = searching(app->searchCar(kVin));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ErrorVinScreen *>(navigator->currentScreen()) != nullptr; }));
    // Depth 2 is the root plus the error screen. The screen took the searching screen's place
    // rather than being pushed on top of it.
    EXPECT_EQ(navigator->depth(), 2); // in place of the searching screen
    EXPECT_TRUE(app->incorrectVin);
    EXPECT_FALSE(search.isReady()); // waits for the screen to close

    // The incorrect-VIN screen has had the lookup: its closing ends it, and
    // nothing of it acts on what comes next.
    navigator->replace(new QLabel(QStringLiteral("searching again")));
    // Replacing the error screen closes it, and closing is what lets the pending search finish.
    ASSERT_TRUE(waitUntil([&] { return search.isReady(); }));
    EXPECT_TRUE(search.wasAbandoned());
    EXPECT_FALSE(app->showingVehicle.has_value());
    // Loading stays true because the screen that replaced it stands for the next search.
    EXPECT_TRUE(app->loading); // the next search takes over
    // No user-report request shows that the decode never ran once the VIN was rejected.
    EXPECT_EQ(sentTo(middleware, kUserReport + kVin.toUtf8()), 0u);
}

TEST_F(LookupFlows, MiddlewareDecodeErrorGivesTheOfflineDecodersVehicle)
{
    needDecoderModels();
    // The user report answers with status "error", which sends the search to the offline decoder.
    middlewareKnows(kVin, statusOnly("error"));
    app->setVin(kVin);

    await(app->searchCar(kVin));
    ASSERT_TRUE(app->showingVehicle.has_value());
    const Vehicle &vehicle = *app->showingVehicle;
    EXPECT_EQ(vehicle.vin, kVin.toStdString());
    EXPECT_EQ(vehicle.make, "Buick");
    ASSERT_TRUE(vehicle.decodeMap);
    EXPECT_TRUE(vehicle.decodeMap->contains("region")); // a fact only the offline decoder gives
    EXPECT_FALSE(app->loading);
    EXPECT_FALSE(app->incorrectVin);
    // A vehicle from the offline decoder brings no sales-history request.
    EXPECT_EQ(sentTo(backend, "//api/sales_history"), 0u);
}

TEST_F(LookupFlows, TheImageSourceFollowsTheSalesHistory)
{
    const QByteArray auctionTarget = "//api/auction_decode?vin=" + kVin.toUtf8();
    struct
    {
        const char *name;
        Answer sales;
        QString source;
        std::size_t auctionRequests;
        QString blurred;
    } const cases[] = {
        {"sales history found", answer(salesAnswer()), QStringLiteral("sales_history"), 0, QStringLiteral("https://img.test/s.jpg")},
        {"sales history failed", answer(salesAnswer(), 500), QStringLiteral("auction"), 1, QStringLiteral("https://img.test/b.jpg")},
    };
    // Each case starts from freshState, so the handlers and app fields of the previous case don't
    // carry over.
    for (const auto &c : cases) {
        freshState();
        middlewareKnows(kVin, sectionedAnswer(kVin, 2017, "Buick", "Enclave"));
        // The only difference between the cases is this answer's status code: 200 keeps the
        // sales-history image, while 500 makes the flow ask the auction endpoint once.
        backend.on("POST", "//api/sales_history", c.sales);
        backend.on("GET", auctionTarget, answer(auctionAnswer()));
        app->setVin(kVin);

        await(app->searchCar(kVin));
        EXPECT_EQ(app->imageSource, c.source) << c.name;
        EXPECT_EQ(sentTo(backend, auctionTarget), c.auctionRequests) << c.name;
        EXPECT_EQ(app->blurredImageUrl, c.blurred) << c.name;
        ASSERT_TRUE(app->showingVehicle.has_value()) << c.name;
        // Whichever image source wins, the vehicle itself still comes from the middleware's
        // decode.
        EXPECT_EQ(app->showingVehicle->model, "Enclave") << c.name; // the middleware's vehicle
        EXPECT_FALSE(app->loading) << c.name;
    }
}

TEST_F(LookupFlows, AVehicleWithoutMakeAndModelIsNoResult)
{
    struct
    {
        const char *name;
        const char *make;
        const char *model;
        bool shown;
    } const cases[] = {
        {"both empty", "", "", false},
        {"both unknown", "N/A", "N/A", false},
        {"make known", "Buick", "N/A", true},
    };
    // An empty make and model, or "N/A" for both, is no result. One known make is enough to show
    // the vehicle.
    for (const auto &c : cases) {
        freshState();
        middlewareKnows(kVin, sectionedAnswer(kVin, 2017, c.make, c.model));
        backend.on("POST", "//api/sales_history", answer(salesAnswer()));
        app->setVin(kVin);
        // A non-zero index lets the test see that a search with no result resets the selection to
        // 0 while a shown vehicle keeps it.
        app->selectedIndex = 3;

        await(app->searchCar(kVin));
        EXPECT_EQ(app->showingVehicle.has_value(), c.shown) << c.name;
        // With no vehicle, loading is left on: 0 of the 3 cases show nothing and stop loading.
        EXPECT_EQ(app->loading, !c.shown) << c.name;
        EXPECT_EQ(app->selectedIndex, c.shown ? 3 : 0) << c.name;
    }
}

TEST_F(LookupFlows, OfflineSearchSendsNothingAndDecodesAfterThePause)
{
    needDecoderModels();
    app->isOnline = false;
    auto search = app->searchCar(kVin);
    EXPECT_EQ(app->vin, kVin);
    EXPECT_TRUE(app->loading);
    // The offline decode waits 400 ms. At 399 ms nothing has happened, and the final 1 ms releases
    // it.
    clock.advance(399);
    EXPECT_FALSE(search.isReady());
    EXPECT_FALSE(app->showingVehicle.has_value());
    clock.advance(1);
    await(std::move(search));

    ASSERT_TRUE(app->showingVehicle.has_value());
    EXPECT_EQ(app->showingVehicle->make, "Buick");
    ASSERT_TRUE(app->showingVehicle->decodeMap);
    // An offline decode of this VIN is expected to carry no "valid" entry in its decode map.
    EXPECT_FALSE(app->showingVehicle->decodeMap->contains("valid"));
    EXPECT_FALSE(app->loading);
    EXPECT_TRUE(middleware.requests().empty());
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(LookupFlows, OfflineSearchStartedWhileTheModelsLoadWaitsForThem)
{
    // As right after start-up: the models are still being read when the user checks a VIN.
    DecodeBrain::resetForTests();
    DecodeBrain::setAssetRoot(sourceDir() / "assets");
    auto loading = DecodeBrain::initialize();
    // This is the test's precondition: the read must still be running when the search begins, or
    // the test proves nothing.
    ASSERT_TRUE(DecodeBrain::isInitializing());
    app->isOnline = false;

    auto search = searching(app->searchCar(QStringLiteral("1HGCM82633A004352")));
    clock.advance(400);
    await(std::move(search));
    // The search only finished after the read did, which shows the search waited for the models.
    EXPECT_FALSE(DecodeBrain::isInitializing());
    ASSERT_TRUE(app->showingVehicle.has_value());
    EXPECT_EQ(app->showingVehicle->make, "Honda");
    EXPECT_FALSE(app->loading);
    EXPECT_EQ(root->navigator()->depth(), 2); // the searching screen moves on to the vehicle
    await(std::move(loading));
    // The read this test started leaves the models loaded, so later tests may skip
    // needDecoderModels' read.
    modelsRead = true;
}

TEST_F(LookupFlows, OfflineSearchOfAnInvalidVinGoesBackWithTheVinErrorSnackbar)
{
    needDecoderModels();
    app->isOnline = false;
    // The spy counts the notifier's changed signals, which stand for rebuilds.
    QSignalSpy notified(app.get(), &sardel::ChangeNotifier::changed);

    auto search = searching(app->searchCar(kBadCheckDigitVin));
    clock.advance(400);
    await(std::move(search));
    EXPECT_EQ(root->navigator()->depth(), 1); // the searching screen has gone
    const auto bar = snackbar();
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(bar->title, QStringLiteral("VIN Error"));
    EXPECT_EQ(bar->iconColor, QColor(Qt::red));
    EXPECT_EQ(bar->message, QStringLiteral("You have entered an incorrect VIN, enter a correct VIN to continue."));
    EXPECT_EQ(bar->durationMs, 10000);
    EXPECT_TRUE(bar->swipeToDismiss);
    EXPECT_TRUE(middleware.requests().empty());
    EXPECT_TRUE(backend.requests().empty());

    // The count taken once the snackbar is up is the baseline. Exactly one more change is expected
    // at 1000 ms, not before.
    const auto before = notified.count();
    clock.advance(999);
    EXPECT_EQ(notified.count(), before);
    clock.advance(1);
    EXPECT_EQ(notified.count(), before + 1); // one more rebuild a second later

    // The snackbar stays for animationMs + 10000 ms. Counting the 1000 ms already advanced toward
    // that, this step stops 1 ms short, and the next millisecond hides it.
    clock.advance(bar->animationMs + 10000 - 1000 - 1);
    EXPECT_TRUE(root->snackbars()->isShowing());
    clock.advance(1);
    EXPECT_FALSE(root->snackbars()->isShowing());
}

TEST_F(LookupFlows, PlateAnswerWithTheVinOnlyAsDataVin)
{
    Json plate = statusOnly("success");
    plate["source"] = "Zulu";
    plate["data"]["VIN"] = kVin.toStdString();
    plate["data"]["Make"] = "Buick";
    // The entered plate "AB 12CD" is sent with its space encoded as %20, while the stored
    // licensePlate drops the space, as the check below shows.
    backend.on("GET", "//api/license-plate-decode?plate=AB%2012CD&state=NY", answer(plate));
    backend.on("POST", "//api/sales_history", answer(salesAnswer()));
    middlewareKnows(kVin, sectionedAnswer(kVin, 2017, "Buick", "Enclave"));
    app->selectedStateCode = QStringLiteral("NY");
    // A classic vehicle is shown first so the test can see the plate lookup clear it.
    app->currentLookup().showClassicVehicle(ClassicVehicle());

    await(searching(app->decodePlate(QStringLiteral("AB 12CD"))));
    EXPECT_EQ(app->licensePlate, QStringLiteral("AB12CD"));
    EXPECT_EQ(app->vin, kVin);
    // The VIN taken from data.VIN is decoded by the middleware exactly once.
    EXPECT_EQ(sentTo(middleware, kUserReport + kVin.toUtf8()), 1u);
    ASSERT_TRUE(app->showingVehicle.has_value());
    EXPECT_EQ(app->showingVehicle->model, "Enclave"); // decoded by the middleware
    EXPECT_FALSE(app->classicVehicle.has_value());
    EXPECT_FALSE(app->loading);
    EXPECT_EQ(root->navigator()->depth(), 2);
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(LookupFlows, PlateAnswersThatGiveNoDecodedVin)
{
    Json zulu = statusOnly("success");
    zulu["source"] = "Zulu";
    zulu["data"]["VIN"] = kVin.toStdString();
    zulu["data"]["Make"] = "Land Rover";
    Json elsewhere = zulu;
    elsewhere["source"] = "Elsewhere";
    Json noVin = zulu;
    // The same answer with data.VIN removed, so the answer holds no VIN at all.
    noVin["data"].erase("VIN");
    // The VIN at the top and no plate data: the middleware cannot decode the
    // VIN and the plate answer has nothing to build a vehicle from.
    Json nullData = zulu;
    // The VIN now sits at the top level while data is null; the copy below drops data entirely.
    nullData["vin"] = kVin.toStdString();
    nullData["data"] = nullptr;
    Json noData = nullData;
    noData.erase("data");
    struct
    {
        const char *name;
        Answer plate;
        std::optional<std::string> make; // the vehicle shown, or none and the plate toast
    } const cases[] = {
        {"the plate data of a known source", answer(zulu), "Land Rover"},
        {"an unknown source", answer(elsewhere), std::nullopt},
        {"no VIN anywhere", answer(noVin), std::nullopt},
        {"a top-level VIN with null data", answer(nullData), std::nullopt},
        {"a top-level VIN without data", answer(noData), std::nullopt},
        {"refused", answer(statusOnly("failed")), std::nullopt},
        {"non-200", answer(zulu, 500), std::nullopt},
        {"not JSON", answer(200, "<html>"), std::nullopt},
        {"dropped", dropped(), std::nullopt},
    };
    for (const auto &c : cases) {
        freshState();
        backend.on("GET", kPlateTarget, c.plate);
        // The middleware cannot decode the VIN: its public-database check answers
        // without data, which fails the decode.
        middleware.on("GET", kDecipher + kVin.toUtf8(), answer(statusOnly("failed")));
        middleware.on("GET", kVpic + kVin.toUtf8(), answer(statusOnly("failed")));
        app->selectedStateCode = QStringLiteral("NY");

        await(searching(app->decodePlate(QStringLiteral("AB12CD"))));
        EXPECT_FALSE(app->loading) << c.name;
        // Only the known source with plate data gives a vehicle. Every other case ends on the
        // plate screen with the single "Can't find license plate" toast.
        if (c.make) {
            ASSERT_TRUE(app->showingVehicle.has_value()) << c.name;
            EXPECT_EQ(app->showingVehicle->make, *c.make) << c.name;
            EXPECT_EQ(root->navigator()->depth(), 2) << c.name;
            EXPECT_TRUE(toasts().isEmpty()) << c.name;
        } else {
            EXPECT_FALSE(app->showingVehicle.has_value()) << c.name;
            EXPECT_EQ(root->navigator()->depth(), 1) << c.name;
            EXPECT_EQ(toasts(), QStringList{QStringLiteral("Can't find license plate")}) << c.name;
        }
    }
}

TEST_F(LookupFlows, PlateAnswerLaterThan45SecondsEndsWithThePlateToast)
{
    // The plate request is never answered, so only the 45-second limit can end the lookup.
    backend.on("GET", kPlateTarget, hanging());
    app->selectedStateCode = QStringLiteral("NY");

    auto lookup = searching(app->decodePlate(QStringLiteral("AB12CD")));
    // The clock is advanced only once the request has been sent, so the time limit is measured
    // from a running request.
    ASSERT_TRUE(waitUntil([&] { return sentTo(backend, kPlateTarget) == 1; }));
    // 44999 ms keeps the lookup 1 ms short of the 45000 ms limit.
    clock.advance(44999);
    EXPECT_TRUE(app->loading);
    EXPECT_FALSE(lookup.isReady());
    clock.advance(1);
    await(std::move(lookup));
    EXPECT_FALSE(app->loading);
    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Can't find license plate")});
}

TEST_F(LookupFlows, SampleVehicleShowsAfterOneSecond)
{
    auto sample = app->getSampleReport();
    EXPECT_TRUE(app->loading);
    // The blurred image is taken from the sample table at once, before the one-second pause ends.
    EXPECT_EQ(app->blurredImageUrl.toStdString(), sampleReport().at("auction").at("blured").get<std::string>());
    EXPECT_EQ(app->imageCount, 0);
    clock.advance(999);
    EXPECT_FALSE(sample.isReady());
    clock.advance(1);
    await(std::move(sample));
    ASSERT_TRUE(app->showingVehicle.has_value());
    EXPECT_EQ(app->showingVehicle->vin, "5GAKRBKD0HJ216562");
    EXPECT_EQ(app->showingVehicle->make, "Buick");
    // A pointer comparison: the vehicle's decode map must be its own object and not the sample
    // table's entry.
    EXPECT_NE(app->showingVehicle->decodeMap.get(), &sampleReport().at("decode")); // a copy, not the table
    EXPECT_FALSE(app->loading);
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(LookupFlows, UpcomingServicesSendsMiles)
{
    struct
    {
        bool kilometres;
        int entered;
        QString sent;
    } const cases[] = {
        {true, 1000, QStringLiteral("621")},
        {true, 0, QStringLiteral("0")},
        {false, 1000, QStringLiteral("1000")},
    };
    for (const auto &c : cases) {
        freshState();
        middleware.on("GET", kDecipher + kVin.toUtf8(), answer(statusOnly("success")));
        backend.on("POST", "//api/glowmoth", answer(upcomingAnswer()));
        app->isKm = c.kilometres;

        // The decipher check succeeds, so the VIN is valid and the glowmoth request goes out with
        // the mileage form field.
        const OkMessage result = await(app->upcomingServices(c.entered, kVin));
        EXPECT_TRUE(result.ok) << c.entered;
        const auto sent = requestsTo(backend, "//api/glowmoth");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(formValue(sent[0], QStringLiteral("mileage")), c.sent) << c.entered;
        ASSERT_TRUE(app->glowmothReport.has_value());
        // The stored report keeps the same mileage text that was sent.
        EXPECT_EQ(app->glowmothReport->mileage, c.sent.toStdString());
    }
}

TEST_F(LookupFlows, UpcomingServicesForAnInvalidVinSendsNoLookup)
{
    middleware.on("GET", kDecipher + kVin.toUtf8(), answer(statusOnly("failed")));
    // Both checks reject, so upcomingServices returns not-ok with the message and never reaches
    // glowmoth.
    middleware.on("GET", kVpic + kVin.toUtf8(), answer(Json::object({{"data", {{"Error Code", "1"}}}})));
    const OkMessage result = await(app->upcomingServices(1000, kVin));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Please enter a valid VIN."));
    EXPECT_EQ(sentTo(backend, "//api/glowmoth"), 0u);
}

TEST_F(LookupFlows, AVinCheckThatCouldNotReachItsServiceIsNoVerdict)
{
    needDecoderModels();
    const net::Limits usual = net::limits();
    // Shorter limits make dropped and hanging requests fail quickly. The usual limits are saved
    // above and restored after the loop.
    net::setLimits({200, 200, 30000});
    const struct
    {
        const char *name;
        Answer decipher;
        Answer vpic;
    } cases[] = {
        {"both dropped", dropped(), dropped()},
        {"both never answer", hanging(), hanging()},
        {"the middleware failing, the public database says no", answer(503, "<html>busy</html>"),
         answer(Json::object({{"data", {{"Error Code", "5"}}}}))},
        {"the middleware says no, the public database unreadable", answer(statusOnly("failed")), answer(200, "<html>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        middleware.on("GET", kDecipher + kVin.toUtf8(), c.decipher);
        middleware.on("GET", kVpic + kVin.toUtf8(), c.vpic);
        app->setVin(kVin);
        await(searching(app->searchCar(kVin)));
        // Not judged, so not "incorrect": the offline decoder answers.
        EXPECT_EQ(qobject_cast<ErrorVinScreen *>(root->navigator()->currentScreen()), nullptr);
        EXPECT_FALSE(app->incorrectVin);
        ASSERT_TRUE(app->showingVehicle.has_value());
        EXPECT_EQ(app->showingVehicle->make, "Buick");
        EXPECT_EQ(sentTo(middleware, kUserReport + kVin.toUtf8()), 0u);
        // Requests still hanging are cancelled so they cannot answer into the next case.
        net::cancelPendingRequests();
    }
    net::setLimits(usual);
}

TEST_F(LookupFlows, APlateAnswerWhoseVinIsNoVinEndsInPlateNotFound)
{
    // Each of these is off the VIN shape: path text with a query, too short, 18 characters, an
    // inner space, or a percent sign.
    const char *const notVins[] = {"../../evil/x?steal=1&", "AB12", "5GAKRBKD0HJ2165620", "5GAKR BKD0HJ21656", "5GAKRBKD0HJ21656%"};
    for (const char *notVin : notVins) {
        SCOPED_TRACE(notVin);
        freshState();
        Json plate = statusOnly("success");
        plate["source"] = "Zulu";
        plate["vin"] = notVin;
        plate["data"]["Make"] = "Buick";
        backend.on("GET", kPlateTarget, answer(plate));
        app->selectedStateCode = QStringLiteral("NY");
        await(searching(app->decodePlate(QStringLiteral("AB12CD"))));
        // Nothing went on with the answer's text, keys or no keys.
        EXPECT_TRUE(middleware.requests().empty());
        // The single backend request is the plate lookup itself.
        ASSERT_EQ(backend.requests().size(), 1u);
        EXPECT_TRUE(app->vin.isEmpty());
        EXPECT_FALSE(app->showingVehicle.has_value());
        EXPECT_FALSE(app->loading);
        EXPECT_EQ(toasts(), QStringList{QStringLiteral("Can't find license plate")});
    }
}

TEST_F(LookupFlows, ValuesInAddressesAreEncodedAndNoVinSendsNothing)
{
    backend.setFallback(answer(statusOnly("failed")));
    middleware.setFallback(answer(statusOnly("failed")));
    // The expected targets show that the make and series are lower-cased as well as
    // percent-encoded.
    await(app->getClassicSeries(QStringLiteral("1965"), QStringLiteral("A&B?c=d")));
    await(app->getClassicModels(QStringLiteral("19 65"), QStringLiteral("Ford"), QStringLiteral("x/../y#z")));
    app->vin = QStringLiteral("AB&C1?x=2");
    // The classic decode can throw when its answer is "failed". Only its recorded request matters
    // here.
    try {
        await(app->getClassicDecode());
    } catch (const std::exception &) {
    }
    app->selectedStateCode = QStringLiteral("N&Y");
    await(searching(app->decodePlate(QStringLiteral("AB?12"))));
    std::vector<QByteArray> targets;
    for (const auto &request : backend.requests())
        targets.push_back(request.target);
    // Each reserved character (&, ?, =, /, #, space) appears percent-encoded, so none can add a
    // query field or a path step.
    const std::vector<QByteArray> expected = {
        "/api/get_classic_series?year=1965&make=a%26b%3Fc%3Dd",
        "/api/get_classic_model?year=19%2065&make=ford&series=x%2F..%2Fy%23z",
        "//api/classicdecode?vin=AB%26C1%3Fx%3D2",
        "//api/license-plate-decode?plate=AB%3F12&state=N%26Y",
    };
    EXPECT_EQ(targets, expected);

    // A VIN of the wrong shape goes into no middleware address.
    app->vin = QStringLiteral("../../x");
    // A VIN of the wrong shape fails validation, yields the report {"status":"error"}, and gets
    // false from getSagecore, all without any middleware request.
    EXPECT_FALSE(await(app->validateVIN(app->vin)));
    EXPECT_EQ(await(app->getUserDecodeReport(app->vin)).dump(), R"({"status":"error"})");
    EXPECT_EQ(await(app->getSagecore(app->beginLookup(), app->vin)), std::optional<bool>(false));
    EXPECT_TRUE(middleware.requests().empty());
}
