// The incorrect-VIN screen: its field's input rules, the validator and the
// back-end check behind "search", the suggestions with their filter and their
// pick, the live chat, and the way on to the searching screen.

#include "tests/search_flow/flow_support.h"

#include "pages/error_vin/error_vin_screen.h"
#include "pages/screen_support.h"
#include "pages/search/search_screen.h"
#include "sardel/messenger_internal.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "tests/support/ink.h"
#include "utils/text_styles.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/field_formatters.h"
#include "widgets/vin_chars_count.h"

#include <QLineEdit>

using namespace korvo;
using namespace korvo::test;

namespace {

// The VIN the screen opens with; kSuggested differs from it only in its last character, and kOther
// differs from both.
const QString kFailed = QStringLiteral("1HGCM82633A004353");
const QString kSuggested = QStringLiteral("1HGCM82633A004352");
const QString kOther = QStringLiteral("1HGCM66573A004353");
// Path prefix of the back-end VIN check; the VIN is appended to it.
const QByteArray kVpic = "/api/vpic/vin-decode/";

// Path of the report request that returns the suggestions for a VIN.
QByteArray sagecoreTarget(const QString &vin)
{
    return "/api/sagecore/report/" + vin.toUtf8();
}

// One suggestion as the report returns it, with every field a string, including the history-record
// count.
Json suggestion(const QString &vin, const char *records, const char *series = "Accord")
{
    Json entry = Json::object();
    entry["suggestedVin"] = vin.toStdString();
    entry["description"] = "corrected";
    entry["modelYear"] = "2003";
    entry["makeName"] = "Honda";
    entry["seriesName"] = series;
    entry["numOfHistoryRecords"] = records;
    return entry;
}

// Wraps the entries under "suggestions", keeping their order.
Json suggestionsAnswer(std::vector<Json> entries)
{
    Json list = Json::array();
    for (Json &entry : entries)
        list.push_back(std::move(entry));
    Json answer = Json::object();
    answer["suggestions"] = std::move(list);
    return answer;
}

// A check answer of the form {"data":{"Error Code":code}}.
Json vpicCode(const char *code)
{
    Json answer = Json::object();
    answer["data"]["Error Code"] = code;
    return answer;
}

// Each test starts from FlowTest's state, in which any request without a registered answer hangs
// rather than failing.
class ErrorVinScreenTest : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        // A lookup the screen starts goes no further than its first request.
        middleware.setFallback(hanging());
        backend.setFallback(hanging());
    }

    // The screen on top of the home screen, as the lookup opens it for `failed`,
    // with the suggestions loaded.
    ErrorVinScreen *open(const Json &suggestions = suggestionsAnswer({}), const QString &failed = kFailed)
    {
        // The suggestions route and the app state (VIN and incorrect flag) are set before the
        // screen is built, so it starts from them. EXPECT rather than ASSERT is used because this
        // helper returns a value; it waits until the report request has gone out and loading has
        // ended.
        middleware.on("GET", sagecoreTarget(failed), answer(suggestions));
        app().setVin(failed);
        app().setIncorrectVin(true);
        auto *screen = new ErrorVinScreen;
        navigator()->push(screen);
        EXPECT_TRUE(waitUntil([&] {
            return !requestsTo(middleware, sagecoreTarget(failed)).empty() && !screen->isLoadingSuggestions();
        }));
        settle();
        return screen;
    }

    static void setField(ErrorVinScreen *screen, const QString &text)
    {
        // The text is put in through setTextUnformatted instead of typed keys, so the
        // per-keystroke filtering tested separately plays no part here.
        FormatterChainValidator::setTextUnformatted(screen->field(), text);
        settle();
    }

    void pressSearch(ErrorVinScreen *screen)
    {
        // Settling before the click processes pending events from setField; settling after lets
        // the press's effects show.
        settle();
        click(screen, "searchButton");
        settle();
    }

    // The number of back-end checks sent for vin.
    std::size_t checksSent(const QString &vin) const { return requestsTo(middleware, kVpic + vin.toUtf8()).size(); }
    std::optional<sardel::SnackbarOptions> snackbar() const { return root->snackbars()->current(); }
};

} // namespace

