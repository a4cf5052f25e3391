// The calls and the screens that wait on a request, against services that
// misbehave the way real ones do: never answering, answering late, dripping
// bytes, cutting the body, sending a huge body, the wrong JSON shape, or markup
// and control characters in their messages. Each ends in its row's failure
// result within its limit, the window keeps painting, and nothing stored is lost.

#include "tests/auth/auth_support.h"

#include "pages/auth/create_account_screen.h"
#include "pages/auth/login_widget.h"
#include "providers/vin_verdict.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace korvo;
using namespace korvo::test;

namespace {

constexpr const char *kVin = "5GAKRBKD0HJ216562";
constexpr int kConnectMs = 300;
constexpr int kBetweenBytesMs = 300;
constexpr int kAnswerMs = 1200;
constexpr qint64 kCapBytes = 64 * 1024;

enum class Kind {
    Transport, // the answer never arrives whole
    Shape,     // a whole answer of the wrong JSON shape
    Markup,    // a whole answer whose texts carry markup and control characters
};

struct Fault
{
    const char *name;
    Answer answer;
    Kind kind;
};

std::vector<Fault> faults()
{
    Answer never;
    never.hang = true;
    Answer late = answer(Json{{"status", "success"}});
    late.delayMs = 4 * kAnswerMs;
    Answer drip = answer(Json{{"status", "success"}, {"padding", std::string(200, ' ')}});
    drip.dripMs = 50;
    Answer cut = answer(Json{{"status", "success"}, {"padding", std::string(2000, ' ')}});
    cut.cutAfterBytes = 100;
    Answer huge;
    huge.hugeBytes = qint64(300) << 20;
    Answer hugeUnsized = huge;
    hugeUnsized.hugeLength = false;
    // 1 MiB chunks without end, as fast as loopback takes them.
    Answer endlessChunks;
    endlessChunks.chunkBytes = 1 << 20;
    endlessChunks.endlessChunks = true;
    Answer chunkedOver = answer(Json{{"status", "success"}, {"padding", std::string(2 * kCapBytes, ' ')}});
    chunkedOver.chunkBytes = 4096;
    Answer shape;
    shape.body = R"([["status", "success"], {"data": 7}])";
    const std::string hostile = "<img src=\"/etc/passwd\"><h1 style=\"color:red\">big</h1>\x1b[31m\r\nFAKE line\x07";
    Answer markup = answer(Json{{"status", hostile}, {"msg", hostile}, {"message", hostile}, {"data", hostile}});
    return {
        {"never answers", never, Kind::Transport},
        {"answers late", late, Kind::Transport},
        {"drips bytes", drip, Kind::Transport},
        {"cuts the body", cut, Kind::Transport},
        {"huge body", huge, Kind::Transport},
        {"huge body without a length", hugeUnsized, Kind::Transport},
        {"endless chunks at full speed", endlessChunks, Kind::Transport},
        {"chunked body past the cap", chunkedOver, Kind::Transport},
        {"wrong JSON shape", shape, Kind::Shape},
        {"markup and control characters", markup, Kind::Markup},
    };
}

std::string show(bool value)
{
    return value ? "true" : "false";
}

std::string show(const std::optional<bool> &value)
{
    return value ? show(*value) : "none";
}

class NetworkFaults : public AuthTest
{
public:
    // For the rows of the tables.
    using AuthTest::app;
    using AuthTest::toasts;
    StandIn &checks() { return middleware; }

protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        // Real time, with limits short enough for a fast suite.
        sardel::Clock::setCurrent(nullptr);
        savedLimits = net::limits();
        savedCaps = net::sizeCaps();
        net::setLimits({kConnectMs, kBetweenBytesMs, kAnswerMs});
        net::setSizeCaps({kCapBytes, kCapBytes});
        pointDeploymentAt(StandIns{&backend, &middleware, &helpdesk});

        signInAs(QStringLiteral("ann@example.com"), QStringLiteral("uid-ann"));
        Preferences::instance().setString(QStringLiteral("email"), QStringLiteral("ann@example.com"));
        Report report;
        report.vin = kVin;
        db().setHistoryReports({report});
        app().isOnline = true;

        // Counts how long the window went without its event loop turning.
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [this] {
            if (sinceTick.isValid())
                longestGap = std::max(longestGap, sinceTick.elapsed());
            sinceTick.start();
        });
        ticker.start(20);
    }

    void TearDown() override
    {
        ticker.stop();
        net::setLimits(savedLimits);
        net::setSizeCaps(savedCaps);
        AuthTest::TearDown();
    }

    // Sends every request of the services to the fault.
    void everyRouteAnswers(const Answer &fault)
    {
        for (const char *scripted : {"//landing/app-home-collection", "//api/logs", "//api/search-page", "//api/update-profile"})
            backend.on("POST", scripted, fault);
        backend.setFallback(fault);
        middleware.setFallback(fault);
        helpdesk.setFallback(fault);
    }

    // Toasts close on a 3 s timer; each case starts without the last case's.
    void clearToasts()
    {
        for (QLabel *toast : root->toasts()->findChildren<QLabel *>())
            delete toast;
    }

    void expectStoreKept(const std::string &where)
    {
        await(db().getHistoryReports());
        ASSERT_EQ(db().historyReports.size(), 1u) << where;
        EXPECT_EQ(db().historyReports[0].vin, kVin) << where;
        EXPECT_EQ(Preferences::instance().getString(QStringLiteral("email")), QStringLiteral("ann@example.com")) << where;
    }

    StandIn middleware, helpdesk;
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    net::Limits savedLimits;
    net::SizeCaps savedCaps;
};

