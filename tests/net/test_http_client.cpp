#include "utils/http_client.h"
#include "utils/preload_initializations.h"

#include "config/config.h"
#include "sardel/ui/clock.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTimer>
#include <QTcpServer>
#include <QUrl>

#include "utils/helpers.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

using korvo::net::AnswerError;
using korvo::net::Request;
using korvo::net::Response;
using korvo::net::SocketError;
using korvo::test::Answer;
using korvo::test::StandIn;
using korvo::test::waitUntil;

namespace {

// Shared between the running coroutine and the test. done is set last, after response or error has
// been filled, so a test that sees done can read the other two.
struct Outcome
{
    bool done = false;
    std::optional<Response> response;
    std::exception_ptr error;
};

// Catches every exception, SocketError and AnswerError included, so nothing escapes the detached
// coroutine. The shared_ptr keeps the outcome alive for as long as either the coroutine or the
// test still holds it.
QCoro::Task<> sendInto(Request request, std::shared_ptr<Outcome> outcome)
{
    try {
        outcome->response = co_await korvo::net::send(std::move(request));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Set whether or not the send threw, so a wait on done ends in both cases.
    outcome->done = true;
}

std::shared_ptr<Outcome> start(Request request)
{
    auto outcome = std::make_shared<Outcome>();
    // The returned task is discarded, so results reach the caller only through outcome and the
    // caller must spin the event loop until done.
    sendInto(std::move(request), outcome);
    return outcome;
}

std::shared_ptr<Outcome> sendAndWait(Request request)
{
    auto outcome = start(std::move(request));
    // EXPECT rather than ASSERT: after a timeout the outcome is still returned, so the caller's
    // own checks can report what did or didn't arrive.
    EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
    return outcome;
}

// The SocketError's message, or a note saying what came instead.
std::string socketFailure(const Outcome &outcome)
{
    // With no error it reports the status, or -1 when there is no response either, so a failed
    // expectation shows what came instead.
    if (!outcome.error)
        return "no failure (status " + std::to_string(outcome.response ? outcome.response->status : -1) + ")";
    // Rethrowing is the only way to test the stored exception's type. Callers compare prefixes of
    // this text, so the "SocketError: " prefix followed by the message is what they rely on.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const SocketError &error) {
        return std::string("SocketError: ") + error.what();
    } catch (const std::exception &error) {
        return std::string("other failure: ") + error.what();
    }
}

// Only the URL is set, and method keeps Request's default, which the first test checks arrives as
// GET.
Request get(const QString &url)
{
    Request request;
    request.url = url;
    return request;
}

Answer answerOf(int status, const QByteArray &body)
{
    Answer a;
    a.status = status;
    a.body = body;
    return a;
}

// Puts the app on a manual clock for one test, even when an assertion leaves early.
struct ManualTime
{
    sardel::ManualClock clock;
    // Installed in the constructor and cleared in the destructor, so the manual clock is current
    // only while this object, which owns it, lives.
    ManualTime() { sardel::Clock::setCurrent(&clock); }
    ~ManualTime() { sardel::Clock::setCurrent(nullptr); }
};

// Other limits and caps for one test; the usual ones come back after it.
struct OtherLimits
{
    // Member initialisers run before the constructor body, so these hold the usual values before
    // setLimits and setSizeCaps replace them.
    korvo::net::Limits savedLimits = korvo::net::limits();
    korvo::net::SizeCaps savedCaps = korvo::net::sizeCaps();
    // When caps is omitted, a default-constructed SizeCaps is installed, not the saved one.
    explicit OtherLimits(korvo::net::Limits limits, korvo::net::SizeCaps caps = {})
    {
        korvo::net::setLimits(limits);
        korvo::net::setSizeCaps(caps);
    }
    ~OtherLimits()
    {
        korvo::net::setLimits(savedLimits);
        korvo::net::setSizeCaps(savedCaps);
    }
};

} // namespace