TEST_F(ErrorVinScreenTest, OpensWithTheFailedVinAndListsOnlyOtherSuggestionsWithRecords)
{
    // Of four suggestions, the failed VIN itself and the one with "0" records are dropped, leaving
    // kSuggested and kOther in their given order.
    ErrorVinScreen *screen = open(suggestionsAnswer({suggestion(kSuggested, "4", "Accord EX-V6"), suggestion(kFailed, "2"),
                                                     suggestion(QStringLiteral("1HGCM82613A004353"), "0"),
                                                     suggestion(kOther, "1", "Accord Coupe")}));
    EXPECT_EQ(screen->field()->text(), kFailed);
    EXPECT_EQ(screen->failedVin(), kFailed);
    EXPECT_TRUE(screen->isInvalid());

    // The failed VIN is dropped from the shared list as well.
    ASSERT_EQ(app().suggestions.size(), 2u);
    // Rows are matched by object name and by accessible name, which carries the VIN.
    const auto items = screen->findChildren<QAbstractButton *>(QStringLiteral("suggestionItem"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->accessibleName(), kSuggested);
    EXPECT_EQ(items[1]->accessibleName(), kOther);
    EXPECT_EQ(textOf(items[0], "suggestionVin"), kSuggested);
}

TEST_F(ErrorVinScreenTest, SaysSoWhenThereAreNoSuggestions)
{
    ErrorVinScreen *screen = open(suggestionsAnswer({suggestion(kFailed, "3")}));
    EXPECT_TRUE(screen->suggestions().empty());
    // The only suggestion is the failed VIN, which is dropped, so the list is empty.
    EXPECT_EQ(textOf(screen, "noSuggestions"), QStringLiteral("No suggestions found."));
}

TEST_F(ErrorVinScreenTest, TheValidatorStopsWhatCannotBeAVinWithoutARequest)
{
    const struct
    {
        QString text;
        QString message;
    } rows[] = {
        {QString(), QStringLiteral("Please enter VIN number.")},
        {QStringLiteral("ABCD"), QStringLiteral("Please enter a valid VIN.")},
        {kFailed, QStringLiteral("Please enter a valid VIN.")},
        {kFailed.left(16), QStringLiteral("Oops! looks like you're missing some characters.")},
    };
    // Every row is refused locally: an empty field, a short non-VIN, the failed VIN itself, and
    // the failed VIN cut to 16 characters, each with its own message.
    ErrorVinScreen *screen = open();
    for (const auto &row : rows) {
        setField(screen, row.text);
        pressSearch(screen);
        EXPECT_EQ(screen->message(), row.message) << row.text.toStdString();
        EXPECT_EQ(textOf(screen, "errorVinMessage"), row.message) << row.text.toStdString();
        EXPECT_TRUE(screen->isInvalid());
    }
    // None of these rows reached the back end; the one middleware request is the report from
    // open().
    EXPECT_TRUE(requestsTo(middleware, kVpic + kFailed.toUtf8()).empty());
    EXPECT_EQ(middleware.requests().size(), 1u); // the suggestions only

    // More than the field takes, as a program may put there.
    screen->vinValidator(kFailed + QStringLiteral("X"));
    // The message carries the actual length: 17 + 1 = 18.
    EXPECT_EQ(screen->message(), QStringLiteral("VIN Number must contain 17 characters - 18"));
}

TEST_F(ErrorVinScreenTest, AShortClassicNumberIsCheckedOnlyWhileNoMessageStands)
{
    // An 8-character number is sent to the back-end check rather than refused locally.
    const QString classic = QStringLiteral("ABC12345");
    middleware.on("GET", kVpic + classic.toUtf8(), answer(vpicCode("1")));
    ErrorVinScreen *screen = open();

    setField(screen, classic);
    pressSearch(screen);
    // Error code "1" refuses it, with a snackbar and an empty message.
    ASSERT_TRUE(waitUntil([&] { return checksSent(classic) == 1 && !screen->isChecking(); }));
    settle();
    // The refused check leaves no "Validating" behind, so the number can be sent again.
    EXPECT_EQ(screen->message(), QString());
    ASSERT_TRUE(snackbar().has_value());
    EXPECT_EQ(snackbar()->title, QStringLiteral("Invalid VIN"));

    // "ABC" leaves a message standing, so searching the 8-character number again is stopped
    // locally and the check count stays at 1.
    setField(screen, QStringLiteral("ABC"));
    pressSearch(screen);
    setField(screen, classic);
    pressSearch(screen);
    EXPECT_EQ(screen->message(), QStringLiteral("Please enter a valid VIN."));
    EXPECT_EQ(checksSent(classic), 1u);
}

TEST_F(ErrorVinScreenTest, TheBackEndCheckDecidesOnACorrectedVin)
{
    // Only an error code of "0" counts as valid; a missing code, an error map, a missing data
    // object, a non-JSON 500 and a dropped connection are all refused.
    const struct
    {
        const char *name;
        Answer check;
        bool valid;
    } rows[] = {
        {"error code 0", answer(vpicCode("0")), true},
        {"error code 1", answer(vpicCode("1")), false},
        {"no error code", answer(Json::object({{"data", Json::object()}})), false},
        {"error map", answer(Json::object({{"data", {{"status", "error"}}}})), false},
        {"no data at all", answer(Json::object({{"status", "ok"}})), false},
        {"not JSON", answer(500, "oops"), false},
        {"connection dropped", dropped(), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts over: a home label as the only screen, no snackbars and no middleware
        // routes, and then a fresh screen from open().
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        root->snackbars()->clear();
        middleware.clear();
        middleware.on("GET", kVpic + kOther.toUtf8(), row.check);
        ErrorVinScreen *screen = open();
        // A valid check replaces the screen, so the wait goes through a QPointer and also ends
        // when the screen is gone or no longer shown.
        const QPointer<ErrorVinScreen> guard(screen);

        setField(screen, kOther);
        pressSearch(screen);
        EXPECT_EQ(screen->message(), QStringLiteral("Validating"));
        EXPECT_TRUE(screen->isChecking());
        ASSERT_TRUE(waitUntil([&] { return !guard || !isOnShow(guard) || !guard->isChecking(); }));
        settle();
        EXPECT_EQ(checksSent(kOther), 1u);
        if (row.valid) {
            EXPECT_NE(qobject_cast<SearchScreen *>(current()), nullptr);
            // Home label plus search screen.
            EXPECT_EQ(navigator()->depth(), 2); // in place of the incorrect-VIN screen
            EXPECT_EQ(app().vin, kOther);
            EXPECT_FALSE(app().incorrectVin);
            EXPECT_TRUE(app().loading);
            // The lookup runs again for the corrected VIN.
            EXPECT_TRUE(waitUntil([&] { return !requestsTo(middleware, kDecipher + kOther.toUtf8()).empty(); }));
        } else {
            EXPECT_EQ(current(), screen);
            ASSERT_TRUE(snackbar().has_value());
            EXPECT_EQ(snackbar()->title, QStringLiteral("Invalid VIN"));
            EXPECT_EQ(snackbar()->message, QStringLiteral("Please enter correct VIN"));
            EXPECT_EQ(screen->message(), QString());
            EXPECT_TRUE(screen->isInvalid());
            EXPECT_TRUE(app().incorrectVin);
        }
    }
}

TEST_F(ErrorVinScreenTest, APickedSuggestionIsSearchedWithoutTheBackEndCheck)
{
    ErrorVinScreen *screen = open(suggestionsAnswer({suggestion(kOther, "1"), suggestion(kSuggested, "4")}));
    auto items = screen->findChildren<QAbstractButton *>(QStringLiteral("suggestionItem"));
    ASSERT_EQ(items.size(), 2);
    // After the pick the rows are looked up again instead of reusing the earlier pointers.
    QTest::mouseClick(items[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->selectedSuggestion(), 1);
    EXPECT_EQ(screen->field()->text(), kSuggested);
    EXPECT_FALSE(screen->isInvalid());
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("vinDoneIcon")), nullptr);
    items = screen->findChildren<QAbstractButton *>(QStringLiteral("suggestionItem"));
    EXPECT_TRUE(items[1]->property("picked").toBool());
    EXPECT_FALSE(items[0]->property("picked").toBool());

    pressSearch(screen);
    EXPECT_NE(qobject_cast<SearchScreen *>(current()), nullptr);
    EXPECT_EQ(app().vin, kSuggested);
    // A picked suggestion goes straight to the search screen without a back-end check.
    EXPECT_EQ(checksSent(kSuggested), 0u);
    EXPECT_TRUE(waitUntil([&] { return !requestsTo(middleware, kDecipher + kSuggested.toUtf8()).empty(); }));
}

TEST_F(ErrorVinScreenTest, ASuggestionWithoutAVinPutsTheFailedVinBack)
{
    // The only suggestion has an empty VIN.
    ErrorVinScreen *screen = open(suggestionsAnswer({suggestion(QString(), "2")}));
    setField(screen, kOther);
    auto *item = screen->findChild<QAbstractButton *>(QStringLiteral("suggestionItem"));
    ASSERT_NE(item, nullptr);
    // Picking it replaces the typed kOther with the failed VIN and shows the invalid message.
    QTest::mouseClick(item, Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen->isInvalid());
    EXPECT_EQ(screen->message(), QStringLiteral("The VIN you entered is invalid"));
    EXPECT_EQ(screen->field()->text(), kFailed);
}

TEST_F(ErrorVinScreenTest, TheFieldTakesOnlyUpperCaseLettersAndDigitsUpToSeventeen)
{
    ErrorVinScreen *screen = open();
    click(screen, "clearVinButton");
    settle();
    EXPECT_EQ(screen->field()->text(), QString());
    // The letters and digits here are "1hgcm82633a004352zz", 19 of them; they are upper-cased and
    // cut at 17, which gives kSuggested.
    QTest::keyClicks(screen->field(), QStringLiteral("1hg-cm8 2633a.00435#2zz"));
    settle();
    EXPECT_EQ(screen->field()->text(), kSuggested);
    auto *count = screen->findChild<VinCharsCount *>();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->count(), 17);
}