struct Row
{
    const char *name;
    std::string (*run)(NetworkFaults &);
    std::string transportFailure; // the result when no whole answer comes
    std::string shapeFailure;     // for an answer of the wrong shape
    std::string markupFailure;    // for an answer whose texts carry markup

    const std::string &expected(Kind kind) const
    {
        return kind == Kind::Transport ? transportFailure : kind == Kind::Shape ? shapeFailure : markupFailure;
    }
};

} // namespace

TEST_F(NetworkFaults, EveryCallEndsInItsFailureResult)
{
    const Row rows[] = {
        {"live-chat setting",
         [](NetworkFaults &t) { return outcomeOf(t.app().getLiveChatConfig(), [](bool v) { return show(v); }); }, "false",
         "false", "false"},
        {"account summary",
         [](NetworkFaults &t) { return outcomeOf(t.app().getSearchPage(), [](bool v) { return show(v); }); }, "false",
         "throws", "false"},
        {"report list",
         [](NetworkFaults &t) { return outcomeOf(t.app().getUserReports(), [](bool v) { return show(v); }); }, "throws",
         "throws", "throws"},
        {"plans",
         [](NetworkFaults &t) {
             return outcomeOf(t.app().getPlans(), [&t] { return "plans=" + std::to_string(t.app().plans.size()); });
         },
         "plans=0", "throws", "throws"},
        {"VIN checks",
         [](NetworkFaults &t) {
             return outcomeOf(checkVin(t.app(), QString::fromLatin1(kVin)), [](VinVerdict v) {
                 return std::string(v == VinVerdict::Valid ? "valid" : v == VinVerdict::Invalid ? "invalid" : "unchecked");
             });
         },
         "unchecked", "unchecked", "unchecked"},
        {"VIN decode",
         [](NetworkFaults &t) {
             return outcomeOf(t.app().decodeVIN(t.app().beginLookup(), QString::fromLatin1(kVin)), [&t](const std::optional<Vehicle> &v) {
                 return std::string(v ? "a vehicle" : "none") + " incorrect=" + show(t.app().incorrectVin);
             });
         },
         "none incorrect=false", "none incorrect=false", "none incorrect=false"},
        {"plate lookup",
         [](NetworkFaults &t) {
             t.app().selectedStateCode = QStringLiteral("CA");
             return outcomeOf(t.app().decodePlate(QStringLiteral("AB123")), [&t] {
                 return "loading=" + show(t.app().loading) + " toast=" + t.toasts().join(QLatin1Char('|')).toStdString();
             });
         },
         "loading=false toast=Can't find license plate", "loading=false toast=Can't find license plate",
         "loading=false toast=Can't find license plate"},
        {"support form",
         [](NetworkFaults &t) {
             return outcomeOf(t.app().openFreshdeskTicket(QStringLiteral("text"), QString(), QStringLiteral("subject")),
                              [](const std::optional<bool> &v) { return show(v); });
         },
         // Only the status counts for the ticket: a 200 with any body is a ticket made.
         "none", "true", "true"},
        // Last: the middleware's check of the VIN passes from here on, so the
        // search's own request is the one that meets the fault.
        {"upcoming search",
         [](NetworkFaults &t) {
             Answer passes;
             passes.body = R"({"status": "success"})";
             t.checks().on("GET", QByteArray("/api/vindecipher/vin-decode/") + kVin, passes);
             return outcomeOf(t.app().upcomingServices(1000, QString::fromLatin1(kVin)), [](const OkMessage &r) {
                 return show(r.ok) + " " + r.message.toStdString();
             });
         },
         "false No records found", "false No records found", "false No records found"},
    };
    for (const Row &row : rows) {
        for (const Fault &fault : faults()) {
            const std::string where = std::string(row.name) + " / " + fault.name;
            SCOPED_TRACE(where);
            everyRouteAnswers(fault.answer);
            clearToasts();
            longestGap = 0;
            sinceTick.invalidate();
            net::testing::forgetMostBytesKept();
            QElapsedTimer took;
            took.start();
            EXPECT_EQ(row.run(*this), row.expected(fault.kind));
            // A few times the cap at most (the cap, Qt's read-ahead and the last
            // bytes Qt hands on when the answer ends), whatever the method,
            // framing and speed: never the answer of hundreds of MiB or without end.
            EXPECT_LE(net::testing::mostBytesKept(), 4 * kCapBytes);
            // Ended by its limit (the VIN checks send two requests one after the other).
            EXPECT_LT(took.elapsed(), 4 * kAnswerMs + 3000);
            EXPECT_LT(longestGap, 1000) << "the window stood still";
            expectStoreKept(where);
            net::cancelPendingRequests();
            // Each case on connections of its own: the faults cut connections
            // that Qt could otherwise try once more for the next case's POST.
            MyHttpOverrides::createHttpClient().clearConnectionCache();
        }
    }
}

