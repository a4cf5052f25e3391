/*
 * Unit tests for AppProvider, the shared state that the pages read. Each test builds a fresh
 * provider with a QSignalSpy on its changed signal. It calls setters, directly or through the
 * current lookup, then checks the stored fields and how many times changed fired. The cases pin
 * down VIN and plate normalisation, state codes, credit counting while a report runs, how the
 * email and a protected uid are mirrored into Preferences, sign-out, and how plans and auction
 * images are read from JSON. When reading fails with RecordError, state and notifications stay
 * untouched. Preferences and the data-protection key are shared by the whole process, so the tests
 * on them act on one store.
 */
#include "models/record_error.h"
#include "providers/app_provider.h"
#include "tests/support/test_support.h"
#include "utils/data_protection.h"
#include "utils/helpers.h"
#include "utils/preferences.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace korvo;
using Json = nlohmann::ordered_json;

namespace {

// Collects every line handed to the log sink while captureLine is installed.
std::vector<std::string> s_lines;
void captureLine(const std::string &line)
{
    s_lines.push_back(line);
}

// Every text field is set, credits are 7 and uid is "old-uid", so a test can tell which fields a
// setter rebuilds and which it keeps.
User fullProfile()
{
    User user;
    user.name = "Ada Lovelace";
    user.email = "ada@example.com";
    user.address = "1 Main St";
    user.city = "Albany";
    user.state = "NY";
    user.country = "US";
    user.phone = "5550100";
    user.accountGenerated = "2024-01-02";
    user.credits = 7;
    user.uid = "old-uid";
    return user;
}

// The credit count goes in "nos" as text; the plans tests show "10" read back as 10 credits and
// "-1" skipped.
Json planJson(const char *code, const char *nos)
{
    Json plan;
    plan["price"] = "9.99";
    plan["name"] = std::string("Plan ") + code;
    plan["nos"] = nos;
    plan["currency_sign"] = "$";
    plan["code"] = code;
    return plan;
}

class AppProviderTest : public ::testing::Test
{
protected:
    AppProvider app;
    // The spy is declared after the provider, so it counts every change from construction onward
    // until a test clears it.
    QSignalSpy notified{&app, &sardel::ChangeNotifier::changed};
};

} // namespace

TEST_F(AppProviderTest, StartsSignedOutWithTheInitialValues)
{
    // A new provider is online, in English, on page 0 and with state code AK. It has no email, no
    // name or credits, and no vehicle, so it is not logged in.
    EXPECT_TRUE(app.isOnline);
    EXPECT_EQ(app.language, QStringLiteral("English"));
    EXPECT_EQ(app.selectedStateCode, QStringLiteral("AK"));
    EXPECT_EQ(app.selectedIndex, 0);
    EXPECT_EQ(app.userProfile.email, "");
    EXPECT_FALSE(app.userProfile.name.has_value());
    EXPECT_FALSE(app.userProfile.credits.has_value());
    EXPECT_FALSE(app.isLoggedIn());
    EXPECT_TRUE(app.vehicleName().isEmpty());
}

TEST_F(AppProviderTest, SetVinNormalisesOnlyFullLengthNumbers)
{
    const struct
    {
        const char *given;
        const char *stored;
    } cases[] = {
        {"1hgcm82633a0o4352", "1HGCM82633A004352"}, // 17, lower case with O
        {"1hgcm82633aiq4352", "1HGCM82633A194352"}, // I -> 1, Q -> 9
        {"1HGCM82633A0O435", "1HGCM82633A00435"},   // 16 characters already count
        {"abc1oiq00000000", "abc1oiq00000000"},     // 15: kept as typed
        {"ab1oiqz", "ab1oiqz"},                     // a classic-vehicle number
        {"", ""},
    };
    for (const auto &c : cases) {
        notified.clear();
        app.setVin(QString::fromUtf8(c.given));
        EXPECT_EQ(app.vin, QString::fromUtf8(c.stored)) << c.given;
        EXPECT_EQ(notified.count(), 1) << c.given;
    }
    app.setVin(QStringLiteral("x"));
    // Called with no argument, setVin clears the number.
    app.setVin();
    EXPECT_TRUE(app.vin.isEmpty());
}

