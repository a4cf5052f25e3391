// Late answers on the lookup road, as the user meets them on the home page, in
// English and in Arabic: an abandoned lookup never overwrites the next, never
// takes the window with its incorrect-VIN screen, never closes another screen,
// a refused plate VIN leaks nothing into the corrected search, a classic decode
// the user left never replaces a saved vehicle opened since, and the suggestions
// of an incorrect-VIN screen the user left never reach the next one.

#include "tests/home/home_support.h"
#include "tests/lookup_calls/lookup_support.h"

#include "models/decode_report.h"
#include "pages/classic/classic_vehicle_screen.h"
#include "pages/error_vin/error_vin_screen.h"
#include "pages/my_reports/reports_main_screen.h"
#include "pages/search/search_complete_screen.h"
#include "pages/vehicle_preview_screen.h"

#include <QTemporaryDir>

using namespace korvo;
using namespace korvo::test;

namespace {

// kHondaVin decodes successfully through middlewareDecodes. kWrongCheckDigit differs from it only
// in its last character, and it is the VIN the tests pass to refused() to reach the incorrect-VIN
// screen.
const QString kHondaVin = QStringLiteral("1HGCM82633A004352");
const QString kWrongCheckDigit = QStringLiteral("1HGCM82633A004353");
// The vPIC path prefix. refused() answers it with error code "5" after a failed decipher, and the
// corrected search answers it with "0".
const QByteArray kVpic = "/api/vpic/vin-decode/";
const QString kToyotaVin = QStringLiteral("2T1BURHE0JC034513");
const QString kEmail = QStringLiteral("ann@example.com");

// Builds the suggestions path for one VIN. The holds and the requestsTo counts at the end of the
// last test both go through it, so they match byte for byte.
QByteArray sagecoreTarget(const QString &vin)
{
    return "/api/sagecore/report/" + vin.toUtf8();
}

// Each (VIN, series) pair becomes one suggestion whose other fields are fixed, all under a
// top-level "suggestions" array. Only the VIN and series differ, so a listed suggestion is told
// apart by its VIN alone: {{kHondaVin, "Accord"}} gives one entry.
Json suggestionsOf(const std::vector<std::pair<QString, const char *>> &entries)
{
    Json list = Json::array();
    for (const auto &[vin, series] : entries) {
        Json entry = Json::object();
        entry["suggestedVin"] = vin.toStdString();
        entry["description"] = "corrected";
        entry["modelYear"] = "2003";
        entry["makeName"] = "Maker";
        entry["seriesName"] = series;
        entry["numOfHistoryRecords"] = "3";
        list.push_back(std::move(entry));
    }
    return Json{{"suggestions", list}};
}

// The bool parameter goes to open(). The instantiation at the end names true "Arabic" and false
// "English", so each test runs once in each reading direction.
class LateLookups : public HomeTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // What a test does not hold answers at once, and says nothing.
        backend.setFallback(answer(statusOnly("failed")));
        middleware.setFallback(answer(statusOnly("failed")));
        // Opening comes after both fallbacks are set, so requests the home page sends while
        // opening already meet them.
        open(GetParam());
    }

    // Registers the two answers a successful VIN lookup reads here: a successful decipher, then
    // the sectioned user report built from the given year, make and model.
    void middlewareDecodes(const QString &vin, int year, const char *make, const char *model)
    {
        middleware.on("GET", kDecipher + vin.toUtf8(), answer(statusOnly("success")));
        middleware.on("GET", kUserReport + vin.toUtf8(), answer(sectionedAnswer(vin, year, make, model)));
    }

    // A failed decipher plus vPIC error code "5". The tests that use this expect the lookup to end
    // on the incorrect-VIN screen.
    void refused(const QString &vin)
    {
        middleware.on("GET", kDecipher + vin.toUtf8(), answer(statusOnly("failed")));
        middleware.on("GET", kVpic + vin.toUtf8(), answer(Json::object({{"data", {{"Error Code", "5"}}}})));
    }

    // Clears the field first, so a VIN typed by an earlier lookUp in the same test is not added
    // to. It then types and checks as the user would.
    void lookUp(const QString &vin)
    {
        vinForm()->field()->clear();
        typeVin(vin);
        checkVin();
    }

    void goBack()
    {
        // settle() lets the pop and any queued work finish before the next assertion reads the
        // screen.
        navigator()->goBack();
        settle();
    }

    // Counts every incorrect-VIN screen anywhere under root, not just the one on show, so one left
    // hidden behind another screen still counts.
    int errorScreens() const { return int(root->findChildren<ErrorVinScreen *>().size()); }

    // Signed in, with the store of this test holding one saved VIN check.
    void signInWithSavedVehicle(const Vehicle &vehicle, const std::string &name)
    {
        // A failed ASSERT here returns only from this helper, so the calling test goes on with no
        // store.
        ASSERT_TRUE(storeDir.isValid());
        db().database = await(Database::bootstrap(storeDir.path()));
        app().setUserEmail(kEmail);
        app().setFirebaseUid(kUid);
        app().userProfile.email = kEmail.toStdString();
        db().setUserEmail(kEmail);
        // A vehicle without a VIN is saved under an empty VIN.
        const std::string vin = vehicle.vin.value_or(std::string());
        auto entry = std::make_shared<DecodeReport>(DecodeReport::create(kEmail.toStdString(), vin, name, vehicle));
        entry->year = vehicle.year.value_or(std::string());
        db().addOrUpdateReport(entry, kEmail);
        settle();
    }

    DBProvider &db() { return sardel::Providers::instance().lookup<DBProvider>(); }

    // The texts of the suggestions the incorrect-VIN screen on show lists.
    QStringList listedSuggestions() const
    {
        QStringList listed;
        // When the screen on show is not an ErrorVinScreen, the list comes back empty.
        if (auto *incorrect = qobject_cast<ErrorVinScreen *>(screen()))
            for (const Suggestion &suggestion : incorrect->suggestions())
                listed << QString::fromStdString(suggestion.vin);
        return listed;
    }

    // Each test gets its own temporary folder, removed with the fixture, so saved checks never
    // carry over between tests or reading directions.
    QTemporaryDir storeDir;
};

} // namespace