TEST(HttpClient, SendsAddressAndHeadersAsGiven)
{
    StandIn backend;
    Request request = get(backend.url(QStringLiteral("/")) + QStringLiteral("/api/license-plate-decode?plate=AB 12&state=NY"));
    request.headers = {{"bearer", "uid-7"}, {"User-Agent", "Korvo test agent"}, {"x-AuthKey", "k e y"}};

    const auto outcome = sendAndWait(request);
    ASSERT_FALSE(outcome->error) << socketFailure(*outcome);
    const auto seen = backend.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // The host URL ends in '/' and the appended path begins with '/', so the target keeps the
    // doubled slash as given, while the space in the query value goes out as %20.
    EXPECT_EQ(seen[0].target, "//api/license-plate-decode?plate=AB%2012&state=NY");
    EXPECT_TRUE(seen[0].body.isEmpty());

    // The caller's headers arrive with their names and values untouched and in
    // their order, whatever Qt puts around them.
    std::vector<std::pair<QByteArray, QByteArray>> ours;
    // Qt adds headers of its own, so only the three the caller set are picked out, in received
    // order, for comparison with request.headers.
    for (const auto &header : seen[0].headers)
        if (header.first == "bearer" || header.first == "User-Agent" || header.first == "x-AuthKey")
            ours.push_back(header);
    EXPECT_EQ(ours, request.headers);
}

TEST(HttpClient, SendsBodies)
{
    StandIn backend;
    // wire is the exact body the server must receive; contentType is the expected Content-Type,
    // empty when none should be sent.
    struct Case
    {
        const char *name;
        std::optional<std::vector<std::pair<QString, QString>>> form;
        std::optional<QByteArray> body;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray wire;
        QByteArray contentType;
    };
    // Worked form case: spaces become '+', '+' becomes %2B, '@' becomes %40, '&' and '=' become
    // %26 and %3D, ü goes out as its UTF-8 bytes %C3%BC, '~' becomes %7E, and '*' is left as is.
    // The json case passes the caller's Content-Type through unchanged, and the empty case sends
    // neither a body nor a Content-Type.
    const Case cases[] = {
        {"form",
         std::vector<std::pair<QString, QString>>{{QStringLiteral("email"), QStringLiteral("a b+c@x.io")},
                                                  {QStringLiteral("vin"), QStringLiteral(" ")},
                                                  {QStringLiteral("pass"), QStringLiteral("p&=\u00fc~*")}},
         std::nullopt,
         {{"User-Agent", "ua"}},
         "email=a+b%2Bc%40x.io&vin=+&pass=p%26%3D%C3%BC%7E*",
         "application/x-www-form-urlencoded; charset=utf-8"},
        {"json", std::nullopt, QByteArray(R"({"description":"d","priority":3})"),
         {{"Content-Type", "application/json"}, {"Authorization", "Basic eDpY"}},
         R"({"description":"d","priority":3})", "application/json"},
        {"empty", std::nullopt, std::nullopt, {{"bearer", "uid"}}, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets earlier requests so seen holds only this case's one.
        backend.clear();
        Request request;
        request.method = "POST";
        request.url = backend.url(QStringLiteral("/")) + QStringLiteral("api/delete_account");
        request.headers = c.headers;
        request.form = c.form;
        request.body = c.body;
        const auto outcome = sendAndWait(request);
        ASSERT_FALSE(outcome->error) << socketFailure(*outcome);
        const auto seen = backend.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].target, "/api/delete_account");
        EXPECT_EQ(seen[0].body, c.wire);
        EXPECT_EQ(seen[0].header("content-type"), c.contentType);
        // Decoding the received body back into pairs checks that the encoding round-trips to the
        // same values in the same order.
        if (c.form) {
            EXPECT_EQ(seen[0].form(), *c.form);
        }
    }
}

TEST(HttpClient, EveryStatusIsAnAnswer)
{
    StandIn backend;
    // Error statuses such as 404 and 503 must come back as responses carrying their bodies, not as
    // exceptions.
    for (const int status : {200, 201, 400, 404, 500, 503}) {
        SCOPED_TRACE(status);
        const QByteArray body = "body " + QByteArray::number(status);
        // Each pass registers /s again with a new body, and the body check relies on this
        // replacing the previous answer.
        backend.on("GET", "/s", answerOf(status, body));
        const auto outcome = sendAndWait(get(backend.url(QStringLiteral("/s"))));
        ASSERT_TRUE(outcome->response) << socketFailure(*outcome);
        EXPECT_EQ(outcome->response->status, status);
        EXPECT_EQ(outcome->response->body, body);
    }
}