// While a report is generating, the stored count is the given one minus one, floored at 0;
// otherwise it is the given count floored at 0. So true with 5 stores 4, and INT_MIN stores 0
// either way. The profile's credits follow, and its uid is taken from firebaseUid, replacing
// "old-uid".
TEST_F(AppProviderTest, SetUserCreditsCountsTheRunningReportAndRebuildsTheProfile)
{
    const struct
    {
        bool generating;
        int given;
        int stored;
    } cases[] = {
        {true, 1, 0},       {true, 5, 4},  {true, 0, 0}, {true, INT_MIN, 0},
        {false, 1, 1},      {false, 5, 5}, {false, 0, 0}, {false, -3, 0},
        {false, INT_MIN, 0},
    };
    app.firebaseUid = QStringLiteral("uid-42");
    for (const auto &c : cases) {
        app.userProfile = fullProfile();
        app.reportGenerating = c.generating;
        app.setUserCredits(c.given);
        EXPECT_EQ(app.userCredits, c.stored) << c.generating << " " << c.given;
        EXPECT_EQ(app.userProfile.credits, c.stored);
        EXPECT_EQ(app.userProfile.uid, "uid-42");
    }
    // The rebuild keeps every other profile field as it was.
    const User expected = fullProfile();
    EXPECT_EQ(app.userProfile.name, expected.name);
    EXPECT_EQ(app.userProfile.email, expected.email);
    EXPECT_EQ(app.userProfile.address, expected.address);
    EXPECT_EQ(app.userProfile.city, expected.city);
    EXPECT_EQ(app.userProfile.state, expected.state);
    EXPECT_EQ(app.userProfile.country, expected.country);
    EXPECT_EQ(app.userProfile.phone, expected.phone);
    EXPECT_EQ(app.userProfile.accountGenerated, expected.accountGenerated);
}

// Hyphens, asterisks, double quotes, spaces, tabs and newlines are removed. Text made only of
// separators ends up empty, yet it still notifies once.
TEST_F(AppProviderTest, SetLicensePlateStripsSeparators)
{
    const struct
    {
        const char *given;
        const char *stored;
    } cases[] = {
        {"AB-12 *3", "AB123"},
        {" 7 \"XYZ\" - 9 ", "7XYZ9"},
        {"\tKL 55\n", "KL55"},
        {"- * -", ""},
    };
    for (const auto &c : cases) {
        notified.clear();
        app.setLicensePlate(QString::fromUtf8(c.given));
        EXPECT_EQ(app.licensePlate, QString::fromUtf8(c.stored)) << c.given;
        EXPECT_EQ(notified.count(), 1);
    }
}

TEST_F(AppProviderTest, EmptyLicensePlateForgetsPlateAndStateSilently)
{
    app.setSelectedState(QStringLiteral("Texas"));
    app.setLicensePlate(QStringLiteral("ABC123"));
    notified.clear();

    // With no argument, the plate, state name and state code are all cleared, and unlike the empty
    // result above, nothing is notified.
    app.setLicensePlate();

    EXPECT_TRUE(app.licensePlate.isEmpty());
    EXPECT_TRUE(app.selectedState.isEmpty());
    EXPECT_TRUE(app.selectedStateCode.isEmpty());
    EXPECT_EQ(notified.count(), 0);
}

// Names match regardless of case, and only US states have codes. Ontario, District of Columbia and
// the empty name give an empty code.
TEST_F(AppProviderTest, GetCodeIgnoresCaseAndYieldsEmptyForUnknownNames)
{
    const struct
    {
        const char *name;
        const char *code;
    } cases[] = {
        {"New York", "NY"}, {"new york", "NY"}, {"NEW YORK", "NY"}, {"nEw YoRk", "NY"},
        {"Alaska", "AK"},   {"Ontario", ""},    {"District of Columbia", ""}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app.getCode(QString::fromUtf8(c.name)), QString::fromUtf8(c.code)) << c.name;
}

TEST_F(AppProviderTest, SetSelectedStateKeepsNameAndCode)
{
    // The name is kept as typed; only the code is looked up.
    app.setSelectedState(QStringLiteral("new YORK"));
    EXPECT_EQ(app.selectedState, QStringLiteral("new YORK"));
    EXPECT_EQ(app.selectedStateCode, QStringLiteral("NY"));
    EXPECT_EQ(notified.count(), 1);

    app.setSelectedState(QStringLiteral("Atlantis"));
    EXPECT_EQ(app.selectedState, QStringLiteral("Atlantis"));
    EXPECT_TRUE(app.selectedStateCode.isEmpty());
}