TEST_F(ErrorVinScreenTest, OfflineTheSearchShowsTheOfflineNoticeAndSendsNothing)
{
    ErrorVinScreen *screen = open();
    // Turned off after open(), so the suggestions have already loaded.
    app().isOnline = false;
    setField(screen, kOther);
    pressSearch(screen);
    EXPECT_TRUE(waitUntil([&] { return snackbar().has_value(); }));
    EXPECT_EQ(snackbar()->title, QStringLiteral("No Internet connection"));
    EXPECT_EQ(checksSent(kOther), 0u);
    EXPECT_EQ(current(), screen);
}

TEST_F(ErrorVinScreenTest, GoingBackDuringTheCheckEndsItQuietly)
{
    // The check answer is held until release(), which lets the test go back while the check is
    // still pending.
    const std::shared_ptr<Hold> check = middleware.hold("GET", kVpic + kOther.toUtf8(), answer(vpicCode("0")));
    ErrorVinScreen *screen = open();
    setField(screen, kOther);
    pressSearch(screen);
    ASSERT_TRUE(screen->isChecking());
    navigator()->goBack();
    // Waits until the held request has arrived before releasing it, so the answer comes to a
    // screen that is no longer shown.
    ASSERT_TRUE(waitUntil([&] { return checksSent(kOther) == 1 && check->arrived() == 1; }));
    check->release();
    // With nothing waiting and nothing in flight, any late reaction to the answer has had its
    // chance before the checks below.
    ASSERT_TRUE(waitUntil([&] { return check->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
    settle();
    EXPECT_EQ(qobject_cast<SearchScreen *>(current()), nullptr);
    EXPECT_TRUE(requestsTo(middleware, kDecipher + kOther.toUtf8()).empty());
}

namespace {
// URLs received by the handler below; it is a plain function that cannot capture, so it records
// into this static, which the test clears before use.
std::vector<std::string> s_opened;

// Parses the call as JSON, records args.url and replies {"result":true} on the same reply handle
// so the caller's call completes; the channel name and user data are unused.
void urlOpenerStandIn(SardelMessengerRef messenger, const char *, const uint8_t *message, size_t size,
                      SardelReplyHandleRef reply, void *)
{
    const auto call = nlohmann::json::parse(std::string(reinterpret_cast<const char *>(message), size));
    s_opened.push_back(call.at("args").at("url").get<std::string>());
    const std::string result = R"({"result":true})";
    SardelMessengerSendResponse(messenger, reply, reinterpret_cast<const uint8_t *>(result.data()), result.size());
}
} // namespace

TEST_F(ErrorVinScreenTest, TheChatButtonOpensTheLiveChat)
{
    SardelMessenger messenger;
    SardelMessengerSetPlatformHandler(&messenger, "korvo/url_launcher", &urlOpenerStandIn, nullptr);
    // The app host is pointed at the local messenger, so the URL-launcher call made by the chat
    // button reaches the handler registered above.
    sardel::AppHost::initForTests(&messenger, nullptr, QString::fromStdString((sourceDir() / "assets").string()));
    s_opened.clear();
    ErrorVinScreen *screen = open();
    click(screen, "liveChatButton");
    const bool opened = waitUntil([] { return !s_opened.empty(); });
    // Detached again before any ASSERT can return early, so the host never keeps a messenger that
    // ends with this scope.
    sardel::AppHost::initForTests(nullptr, nullptr, QString::fromStdString((sourceDir() / "assets").string()));
    ASSERT_TRUE(opened);
    // The opened URL must contain the live-chat page with a percent-encoded user name.
    EXPECT_NE(s_opened.front().find("livechat.html?name=Korvo%20User"), std::string::npos);
}

// Mirrored as a whole in Arabic: the vehicle name is painted by hand, and
// stands on the right with its VIN and radio button, read in its own order.
TEST_F(ErrorVinScreenTest, InArabicASuggestionsNameStandsRightWithItsVin)
{
    ErrorVinScreen *screen = open(suggestionsAnswer({suggestion(kSuggested, "4", "Accord")}));
    // English comes first, then Arabic, on the same screen, which re-lays itself out after each
    // locale change.
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic);
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        settle();
        const auto items = screen->findChildren<QAbstractButton *>(QStringLiteral("suggestionItem"));
        ASSERT_EQ(items.size(), 1);
        QWidget *name = items[0]->findChild<QWidget *>(QStringLiteral("suggestionName"));
        QWidget *vin = items[0]->findChild<QWidget *>(QStringLiteral("suggestionVin"));
        QWidget *radio = items[0]->findChild<QWidget *>(QStringLiteral("suggestionRadio"));
        ASSERT_TRUE(name && vin && radio);
        // The bounds of the dark-grey pixels in the name widget's own image show where its text
        // was painted.
        const QRect ink = inkBounds(name->grab().toImage(), near(darkGrey()));
        ASSERT_FALSE(ink.isEmpty());
        // "2003 Honda Accord" is far narrower than the row: its side shows.
        ASSERT_LT(ink.width(), name->width() / 2);
        // The ink sits past the middle of the name widget in Arabic and before it in English; the
        // radio button is on the VIN's right in Arabic and on its left in English.
        if (arabic) {
            EXPECT_GT(ink.left(), name->width() / 2);
            EXPECT_GT(radio->x(), vin->x());
        } else {
            EXPECT_LT(ink.right(), name->width() / 2);
            EXPECT_LT(radio->x(), vin->x());
        }
    }
}