TEST_F(NetworkFaults, SignInAndSignUpComeBackWithAMessage)
{
    for (const Fault &fault : faults()) {
        SCOPED_TRACE(fault.name);
        everyRouteAnswers(fault.answer);

        auto *login = new LoginWidget([] {});
        navigator()->push(login);
        settle();
        find<QLineEdit>("loginEmail")->clear();
        typeInto("loginEmail", QStringLiteral("ann@example.com"));
        typeInto("loginPassword", QStringLiteral("secret"));
        ASSERT_TRUE(tap("signInSubmit", [&] { return !login->screen()->isLoading(); }));
        EXPECT_FALSE(login->screen()->isLoading());
        const auto *message = find<QLabel>("loginMessage");
        ASSERT_NE(message, nullptr);
        EXPECT_FALSE(message->text().isEmpty());
        navigator()->goBack();
        settle();

        auto *signUp = new CreateAccountScreen(false, true);
        navigator()->push(signUp);
        settle();
        for (const char *name : {"signUpEmail", "signUpPassword", "signUpConfirm", "signUpPhone"})
            find<QLineEdit>(name)->clear();
        typeInto("signUpEmail", QStringLiteral("new@example.com"));
        typeInto("signUpPassword", QStringLiteral("s3cret-Pass"));
        typeInto("signUpConfirm", QStringLiteral("s3cret-Pass"));
        ASSERT_TRUE(tap("createAccountButton", [&] { return !signUp->isLoading() && !toasts().isEmpty(); }));
        EXPECT_EQ(current(), signUp);
        navigator()->goBack();
        settle();
        clearToasts();
        EXPECT_LT(longestGap, 1000) << "the window stood still";
        expectStoreKept(fault.name);
    }
}

// Only an answer of the shape a check gives judges the VIN: the middleware's
// "status" as a text, the public database's "data" object with "Error Code" as a
// text. Numbers for texts, lists, nulls and missing keys judge nothing, and the
// search then decodes offline as it does when a check cannot be reached.
TEST_F(NetworkFaults, AVinCheckAnswerOfTheWrongShapeIsNoVerdict)
{
    const auto json = [](const char *text) {
        Answer a;
        a.body = text;
        return a;
    };
    const struct
    {
        const char *decipher;
        const char *vpic;
        VinVerdict verdict;
    } cases[] = {
        {R"({"status": "error"})", R"({"data": {"Error Code": 0}})", VinVerdict::Unchecked},
        {R"({"status": "error"})", R"({"data": {"Error Code": ["0"]}})", VinVerdict::Unchecked},
        {R"({"status": "error"})", R"({"data": {"Error Code": null}})", VinVerdict::Unchecked},
        {R"({"status": "error"})", R"({"data": {}})", VinVerdict::Unchecked},
        {R"({"status": "error"})", R"({"data": ["Error Code", "1"]})", VinVerdict::Unchecked},
        {R"({"status": "error"})", R"({"data": null})", VinVerdict::Unchecked},
        {R"({"status": "error"})", R"({"Error Code": "1"})", VinVerdict::Unchecked},
        {R"({"status": 0})", R"({"data": {"Error Code": "1"}})", VinVerdict::Unchecked},
        {R"({"status": null})", R"({"data": {"Error Code": "1"}})", VinVerdict::Unchecked},
        {R"({"status": ["error"]})", R"({"data": {"Error Code": "1"}})", VinVerdict::Unchecked},
        {R"(["status", "error"])", R"({"data": {"Error Code": "1"}})", VinVerdict::Unchecked},
        {R"({})", R"({"data": {"Error Code": "1"}})", VinVerdict::Unchecked},
        // The shapes the checks give.
        {R"({"status": "error"})", R"({"data": {"Error Code": "1"}})", VinVerdict::Invalid},
        {R"({"status": "error"})", R"({"data": {"Error Code": "0"}})", VinVerdict::Valid},
        {R"({"status": 1})", R"({"data": {"Error Code": "0"}})", VinVerdict::Valid},
        {R"({"status": "success"})", R"({"data": {"Error Code": 1}})", VinVerdict::Valid},
    };
    const QByteArray vin(kVin);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.decipher) + " / " + c.vpic);
        middleware.on("GET", "/api/vindecipher/vin-decode/" + vin, json(c.decipher));
        middleware.on("GET", "/api/vpic/vin-decode/" + vin, json(c.vpic));
        EXPECT_EQ(await(checkVin(app(), QString::fromLatin1(kVin))), c.verdict);
    }
}