TEST(HttpClient, ParsesJsonKeepingKeyOrder)
{
    const auto value = korvo::net::parseJson(R"({"z":1,"a":{"y":true,"b":"x"}})");
    // The dump must equal the input byte for byte, so the parsed value keeps keys in insertion
    // order ('z' before 'a'), not sorted.
    EXPECT_EQ(value.dump(), R"({"z":1,"a":{"y":true,"b":"x"}})");
    // Plain text, an empty string, HTML and truncated JSON must all raise AnswerError rather than
    // another exception type.
    for (const char *text : {"Error", "", "<html></html>", "{\"a\":"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(korvo::net::parseJson(text), AnswerError);
    }
}

TEST(HttpClient, MissingAnswersAreSocketErrors)
{
    StandIn plain;
    StandIn untrusted(StandIn::Scheme::Https, false);
    Answer drop;
    drop.drop = true;
    plain.on("GET", "/drop", drop);
    plain.on("POST", "/drop", drop);
    untrusted.on("GET", "/", Answer{});

    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the server right after leaves a port that
    // refuses connections.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();

    Request post = get(plain.url(QStringLiteral("/drop")));
    post.method = "POST";
    post.form = std::vector<std::pair<QString, QString>>{{QStringLiteral("a"), QStringLiteral("b")}};
    const std::pair<const char *, Request> cases[] = {
        {"dropped GET", get(plain.url(QStringLiteral("/drop")))},
        {"dropped POST", post},
        {"refused", get(refused)},
        {"untrusted certificate", get(untrusted.url(QStringLiteral("/")))},
    };
    for (const auto &[name, request] : cases) {
        SCOPED_TRACE(name);
        const auto outcome = sendAndWait(request);
        // rfind(prefix, 0) == 0 is a starts-with test, so any SocketError message passes.
        EXPECT_EQ(socketFailure(*outcome).rfind("SocketError", 0), 0u) << socketFailure(*outcome);
    }
    EXPECT_TRUE(untrusted.requests().empty());
}

TEST(HttpClient, DropReachesTheCallerAndTheNextCallGetsTheNextAnswer)
{
    StandIn backend;
    Answer drop;
    drop.drop = true;
    // onQueue hands out its answers one per request, in order: the first request is dropped and
    // the second gets "second".
    backend.onQueue("GET", "/q", {drop, answerOf(200, "second")});

    const auto first = sendAndWait(get(backend.url(QStringLiteral("/q"))));
    EXPECT_EQ(socketFailure(*first).rfind("SocketError", 0), 0u) << socketFailure(*first);
    const auto second = sendAndWait(get(backend.url(QStringLiteral("/q"))));
    ASSERT_TRUE(second->response) << socketFailure(*second);
    EXPECT_EQ(second->response->body, "second");
    // Both requests reached the server, so the drop came after the request was received, and the
    // caller still saw it as a SocketError.
    EXPECT_EQ(backend.requests().size(), 2u);
}

TEST(HttpClient, TrustedHttpsAnswers)
{
    StandIn secure(StandIn::Scheme::Https);
    secure.on("GET", "/json", answerOf(200, R"({"country_name":"Norway"})"));
    const auto outcome = sendAndWait(get(secure.url(QStringLiteral("/json"))));
    ASSERT_TRUE(outcome->response) << socketFailure(*outcome);
    EXPECT_EQ(korvo::net::parseJson(outcome->response->body).at("country_name"), "Norway");
    ASSERT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(secure.requests()[0].target, "/json");
}

TEST(HttpClient, TimeLimitRunsOnTheAppClock)
{
    ManualTime time;
    StandIn backend;
    Answer hang;
    hang.hang = true;
    backend.on("GET", "/slow", hang);

    Request request = get(backend.url(QStringLiteral("/slow")));
    request.timeoutMs = 45000;
    const auto outcome = start(request);
    ASSERT_TRUE(waitUntil([&] { return backend.requests().size() == 1; }));
    // 44999 ms of manual time is one short of the 45000 ms timeoutMs. Processing events then must
    // not end the call, which shows the limit follows the app clock and not wall time.
    time.clock.advance(44999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->done);
    // The last millisecond reaches the limit. The hang answer never replies, so only the timeout
    // can finish the call.
    time.clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(socketFailure(*outcome), "SocketError: timed out waiting for the whole answer");
}

TEST(HttpClient, OverlappingRequestsEachGetTheirAnswer)
{
    StandIn backend;
    Answer late = answerOf(200, "late");
    // The 30 ms delay lets /now and /close finish first, so answers arrive in a different order
    // from the requests.
    late.delayMs = 30;
    backend.on("GET", "/late", late);
    backend.on("GET", "/now", answerOf(201, "now"));
    backend.on("GET", "/close", answerOf(500, "closing"));

    Request closing = get(backend.url(QStringLiteral("/close")));
    // Asks for that connection to be closed after its answer, which the final request below must
    // survive.
    closing.headers = {{"Connection", "close"}};
    const auto a = start(get(backend.url(QStringLiteral("/late"))));
    const auto b = start(get(backend.url(QStringLiteral("/now"))));
    const auto c = start(closing);
    ASSERT_TRUE(waitUntil([&] { return a->done && b->done && c->done; }));
    const std::pair<std::shared_ptr<Outcome>, std::pair<int, QByteArray>> expected[] = {
        {a, {200, "late"}}, {b, {201, "now"}}, {c, {500, "closing"}}};
    for (const auto &[outcome, want] : expected) {
        ASSERT_TRUE(outcome->response) << socketFailure(*outcome);
        EXPECT_EQ(outcome->response->status, want.first);
        EXPECT_EQ(outcome->response->body, want.second);
    }
    // The closed connection leaves the next request a working one.
    const auto again = sendAndWait(get(backend.url(QStringLiteral("/now"))));
    EXPECT_TRUE(again->response) << socketFailure(*again);
}

// A reply that says `finished` twice, as Qt's own does now and then when a
// guard aborts it while its error is already on its way.
class TwiceFinishedReply final : public QNetworkReply
{
public:
    TwiceFinishedReply(const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        // Opened read-only and unbuffered so the reply counts as readable. readData returns -1, so
        // any read yields no body.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // A zero-delay single shot defers the emissions to the event loop, after the client has
        // connected to finished.
        QTimer::singleShot(0, this, [this] {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
            setFinished(true);
            // Status 200 is set before both emissions, and the client must end its call on only
            // one of them.
            Q_EMIT finished();
            Q_EMIT finished();
            // Counts completed double emissions so the test can wait for them.
            ++emitted;
        });
    }
    // Aborting does nothing here, so an abort from the client cannot stop the second emission.
    void abort() override {}
    static inline int emitted = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class TwiceFinishedNetwork final : public QNetworkAccessManager
{
protected:
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        // Every operation gets the fake reply, parented to the manager, so no traffic goes to the
        // address the test uses.
        return new TwiceFinishedReply(request, this);
    }
};

TEST(HttpClient, AReplyFinishedTwiceEndsItsCallOnce)
{
    // The scope guard below reinstalls this manager on every exit, including an early return from
    // an ASSERT.
    QNetworkAccessManager &usual = korvo::MyHttpOverrides::createHttpClient();
    TwiceFinishedNetwork twice;
    korvo::MyHttpOverrides::useHttpClient(&twice);
    const auto restore = qScopeGuard([&] { korvo::MyHttpOverrides::useHttpClient(&usual); });
    int ended = 0;
    auto call = [&ended]() -> QCoro::Task<> {
        Request request;
        request.url = QStringLiteral("http://127.0.0.1:9/twice");
        const Response response = co_await korvo::net::send(request);
        EXPECT_EQ(response.status, 200);
        ++ended;
    };
    call();
    // After both emissions, handling events and then running deferred deletes flushes whatever a
    // second finished might have queued, so a second resume of the coroutine would show up as
    // ended == 2.
    ASSERT_TRUE(waitUntil([&] { return TwiceFinishedReply::emitted == 1; }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ended, 1);
}

TEST(StandIns, DeploymentPointsAtThem)
{
    StandIn backend, middleware, helpdesk, ipLocation;
    // Loads the shipped deployment file first and records the values that later checks expect to
    // stay as shipped.
    std::ifstream shipped(korvo::test::sourceDir() / "deploy" / "deployment.json", std::ios::binary);
    korvo::test::writeDeploymentFile(std::string(std::istreambuf_iterator<char>(shipped), {}));
    korvo::reloadConfig();
    const auto shippedTicketAddress = QUrl(QString::fromStdString(korvo::decryptFreshdeskUrl()));
    const std::string shippedEcho = *korvo::DeploymentSettings::current().text("ip_echo_url");

    // Null slots leave those services unchanged, and the ip_echo_url check below expects its
    // shipped value.
    korvo::test::pointDeploymentAt({&backend, &middleware, &helpdesk, nullptr, nullptr, &ipLocation});
    EXPECT_EQ(korvo::configValue("base_url"), backend.url(QStringLiteral("/")).toStdString());
    EXPECT_EQ(korvo::configValue("middleware"), middleware.url(QStringLiteral("/api")).toStdString());
    EXPECT_EQ(korvo::decryptFreshdeskUrl(), helpdesk.url(shippedTicketAddress.path()).toStdString());
    EXPECT_EQ(*korvo::DeploymentSettings::current().text("ip_location_url"), ipLocation.url(QStringLiteral("/json")).toStdString());
    EXPECT_EQ(*korvo::DeploymentSettings::current().text("ip_echo_url"), shippedEcho);
    // A setting tied to no service keeps its shipped value.
    EXPECT_EQ(korvo::configValue("sample_vin"), "5GAKRBKD0HJ216562");
    EXPECT_FALSE(korvo::decryptAuthKeyV1().empty());
}

TEST(HttpClient, KeysDoNotFollowARedirectToAnotherHost)
{
    StandIn backend, elsewhere;
    // The fallback answers any request with no route of its own, so a followed redirect would be
    // recorded there.
    elsewhere.setFallback(answerOf(200, "elsewhere"));
    Answer moved = answerOf(302, "");
    moved.headers = {{"Location", elsewhere.url(QStringLiteral("/took")).toUtf8()}};
    backend.on("GET", "/key", moved);
    // The immediately invoked lambda builds a 302 whose relative Location stays on backend.
    backend.on("GET", "/same", [&] {
        Answer again = answerOf(302, "");
        again.headers = {{"Location", "/landed"}};
        return again;
    }());
    backend.on("GET", "/landed", answerOf(200, "landed"));

    Request request = get(backend.url(QStringLiteral("/key")));
    request.headers = {{"x-AuthKey", "secret-key"}};
    // The redirect is refused like a connection that broke: no answer, and the
    // other host never sees the key.
    const auto outcome = sendAndWait(request);
    EXPECT_FALSE(outcome->response);
    EXPECT_EQ(socketFailure(*outcome).rfind("SocketError", 0), 0u) << socketFailure(*outcome);
    EXPECT_TRUE(elsewhere.requests().empty());

    // A redirect within the same host is followed and its final answer is returned.
    const auto same = sendAndWait(get(backend.url(QStringLiteral("/same"))));
    ASSERT_TRUE(same->response) << socketFailure(*same);
    EXPECT_EQ(same->response->body, QByteArray("landed"));
}

TEST(HttpClient, EveryFaultOfTheServiceEndsWithinItsLimit)
{
    // Short limits keep each fault case to a few seconds. The 4096-byte cap is what the size cases
    // cross: 6000 and 4097 bytes exceed it, while 4096 chunked bytes fit.
    OtherLimits limits({400, 400, 1500}, {4096, 8192});
    StandIn backend;
    Answer hang;
    hang.hang = true;
    Answer late = answerOf(200, "{}");
    // 3000 ms is longer than every limit set above, so this answer never arrives in time.
    late.delayMs = 3000;
    // A byte every 100 ms: never silent for long, never done in time.
    Answer drip = answerOf(200, QByteArray(100, ' ') + "{}");
    drip.dripMs = 100;
    Answer cut = answerOf(200, QByteArray(2000, ' '));
    cut.cutAfterBytes = 1000;
    Answer huge;
    // 300 << 20 is 300 MiB, far past the cap. The unsized copy sends the same amount without a
    // length.
    huge.hugeBytes = qint64(300) << 20;
    Answer unsized = huge;
    unsized.hugeLength = false;
    // As fast as loopback takes them, without end.
    Answer endless;
    // 1 << 20 bytes per chunk with no final chunk, so only the cap can end it.
    endless.chunkBytes = 1 << 20;
    endless.endlessChunks = true;
    Answer chunkedHuge;
    chunkedHuge.chunkBytes = 64 * 1024;
    chunkedHuge.hugeBytes = qint64(300) << 20;
    // 4097 bytes is one over the 4096 cap, sent in chunks of 1000.
    Answer chunkedOver = answerOf(200, QByteArray(4097, ' '));
    chunkedOver.chunkBytes = 1000;
    const struct
    {
        const char *name;
        Answer fault;
        std::string failure; // the start of the failure text
    } cases[] = {
        {"never answers", hang, "SocketError: timed out waiting for the service"},
        {"answers late", late, "SocketError: timed out waiting for the service"},
        {"drips bytes", drip, "SocketError: timed out waiting for the whole answer"},
        {"cuts the body", cut, "SocketError: "},
        {"huge with its length", huge, "SocketError: the answer is larger than allowed"},
        // Qt hands a body without a length on in bursts it reads ahead up to the
        // bounded buffer: it ends by the cap or by the silence that follows,
        // either way without holding more than the buffer.
        {"huge without a length", unsized, "SocketError: "},
        {"over the JSON cap", answerOf(200, QByteArray(6000, ' ')), "SocketError: the answer is larger than allowed"},
        {"endless chunks", endless, "SocketError: the answer is larger than allowed"},
        {"huge in chunks", chunkedHuge, "SocketError: the answer is larger than allowed"},
        {"one byte past the cap in chunks", chunkedOver, "SocketError: the answer is larger than allowed"},
    };
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(method.toStdString() + " / " + c.name);
            backend.on(method, "/fault", c.fault);
            // Resets the high-water mark of buffered bytes so each case measures only its own.
            korvo::net::testing::forgetMostBytesKept();
            QElapsedTimer clock;
            clock.start();
            Request request = get(backend.url(QStringLiteral("/fault")));
            request.method = method;
            if (method == "POST")
                request.form = std::vector<std::pair<QString, QString>>{{QStringLiteral("vin"), QStringLiteral("X")}};
            const auto outcome = start(request);
            // Waiting up to 20000 ms, longer than the 10000 ms check below, lets a slow case fail
            // on elapsed time rather than on the wait.
            ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 20000));
            EXPECT_EQ(socketFailure(*outcome).rfind(c.failure, 0), 0u) << socketFailure(*outcome);
            // Only that it ended by its limit, not how fast.
            EXPECT_LT(clock.elapsed(), 10000);
            // The cap and no more than one read-ahead of Qt's, however fast the bytes came.
            EXPECT_LE(korvo::net::testing::mostBytesKept(), 2 * (4096 + 1));
            // Drops pooled connections so a connection left broken by this case isn't reused by
            // the next.
            korvo::MyHttpOverrides::createHttpClient().clearConnectionCache();
        }
    }

    // A chunked answer up to the cap is an answer like any other, to either method.
    Answer chunked = answerOf(200, QByteArray(4096, 'c'));
    chunked.chunkBytes = 100;
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        SCOPED_TRACE(method.constData());
        backend.on(method, "/chunked", chunked);
        Request request = get(backend.url(QStringLiteral("/chunked")));
        request.method = method;
        const auto outcome = sendAndWait(request);
        ASSERT_TRUE(outcome->response) << socketFailure(*outcome);
        EXPECT_EQ(outcome->response->body, chunked.body);
    }

    // Pictures have a cap of their own.
    backend.on("GET", "/picture", answerOf(200, QByteArray(6000, 'p')));
    Request picture = get(backend.url(QStringLiteral("/picture")));
    // Marked as a picture, so the 4096-byte cap doesn't apply and all 6000 bytes arrive.
    picture.kind = korvo::net::AnswerKind::Picture;
    const auto outcome = sendAndWait(picture);
    ASSERT_TRUE(outcome->response) << socketFailure(*outcome);
    EXPECT_EQ(outcome->response->body.size(), 6000);
}