// A classic vehicle wins over the showing one, and its series takes the model's place. Missing
// fields leave their separating spaces, so a make alone gives " Buick ". No vehicle at all gives
// an empty name.
TEST_F(AppProviderTest, VehicleNamePrefersTheClassicVehicle)
{
    ClassicVehicle noSeries;
    noSeries.year = "1965";
    noSeries.make = "Ford";
    noSeries.model = "Mustang";
    ClassicVehicle withSeries = noSeries;
    withSeries.series = "GT";

    Vehicle full;
    full.year = "2017";
    full.make = "Buick";
    full.model = "Encore";
    Vehicle partial;
    partial.make = "Buick";

    const struct
    {
        std::optional<ClassicVehicle> classic;
        std::optional<Vehicle> showing;
        const char *name;
    } cases[] = {
        {noSeries, std::nullopt, "1965 Ford Mustang"},
        {withSeries, std::nullopt, "1965 Ford GT"},
        {withSeries, full, "1965 Ford GT"},
        {std::nullopt, full, "2017 Buick Encore"},
        {std::nullopt, partial, " Buick "},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto &c : cases) {
        // Both calls run in every case, including with nullopt, so nothing from the previous case
        // remains.
        app.currentLookup().showClassicVehicle(c.classic);
        app.currentLookup().showVehicle(c.showing);
        EXPECT_EQ(app.vehicleName(), QString::fromUtf8(c.name));
    }
}

TEST_F(AppProviderTest, EmailAndUidAreMirroredInThePreferences)
{
    auto &preferences = Preferences::instance();

    // Being logged in needs both the email and the uid. Each setter notifies once, and the email
    // is stored as given.
    app.setUserEmail(QStringLiteral("ada@example.com"));
    EXPECT_FALSE(app.isLoggedIn());
    app.setFirebaseUid(QStringLiteral("uid-1"));

    EXPECT_TRUE(app.isLoggedIn());
    EXPECT_EQ(notified.count(), 2);
    EXPECT_EQ(preferences.getString(QStringLiteral("email")), QStringLiteral("ada@example.com"));
    // The id is a credential: the file holds it protected, and it reads back in the clear.
    const QString stored = preferences.getString(QStringLiteral("firebase_uid")).value_or(QString());
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("uid-1")));
    EXPECT_EQ(AppProvider::storedFirebaseUid(), QStringLiteral("uid-1"));
    // The written form must also reach the file without error.
    ASSERT_TRUE(preferences.flush()) << preferences.lastError().toStdString();
    // What an earlier build wrote in the clear still reads.
    preferences.setString(QStringLiteral("firebase_uid"), QStringLiteral("uid-plain"));
    EXPECT_EQ(AppProvider::storedFirebaseUid(), QStringLiteral("uid-plain"));
}

TEST_F(AppProviderTest, TheSameUidAgainKeepsItsProtectedFormAndAClearOneIsProtected)
{
    auto &preferences = Preferences::instance();
    // Setting the same uid again rewrites nothing and leaves no write pending, yet it still
    // notifies once. A different uid is protected anew.
    app.setFirebaseUid(QStringLiteral("uid-1"));
    const QString kept = preferences.getString(QStringLiteral("firebase_uid")).value_or(QString());
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_TRUE(preferences.flush()) << preferences.lastError().toStdString();
    const int before = notified.count();

    // What every signed-in start does: the id it has just read, handed back.
    app.setFirebaseUid(AppProvider::storedFirebaseUid());
    EXPECT_EQ(preferences.getString(QStringLiteral("firebase_uid")), kept);
    EXPECT_FALSE(preferences.hasPendingWrites());
    EXPECT_EQ(notified.count(), before + 1);
    EXPECT_EQ(app.firebaseUid, QStringLiteral("uid-1"));

    // Another id is protected anew.
    app.setFirebaseUid(QStringLiteral("uid-2"));
    EXPECT_NE(preferences.getString(QStringLiteral("firebase_uid")), kept);
    EXPECT_EQ(AppProvider::storedFirebaseUid(), QStringLiteral("uid-2"));

    // An id an earlier build kept in the clear goes out of the clear, though it is the same id.
    preferences.setString(QStringLiteral("firebase_uid"), QStringLiteral("uid-plain"));
    app.setFirebaseUid(AppProvider::storedFirebaseUid());
    const QString reprotected = preferences.getString(QStringLiteral("firebase_uid")).value_or(QString());
    EXPECT_FALSE(reprotected.contains(QStringLiteral("uid-plain")));
    EXPECT_TRUE(dataprotection::looksProtectedBase64(reprotected.toStdString()));
    EXPECT_EQ(AppProvider::storedFirebaseUid(), QStringLiteral("uid-plain"));
}