TEST_P(LateLookups, AnAbandonedLookupDoesNotOverwriteTheNextOne)
{
    // The Buick decipher is held so the first lookup is still waiting when the user goes back. Its
    // report answer is registered, but the check on the old lookup expects it never to be asked
    // for.
    const std::shared_ptr<Hold> buick = middleware.hold("GET", kDecipher + kVin.toUtf8(), answer(statusOnly("success")));
    middleware.on("GET", kUserReport + kVin.toUtf8(), answer(sectionedAnswer(kVin, 2017, "Buick", "Enclave")));
    middlewareDecodes(kHondaVin, 2003, "Honda", "Accord");

    lookUp(kVin);
    ASSERT_TRUE(searching());
    // Waiting until the held request has arrived makes sure the abandoned lookup really has a
    // request out before going back.
    ASSERT_TRUE(waitUntil([&] { return buick->arrived() == 1; }));
    goBack();
    ASSERT_FALSE(searching());

    lookUp(kHondaVin);
    ASSERT_TRUE(waitUntil([&] { return app().showingVehicle && app().showingVehicle->make == "Honda"; }));
    settle();
    auto *found = root->findChild<SearchCompleteScreen *>();
    ASSERT_NE(found, nullptr);

    // The Buick answer is released only after the Honda result shows, so the late answer lands on
    // top of the newer lookup's state.
    buick->release();
    // No request waiting at the hold and none in flight means the late answer has been delivered
    // and handled.
    ASSERT_TRUE(waitUntil([&] { return buick->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
    settle();
    ASSERT_TRUE(app().showingVehicle.has_value());
    EXPECT_EQ(app().showingVehicle->make, "Honda");
    EXPECT_EQ(app().showingVehicle->vin, kHondaVin.toStdString());
    EXPECT_EQ(app().vin, kHondaVin);
    EXPECT_EQ(requestsTo(middleware, kUserReport + kVin.toUtf8()), 0u); // the old lookup went no further
    EXPECT_TRUE(searching());
    // The same pointer shows the result screen was not rebuilt by the late answer.
    EXPECT_EQ(root->findChild<SearchCompleteScreen *>(), found);
}

TEST_P(LateLookups, TheIncorrectVinScreenOfAnAbandonedLookupNeverTakesTheWindow)
{
    // The decipher is held, while the vPIC answer comes at once once the decipher is released.
    const std::shared_ptr<Hold> check = middleware.hold("GET", kDecipher + kWrongCheckDigit.toUtf8(), answer(statusOnly("failed")));
    middleware.on("GET", kVpic + kWrongCheckDigit.toUtf8(), answer(Json::object({{"data", {{"Error Code", "5"}}}})));

    lookUp(kWrongCheckDigit);
    ASSERT_TRUE(waitUntil([&] { return check->arrived() == 1; }));
    goBack();
    check->release();
    // One vPIC request shows the abandoned lookup went on past the decipher, yet the checks below
    // show it opened nothing.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(middleware, kVpic) == 1 && net::testing::requestsInFlight() == 0; }));
    settle();
    EXPECT_EQ(errorScreens(), 0);
    // A depth of 1 and the frame on show mean the home frame stands alone on the stack.
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_NE(frame(), nullptr);
    EXPECT_EQ(screen(), frame());

    // Waited for, the same answer puts the incorrect-VIN screen in place of the
    // searching screen, above the frame, with a way back.
    lookUp(kWrongCheckDigit);
    // arrived() counts requests across both lookups, so 2 is this second lookup's own decipher.
    ASSERT_TRUE(waitUntil([&] { return check->arrived() == 2 && qobject_cast<ErrorVinScreen *>(screen()); }));
    EXPECT_EQ(navigator()->depth(), 2);
    EXPECT_TRUE(navigator()->canGoBackFrom(screen()));
}

TEST_P(LateLookups, AFailingPlateLookupLeavesTheScreenTheUserOpenedSince)
{
    const QByteArray target = "//api/license-plate-decode?plate=SLOW123&state=CA";
    // The plate decode is held so its error answer comes after the user has moved on.
    const std::shared_ptr<Hold> plate = backend.hold("GET", target, answer(statusOnly("error")));
    app().selectedStateCode = QStringLiteral("CA");
    app().selectedState = QStringLiteral("California");
    app().decodePlate(QStringLiteral("SLOW123"));
    navigator()->push(new SearchScreen);
    settle();
    ASSERT_TRUE(waitUntil([&] { return plate->arrived() == 1; }));
    goBack();
    // After going back, a plain label is pushed as the screen the user opened since. The late
    // error must leave it on top, at depth 2, with no toast.
    auto *privacy = new QLabel(QStringLiteral("Privacy Policy"));
    navigator()->push(privacy);

    plate->release();
    ASSERT_TRUE(waitUntil([&] { return plate->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
    settle();
    EXPECT_EQ(screen(), privacy);
    EXPECT_EQ(navigator()->depth(), 2);
    EXPECT_TRUE(root->toasts()->showing().isEmpty());
}

TEST_P(LateLookups, ARefusedPlateVinLeaksNothingIntoTheCorrectedSearch)
{
    // The plate decode succeeds but gives kWrongCheckDigit, which refused() rejects, so the plate
    // flow ends on the incorrect-VIN screen.
    Json plateAnswer = statusOnly("success");
    plateAnswer["source"] = "Zulu";
    plateAnswer["vin"] = kWrongCheckDigit.toStdString();
    plateAnswer["data"]["Make"] = "Honda";
    backend.on("GET", "//api/license-plate-decode?plate=AB12CD&state=NY", answer(plateAnswer));
    refused(kWrongCheckDigit);
    // The corrected decipher is held, so the checks after the settles run while it is still
    // pending.
    const std::shared_ptr<Hold> corrected = middleware.hold("GET", kDecipher + kHondaVin.toUtf8(), answer(statusOnly("success")));
    middleware.on("GET", kUserReport + kHondaVin.toUtf8(), answer(sectionedAnswer(kHondaVin, 2003, "Honda", "Accord")));
    middleware.on("GET", kVpic + kHondaVin.toUtf8(), answer(Json::object({{"data", {{"Error Code", "0"}}}})));

    app().selectedStateCode = QStringLiteral("NY");
    app().decodePlate(QStringLiteral("AB12CD"));
    navigator()->push(new SearchScreen);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ErrorVinScreen *>(screen()) != nullptr; }));
    auto *incorrect = qobject_cast<ErrorVinScreen *>(screen());
    settle();

    // The user corrects the VIN and searches.
    incorrect->field()->clear();
    type(incorrect->field(), kHondaVin);
    incorrect->search();
    ASSERT_TRUE(waitUntil([&] { return corrected->arrived() == 1; }));
    // Several settles give any leftover work of the plate flow time to run and, if it touched the
    // shared state, to show it.
    for (int i = 0; i < 5; ++i)
        settle();
    // While the corrected lookup waits, its searching screen searches: no empty
    // vehicle, no loading flag cleared by the plate lookup.
    EXPECT_TRUE(searching());
    EXPECT_TRUE(app().loading);
    EXPECT_FALSE(app().showingVehicle.has_value());
    EXPECT_EQ(root->findChild<SearchCompleteScreen *>(), nullptr);

    corrected->release();
    ASSERT_TRUE(waitUntil([&] { return app().showingVehicle && app().showingVehicle->make == "Honda"; }));
    EXPECT_EQ(app().showingVehicle->model, "Accord");
}

TEST_P(LateLookups, AClassicDecodeTheUserLeftNeverReplacesTheSavedVehicleOpenedSince)
{
    Vehicle accord;
    accord.vin = kHondaVin.toStdString();
    accord.year = "2003";
    accord.make = "Honda";
    accord.model = "Accord";
    // The saved Honda check is what the preview later opens from My Reports.
    signInWithSavedVehicle(accord, "2003 Honda Accord");
    Json mustang = Json::object();
    mustang["data"]["details"] = Json{{"vin", "5F07C123"}, {"year", 1965}, {"make", "Ford"}, {"model", "Mustang"}};
    const QByteArray classicTarget = "//api/classicdecode?vin=5F07C123";
    // The Mustang classic decode is held until the Honda preview is on show, so its answer arrives
    // late.
    const std::shared_ptr<Hold> classic = backend.hold("GET", classicTarget, answer(mustang));

    // A classic number, "No" to the classic question: the decode runs on the home page.
    typeVin(QStringLiteral("5F07C123"));
    checkVin();
    auto *no = root->findChild<QAbstractButton *>(q("classicNo"));
    // Stops the test if the classic question did not appear for this number.
    ASSERT_NE(no, nullptr);
    click(no);
    ASSERT_TRUE(waitUntil([&] { return classic->arrived() == 1; }));

    // My Reports, VIN Checks, View specifications on the Honda.
    click(frame()->findChild<QWidget *>(q("link_my_reports")));
    ASSERT_TRUE(waitUntil([&] { return frame()->findChild<ReportsMainScreen *>() != nullptr; }));
    settle();
    auto *view = frame()->findChild<ReportsMainScreen *>()->findChild<QAbstractButton *>(q("viewSpecifications"));
    ASSERT_NE(view, nullptr);
    click(view);
    auto *preview = qobject_cast<VehiclePreviewScreen *>(screen());
    ASSERT_NE(preview, nullptr);

    classic->release();
    ASSERT_TRUE(waitUntil([&] { return classic->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
    settle();
    // The preview still shows the Honda, and nothing classic is under work.
    EXPECT_EQ(screen(), preview);
    ASSERT_TRUE(app().showingVehicle.has_value());
    EXPECT_EQ(app().showingVehicle->make, "Honda");
    EXPECT_EQ(app().showingVehicle->vin, kHondaVin.toStdString());
    EXPECT_FALSE(app().classicVehicle.has_value());
    EXPECT_EQ(app().vehicleName(), QStringLiteral("2003 Honda Accord"));
    auto *name = preview->findChild<QLabel *>(q("vehicleName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("2003 Honda Accord"));
    EXPECT_FALSE(app().loading);
    EXPECT_EQ(root->findChild<ClassicVehicleScreen *>(), nullptr);
    // The classic decode went out exactly once: nothing asked for it again after the release.
    EXPECT_EQ(requestsTo(backend, classicTarget), 1u);
    // The saved check is as it was.
    ASSERT_EQ(db().decodeReports.size(), 1u);
    EXPECT_EQ(db().decodeReports[0]->vehicle.make, "Honda");
}

TEST_P(LateLookups, TheSuggestionsOfAnIncorrectVinScreenTheUserLeftNeverReachTheNextOne)
{
    refused(kWrongCheckDigit);
    refused(kToyotaVin);
    // All three Honda suggestions share the prefix "1HGCM82633A00435", which the label check at
    // the end searches for.
    const std::shared_ptr<Hold> honda = middleware.hold(
        "GET", sagecoreTarget(kWrongCheckDigit),
        answer(suggestionsOf({{kHondaVin, "Accord"}, {kWrongCheckDigit, "Accord"}, {QStringLiteral("1HGCM82633A004351"), "Accord"}})));
    const QString toyotaSuggestion = QStringLiteral("2T1BURHE0JC034512");
    const std::shared_ptr<Hold> toyota =
        middleware.hold("GET", sagecoreTarget(kToyotaVin), answer(suggestionsOf({{toyotaSuggestion, "Corolla"}})));

    lookUp(kWrongCheckDigit);
    ASSERT_TRUE(waitUntil([&] { return honda->arrived() == 1; }));
    ASSERT_NE(qobject_cast<ErrorVinScreen *>(screen()), nullptr);
    goBack();
    ASSERT_EQ(screen(), frame());

    lookUp(kToyotaVin);
    ASSERT_TRUE(waitUntil([&] { return toyota->arrived() == 1; }));
    auto *incorrect = qobject_cast<ErrorVinScreen *>(screen());
    ASSERT_NE(incorrect, nullptr);
    // The failed VIN ties the screen on show to the Toyota lookup, not to a leftover from the
    // first one.
    ASSERT_EQ(incorrect->failedVin(), kToyotaVin);

    // The left screen's answer comes first, then the Toyota's own.
    honda->release();
    ASSERT_TRUE(waitUntil([&] { return honda->waiting() == 0; }));
    settle();
    // Between the two releases, the left screen's answer alone must not fill the shared
    // suggestions.
    EXPECT_TRUE(app().suggestions.empty());
    toyota->release();
    // The screen no longer loading suggestions marks the Toyota answer as handled.
    ASSERT_TRUE(waitUntil([&] { return !incorrect->isLoadingSuggestions() && net::testing::requestsInFlight() == 0; }));
    settle();

    EXPECT_EQ(screen(), incorrect);
    EXPECT_EQ(listedSuggestions(), QStringList{toyotaSuggestion});
    ASSERT_EQ(app().suggestions.size(), 1u);
    EXPECT_EQ(app().suggestions[0].vin, toyotaSuggestion.toStdString());
    // Each suggestions path was asked once: neither answer set off a repeat.
    EXPECT_EQ(requestsTo(middleware, sagecoreTarget(kWrongCheckDigit)), 1u);
    EXPECT_EQ(requestsTo(middleware, sagecoreTarget(kToyotaVin)), 1u);
    // What the screen lists is the Toyota's alone.
    for (QLabel *label : incorrect->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("1HGCM82633A00435"))) << label->text().toStdString();
}

// Runs every LateLookups test with false (English) and true (Arabic), and the name function puts
// the language in each test's name.
INSTANTIATE_TEST_SUITE_P(BothReadingDirections, LateLookups, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Arabic" : "English"; });