TEST(HttpClient, AConnectionThatNeverGetsOnItsWayEndsAtTheConnectLimit)
{
    // Only the first limit is short, and the expected message names the connect stage.
    OtherLimits limits({300, 5000, 5000});
    // Takes connections (the system does) and never speaks TLS.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // https against a plain TCP listener: the TCP connect succeeds, but the TLS handshake never
    // completes.
    const auto outcome = start(get(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort())));
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 10000));
    EXPECT_EQ(socketFailure(*outcome), "SocketError: timed out connecting");
}

TEST(HttpClient, PlainHttpGoesOnlyToThisComputer)
{
    const std::pair<const char *, bool> addresses[] = {
        {"http://127.0.0.1:8080/api", true},  {"http://127.9.8.7/", true},
        {"http://[::1]:9000/", true},         {"http://localhost/", true},
        {"http://LocalHost:1/", true},        {"https://api.example.com/", true},
        {"http://api.example.com/", false},   {"http://10.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false}, {"http://[::ffff:10.0.0.1]/", false},
    };
    for (const auto &[address, allowed] : addresses)
        EXPECT_EQ(korvo::net::isAllowedAddress(QUrl(QString::fromLatin1(address))), allowed) << address;

    // Refused before anything goes out.
    const auto outcome = start(get(QStringLiteral("http://192.0.2.1:9/api/login")));
    // The short 1000 ms wait works because nothing is sent.
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 1000));
    EXPECT_EQ(socketFailure(*outcome), "SocketError: plain http is refused for a host other than this computer");
}

