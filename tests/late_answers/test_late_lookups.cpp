// Late answers on the lookup road, as the user meets them on the home page, in
// English and in Arabic: an abandoned lookup never overwrites the next, never
// takes the window with its incorrect-VIN screen, never closes another screen,
// and a refused plate VIN leaks nothing into the corrected search.

#include "tests/home/home_support.h"
#include "tests/lookup_calls/lookup_support.h"

#include "pages/error_vin/error_vin_screen.h"
#include "pages/search/search_complete_screen.h"

using namespace korvo;
using namespace korvo::test;

namespace {

const QString kHondaVin = QStringLiteral("1HGCM82633A004352");
const QString kWrongCheckDigit = QStringLiteral("1HGCM82633A004353");
const QByteArray kVpic = "/api/vpic/vin-decode/";

class LateLookups : public HomeTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // What a test does not hold answers at once, and says nothing.
        backend.setFallback(answer(statusOnly("failed")));
        middleware.setFallback(answer(statusOnly("failed")));
        open(GetParam());
    }

    void middlewareDecodes(const QString &vin, int year, const char *make, const char *model)
    {
        middleware.on("GET", kDecipher + vin.toUtf8(), answer(statusOnly("success")));
        middleware.on("GET", kUserReport + vin.toUtf8(), answer(sectionedAnswer(vin, year, make, model)));
    }

    void refused(const QString &vin)
    {
        middleware.on("GET", kDecipher + vin.toUtf8(), answer(statusOnly("failed")));
        middleware.on("GET", kVpic + vin.toUtf8(), answer(Json::object({{"data", {{"Error Code", "5"}}}})));
    }

    void lookUp(const QString &vin)
    {
        vinForm()->field()->clear();
        typeVin(vin);
        checkVin();
    }

    void goBack()
    {
        navigator()->goBack();
        settle();
    }

    int errorScreens() const { return int(root->findChildren<ErrorVinScreen *>().size()); }
};

} // namespace

TEST_P(LateLookups, AnAbandonedLookupDoesNotOverwriteTheNextOne)
{
    const std::shared_ptr<Hold> buick = middleware.hold("GET", kDecipher + kVin.toUtf8(), answer(statusOnly("success")));
    middleware.on("GET", kUserReport + kVin.toUtf8(), answer(sectionedAnswer(kVin, 2017, "Buick", "Enclave")));
    middlewareDecodes(kHondaVin, 2003, "Honda", "Accord");

    lookUp(kVin);
    ASSERT_TRUE(searching());
    ASSERT_TRUE(waitUntil([&] { return buick->arrived() == 1; }));
    goBack();
    ASSERT_FALSE(searching());

    lookUp(kHondaVin);
    ASSERT_TRUE(waitUntil([&] { return app().showingVehicle && app().showingVehicle->make == "Honda"; }));
    settle();
    auto *found = root->findChild<SearchCompleteScreen *>();
    ASSERT_NE(found, nullptr);

    buick->release();
    ASSERT_TRUE(waitUntil([&] { return buick->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
    settle();
    ASSERT_TRUE(app().showingVehicle.has_value());
    EXPECT_EQ(app().showingVehicle->make, "Honda");
    EXPECT_EQ(app().showingVehicle->vin, kHondaVin.toStdString());
    EXPECT_EQ(app().vin, kHondaVin);
    EXPECT_EQ(requestsTo(middleware, kUserReport + kVin.toUtf8()), 0u); // the old lookup went no further
    EXPECT_TRUE(searching());
    EXPECT_EQ(root->findChild<SearchCompleteScreen *>(), found);
}

TEST_P(LateLookups, TheIncorrectVinScreenOfAnAbandonedLookupNeverTakesTheWindow)
{
    const std::shared_ptr<Hold> check = middleware.hold("GET", kDecipher + kWrongCheckDigit.toUtf8(), answer(statusOnly("failed")));
    middleware.on("GET", kVpic + kWrongCheckDigit.toUtf8(), answer(Json::object({{"data", {{"Error Code", "5"}}}})));

    lookUp(kWrongCheckDigit);
    ASSERT_TRUE(waitUntil([&] { return check->arrived() == 1; }));
    goBack();
    check->release();
    ASSERT_TRUE(waitUntil([&] { return requestsTo(middleware, kVpic) == 1 && net::testing::requestsInFlight() == 0; }));
    settle();
    EXPECT_EQ(errorScreens(), 0);
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_NE(frame(), nullptr);
    EXPECT_EQ(screen(), frame());

    // Waited for, the same answer puts the incorrect-VIN screen in place of the
    // searching screen, above the frame, with a way back.
    lookUp(kWrongCheckDigit);
    ASSERT_TRUE(waitUntil([&] { return check->arrived() == 2 && qobject_cast<ErrorVinScreen *>(screen()); }));
    EXPECT_EQ(navigator()->depth(), 2);
    EXPECT_TRUE(navigator()->canGoBackFrom(screen()));
}

TEST_P(LateLookups, AFailingPlateLookupLeavesTheScreenTheUserOpenedSince)
{
    const QByteArray target = "//api/license-plate-decode?plate=SLOW123&state=CA";
    const std::shared_ptr<Hold> plate = backend.hold("GET", target, answer(statusOnly("error")));
    app().selectedStateCode = QStringLiteral("CA");
    app().selectedState = QStringLiteral("California");
    app().decodePlate(QStringLiteral("SLOW123"));
    navigator()->push(new SearchScreen);
    settle();
    ASSERT_TRUE(waitUntil([&] { return plate->arrived() == 1; }));
    goBack();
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
    Json plateAnswer = statusOnly("success");
    plateAnswer["source"] = "Zulu";
    plateAnswer["vin"] = kWrongCheckDigit.toStdString();
    plateAnswer["data"]["Make"] = "Honda";
    backend.on("GET", "//api/license-plate-decode?plate=AB12CD&state=NY", answer(plateAnswer));
    refused(kWrongCheckDigit);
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

INSTANTIATE_TEST_SUITE_P(BothReadingDirections, LateLookups, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Arabic" : "English"; });