// Removing the key file and forgetting the cached key makes the old protected value unreadable,
// and it then reads as no uid.
TEST_F(AppProviderTest, AStoredUidThatCannotBeUnprotectedIsNoUserId)
{
    auto &preferences = Preferences::instance();
    app.setFirebaseUid(QStringLiteral("uid-1"));
    const QString protectedUid = preferences.getString(QStringLiteral("firebase_uid")).value_or(QString());
    ASSERT_FALSE(protectedUid.isEmpty());
    // The key file is lost: what was protected with it can no longer be read.
    std::filesystem::remove(dataprotection::keyFilePath());
    dataprotection::testing::forgetCachedKey();
    preferences.setString(QStringLiteral("firebase_uid"), protectedUid);
    EXPECT_EQ(AppProvider::storedFirebaseUid(), QString());

    // Nor is text that no earlier build could have written as an id.
    for (const char *text : {"uid with blanks", "a/b", "\"x\""}) {
        preferences.setString(QStringLiteral("firebase_uid"), QString::fromUtf8(text));
        EXPECT_EQ(AppProvider::storedFirebaseUid(), QString()) << text;
    }
}

TEST_F(AppProviderTest, SignOutForgetsTheUserButKeepsThePlans)
{
    app.setUserEmail(QStringLiteral("ada@example.com"));
    app.setFirebaseUid(QStringLiteral("uid-1"));
    app.userProfile = fullProfile();
    app.userCredits = 7;
    app.setVin(QStringLiteral("1HGCM82633A004352"));
    OfflineUser waiting;
    waiting.email = "ada@example.com";
    waiting.password = "secret";
    app.setRegisteredUser(waiting);
    app.orders.push_back(Order{});
    app.userReports.push_back(Report{});
    app.setPlans(Json{{"a", planJson("A", "1")}});

    // Sign-out clears the user, credits, VIN, waiting registration, orders and reports. The
    // fetched plans are kept.
    app.signOut();

    EXPECT_FALSE(app.isLoggedIn());
    EXPECT_TRUE(app.userEmail.isEmpty());
    EXPECT_TRUE(app.firebaseUid.isEmpty());
    EXPECT_EQ(app.userCredits, 0);
    EXPECT_TRUE(app.vin.isEmpty());
    EXPECT_FALSE(app.registeredUser.has_value());
    EXPECT_TRUE(app.orders.empty());
    EXPECT_TRUE(app.userReports.empty());
    EXPECT_EQ(app.plans.size(), 1u);

    const User &profile = app.userProfile;
    // The profile's text fields become empty strings rather than absent values, and its credits
    // become 0.
    for (const auto *text : {&profile.name, &profile.address, &profile.city, &profile.state, &profile.country,
                             &profile.phone, &profile.accountGenerated})
        EXPECT_EQ(*text, std::optional<std::string>(""));
    EXPECT_EQ(profile.email, "");
    EXPECT_EQ(profile.credits, 0);

    auto &preferences = Preferences::instance();
    EXPECT_EQ(preferences.getString(QStringLiteral("email")), QString());
    EXPECT_EQ(preferences.getString(QStringLiteral("firebase_uid")), QString());
    ASSERT_TRUE(preferences.flush());
    // What the next start reads back.
    Preferences reopened(preferences.filePath());
    EXPECT_EQ(reopened.getString(QStringLiteral("email")), QString());
    EXPECT_EQ(reopened.getString(QStringLiteral("firebase_uid")), QString());
}

TEST_F(AppProviderTest, SetUserAgentPrintsAndDropsRightQuotes)
{
    // The name contains three right single quotation marks, U+2019.
    const QString given = QStringLiteral("Korvo/1.0 (Ada\u2019s PC; \u2019Linux\u2019)");
    s_lines.clear();
    setLogSink(&captureLine);
    app.setUserAgent(given);
    setLogSink(nullptr);

    ASSERT_EQ(s_lines.size(), 1u);
    // The log line ends with the agent as received, quotes included, while the stored agent has
    // every U+2019 removed.
    EXPECT_TRUE(s_lines[0].ends_with(" ua " + given.toStdString())) << s_lines[0];
    EXPECT_EQ(app.userAgent, QStringLiteral("Korvo/1.0 (Adas PC; Linux)"));
    EXPECT_EQ(notified.count(), 1);
}