// Names under "invalid" never resolve: the request fails as a host that was
// not found, before a query goes to the name service.
TEST(HttpClient, AHostUnderInvalidIsNotFoundAtOnce)
{
    // 'invalid' itself and every name under it match, in any case and with a trailing dot. Names
    // where it appears elsewhere don't match.
    const std::pair<const char *, bool> hosts[] = {
        {"api.korvo.invalid", true}, {"invalid", true},          {"IMG.Invalid.", true},
        {"invalid.example.com", false}, {"example.invalidx", false}, {"127.0.0.1", false},
    };
    for (const auto &[host, never] : hosts)
        EXPECT_EQ(korvo::net::isNeverResolvedHost(QString::fromLatin1(host)), never) << host;

    const auto outcome = start(get(QStringLiteral("https://api.korvo.invalid/api/site_settings")));
    // Settled on the spot, not after a round to the name service.
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(socketFailure(*outcome), "SocketError: host not found");
    // A picture on such a host isn't started at all; startPicture returns null.
    EXPECT_EQ(korvo::net::startPicture(QUrl(QStringLiteral("https://images.korvo.invalid/a.png"))), nullptr);
}

TEST(HttpClient, APlainHttpSettingIsNamedOnceOnTheConsole)
{
    // Static, so the lambda can reach it without a capture.
    static std::vector<std::string> lines;
    lines.clear();
    korvo::setLogSink([](const std::string &line) { lines.push_back(line); });
    std::ifstream shipped(korvo::test::sourceDir() / "deploy" / "deployment.json", std::ios::binary);
    auto json = nlohmann::ordered_json::parse(std::string(std::istreambuf_iterator<char>(shipped), {}));
    json["config"]["base_url"] = "http://api.example.com/";
    json["config"]["middleware"] = "http://127.0.0.1:9/api";
    korvo::test::writeDeploymentFile(json.dump());
    korvo::reloadConfig();
    // The sink is removed right after the reload, so only lines from loading this file are
    // counted.
    korvo::setLogSink(nullptr);
    int naming = 0;
    for (const std::string &line : lines) {
        if (line.find("base_url") != std::string::npos && line.find("plain http") != std::string::npos)
            ++naming;
        EXPECT_EQ(line.find("\"middleware\""), std::string::npos) << line;
    }
    EXPECT_EQ(naming, 1);
}

TEST(HttpClient, AValueStaysOnePathSegmentOrOneQueryValue)
{
    StandIn backend;
    backend.setFallback(answerOf(200, "{}"));
    // Holds path separators, query and fragment characters, a space and a non-ASCII letter.
    const QString hostile = QStringLiteral("../../evil/x?steal=1&k=v#f é");
    const auto outcome = sendAndWait(get(backend.url(QStringLiteral("/api/vin/")) + korvo::net::encodedValue(hostile)
                                         + QStringLiteral("?vin=") + korvo::net::encodedValue(hostile)));
    ASSERT_TRUE(outcome->response) << socketFailure(*outcome);
    ASSERT_EQ(backend.requests().size(), 1u);
    // '/', '?', '=', '&', '#' and the space are percent-encoded and é goes out as UTF-8 bytes,
    // while dots stay. The value therefore remains one path segment and one query value.
    const QByteArray encoded = "..%2F..%2Fevil%2Fx%3Fsteal%3D1%26k%3Dv%23f%20%C3%A9";
    EXPECT_EQ(backend.requests()[0].target, "/api/vin/" + encoded + "?vin=" + encoded);
}