TEST_F(AppProviderTest, SetPlansSkipsPlansWithoutACreditCount)
{
    // The plan whose count is "-1" is skipped, the others keep their order, and the whole call
    // notifies once.
    app.setPlans(Json{{"a", planJson("A", "1")}, {"b", planJson("B", "-1")}, {"c", planJson("C", "10")}});

    ASSERT_EQ(app.plans.size(), 2u);
    EXPECT_EQ(app.plans[0].code, "A");
    EXPECT_EQ(app.plans[1].code, "C");
    EXPECT_EQ(app.plans[1].credits, 10);
    EXPECT_EQ(notified.count(), 1);
}

// A plan that cannot be read is left out; a list of nothing but such plans,
// or no list at all, changes nothing.
TEST_F(AppProviderTest, UnreadablePlansAreLeftOut)
{
    app.setPlans(Json{{"a", planJson("A", "1")}});
    notified.clear();
    Json badPlan = planJson("Y", "5");
    badPlan.erase("code");

    // A list of nothing but unreadable plans, or a value that is not a list, throws RecordError.
    // Either way, the plans held before stay and nothing is notified.
    EXPECT_THROW(app.setPlans(Json{{"y", badPlan}, {"z", badPlan}}), RecordError);
    EXPECT_THROW(app.setPlans(Json("Error")), RecordError);
    ASSERT_EQ(app.plans.size(), 1u);
    EXPECT_EQ(notified.count(), 0);

    // In a mixed list the unreadable plan is dropped; the plan already held stays first and X
    // follows it.
    app.setPlans(Json{{"x", planJson("X", "5")}, {"y", badPlan}});
    ASSERT_EQ(app.plans.size(), 2u);
    EXPECT_EQ(app.plans[0].code, "A");
    EXPECT_EQ(app.plans[1].code, "X");
}

TEST_F(AppProviderTest, SetAuctionImagesReadsTheImageAndItsCount)
{
    app.fullImageUrl = QStringLiteral("https://img.example/full.jpg");
    // The blurred URL comes from the "blured" key as spelled, the count from "image_count", and
    // the full image URL is left alone.
    app.currentLookup().setAuctionImages(Json{{"blured", "https://img.example/b.jpg"}, {"image_count", 4}});
    EXPECT_EQ(app.blurredImageUrl, QStringLiteral("https://img.example/b.jpg"));
    EXPECT_EQ(app.imageCount, 4);
    EXPECT_EQ(app.fullImageUrl, QStringLiteral("https://img.example/full.jpg"));

    // An empty object and explicit nulls both reset the URL to empty and the count to 0. Each of
    // the three calls notifies once.
    for (const Json &empty : {Json::object(), Json{{"blured", nullptr}, {"image_count", nullptr}}}) {
        app.currentLookup().setAuctionImages(empty);
        EXPECT_TRUE(app.blurredImageUrl.isEmpty());
        EXPECT_EQ(app.imageCount, 0);
    }
    EXPECT_EQ(notified.count(), 3);
}

TEST_F(AppProviderTest, UnreadableAuctionImagesChangeNothing)
{
    app.currentLookup().setAuctionImages(Json{{"blured", "kept"}, {"image_count", 2}});
    notified.clear();
    // A non-text URL, a count that is text, fractional, or too large for an int each throw and
    // keep the earlier values.
    const Json cases[] = {
        Json{{"blured", 5}},
        Json{{"blured", "new"}, {"image_count", "many"}},
        Json{{"blured", "new"}, {"image_count", 1.5}},
        Json{{"blured", "new"}, {"image_count", 1LL << 40}},
    };
    for (const Json &bad : cases) {
        EXPECT_THROW(app.currentLookup().setAuctionImages(bad), RecordError) << bad.dump();
        EXPECT_EQ(app.blurredImageUrl, QStringLiteral("kept"));
        EXPECT_EQ(app.imageCount, 2);
    }
    EXPECT_EQ(notified.count(), 0);
}

TEST_F(AppProviderTest, ResetClearClearIncorrectAndResetAuction)
{
    Vehicle vehicle;
    vehicle.vin = "1HGCM82633A004352";
    app.currentLookup().showVehicle(vehicle);
    app.currentLookup().setAuctionImages(Json{{"blured", "b"}, {"image_count", 3}});
    app.fullImageUrl = QStringLiteral("f");
    notified.clear();

    // resetAuction clears the three image fields without notifying and keeps the shown vehicle.
    app.resetAuction();
    EXPECT_EQ(app.imageCount, 0);
    EXPECT_TRUE(app.blurredImageUrl.isEmpty());
    EXPECT_TRUE(app.fullImageUrl.isEmpty());
    EXPECT_TRUE(app.showingVehicle.has_value());
    EXPECT_EQ(notified.count(), 0);

    app.currentLookup().setAuctionImages(Json{{"blured", "b"}});
    app.fullImageUrl = QStringLiteral("f");
    // forgetVehicle drops the vehicle together with its images and notifies at least once.
    app.currentLookup().forgetVehicle();
    EXPECT_FALSE(app.showingVehicle.has_value());
    EXPECT_TRUE(app.blurredImageUrl.isEmpty());
    EXPECT_TRUE(app.fullImageUrl.isEmpty());
    EXPECT_GE(notified.count(), 1);

    app.setIncorrectVin(true);
    app.currentLookup().setSuggestions({Suggestion{}});
    notified.clear();
    // clearIncorrect resets the flag and the suggestions with a single notification.
    app.clearIncorrect();
    EXPECT_FALSE(app.incorrectVin);
    EXPECT_TRUE(app.suggestions.empty());
    EXPECT_EQ(notified.count(), 1);
}

TEST_F(AppProviderTest, PlainSettersStoreAndNotifyOnce)
{
    OfflineUser waiting;
    waiting.email = "wait@example.com";
    User profile = fullProfile();
    const std::vector<std::pair<std::function<void()>, std::function<bool()>>> cases = {
        {[&] { app.setShowReports(true); }, [&] { return app.showReports; }},
        {[&] { app.currentLookup().setIsSampleReport(true); }, [&] { return app.isSampleReport; }},
        {[&] { app.currentLookup().setLoading(true); }, [&] { return app.loading; }},
        {[&] { app.setIncorrectVin(true); }, [&] { return app.incorrectVin; }},
        {[&] { app.setIsKm(true); }, [&] { return app.isKm; }},
        {[&] { app.setReportGenerating(true); }, [&] { return app.reportGenerating; }},
        {[&] { app.setLanguage(QStringLiteral("Deutsch")); }, [&] { return app.language == QStringLiteral("Deutsch"); }},
        {[&] { app.setSelectedIndex(5); }, [&] { return app.selectedIndex == 5; }},
        {[&] { app.setUserIP(QStringLiteral("203.0.113.7")); }, [&] { return app.userIP == QStringLiteral("203.0.113.7"); }},
        {[&] { app.currentLookup().setImageSource(QStringLiteral("auction")); }, [&] { return app.imageSource == QStringLiteral("auction"); }},
        {[&] { app.setUserProfile(profile); }, [&] { return app.userProfile.uid == profile.uid; }},
        {[&] { app.setRegisteredUser(waiting); }, [&] { return app.registeredUser && app.registeredUser->email == waiting.email; }},
        {[&] { app.currentLookup().showClassicVehicle(ClassicVehicle{}); }, [&] { return app.classicVehicle.has_value(); }},
        {[&] { app.currentLookup().showVehicle(Vehicle{}); }, [&] { return app.showingVehicle.has_value(); }},
    };
    // Each setter must both store its value and fire changed exactly once.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        notified.clear();
        cases[i].first();
        EXPECT_TRUE(cases[i].second()) << "case " << i;
        EXPECT_EQ(notified.count(), 1) << "case " << i;
    }
}

TEST_F(AppProviderTest, NotifyOnlyOperationsKeepNothing)
{
    const std::function<void()> operations[] = {
        [&] { app.setConnectionStream(true); },
        [&] { app.setForm(); },
        [&] { app.setShowLoginPage(); },
        [&] { app.setShowLoginCount(); },
    };
    // Each of these fires changed once. Afterwards the plans are still empty and the selected page
    // is still 0.
    for (const auto &operation : operations) {
        notified.clear();
        operation();
        EXPECT_EQ(notified.count(), 1);
    }
    EXPECT_TRUE(app.plans.empty());
    EXPECT_EQ(app.selectedIndex, 0);
}
