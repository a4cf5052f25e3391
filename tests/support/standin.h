#pragma once
// Loopback stand-ins for the outside services (back end, middleware, help-desk,
// card token, IP echo and IP location). Each one listens on 127.0.0.1 at a free
// port, over HTTP or HTTPS with a certificate made at run time, answers what the
// test scripted and records every request exactly as it arrived. It runs on the
// test's own event loop: await the client with waitUntil or a coroutine.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvo::test {

class Hold;

struct Answer
{
    int status = 200;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers; // Content-Length is added unless given
    int delayMs = 0; // real milliseconds before the answer (or the drop) goes out
    // Close the connection without a whole answer: only the head of one whose body
    // never comes, so the client sees a broken connection and does not resend.
    bool drop = false;
    bool hang = false; // never answer (the connection stays open)
    // The faults of a real network. Each of them closes the connection at its end.
    // dripMs: the head at once, then the body one byte every dripMs milliseconds.
    int dripMs = 0;
    // cutAfterBytes >= 0: the head (with the whole body's Content-Length) and that
    // many bytes of the body, then the connection closes.
    qint64 cutAfterBytes = -1;
    // hugeBytes > 0: a 200 answer of that many bytes in place of `body`, made as
    // it goes out (never held whole), with its Content-Length when hugeLength is
    // set and delimited by the closing connection when it is not.
    qint64 hugeBytes = 0;
    bool hugeLength = true;
    // chunkBytes > 0: a 200 answer under "Transfer-Encoding: chunked", in chunks of
    // that many bytes: `body`, or hugeBytes of filler when those are set, or, with
    // endlessChunks, filler chunks without end, as fast as the connection takes them.
    qint64 chunkBytes = 0;
    bool endlessChunks = false;
    // Set by StandIn::hold: the answer waits until the test releases the hold.
    std::shared_ptr<Hold> hold = nullptr;
};

// A held answer: each request it answers waits, its connection open, until the
// test releases the hold; a late answer is then tested without waiting a time.
// Once released, later requests get the route's answer at once.
class Hold
{
public:
    int arrived() const { return m_arrived; } // requests that reached the hold
    int waiting() const { return int(m_waiting.size()); }
    bool isReleased() const { return m_released.has_value(); }
    // Each waiting request gets the route's answer, or this status with its
    // body, or this answer.
    void release();
    void release(int status);
    void release(Answer answer);

private:
    friend class StandIn;
    friend struct StandInHoldAccess;
    Answer m_answer;
    std::optional<Answer> m_released;
    int m_arrived = 0;
    std::vector<std::function<void(const Answer &)>> m_waiting;
};

struct RecordedRequest
{
    QByteArray method;
    // The request target as it came over the wire: path, "?" and query, with the
    // client's percent-encoding ("//api/search-page", "/decode?plate=AB%2012").
    QByteArray target;
    std::vector<std::pair<QByteArray, QByteArray>> headers; // names as sent, in order
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
    std::vector<std::pair<QString, QString>> form() const; // the decoded form body, in order
    nlohmann::ordered_json json() const;                   // the body as JSON (throws when it is not)
};

class StandIn
{
public:
    enum class Scheme { Http, Https };

    // trusted: the client trusts the certificate (net::testing::addTrustedCertificate);
    // an untrusted HTTPS stand-in shows how the client treats a bad certificate.
    explicit StandIn(Scheme scheme = Scheme::Http, bool trusted = true);
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    // "http://127.0.0.1:PORT" (or https) followed by `suffix`.
    QString url(const QString &suffix = {}) const;
    quint16 port() const;

    // Answers every request whose method and exact target match; a later call for
    // the same route replaces it.
    void on(const QByteArray &method, const QByteArray &target, Answer answer);
    // Each matching request takes the next answer; once they are used up the
    // fallback answers.
    void onQueue(const QByteArray &method, const QByteArray &target, std::vector<Answer> answers);
    // Answers the route with `answer` once the test releases the hold it gives.
    std::shared_ptr<Hold> hold(const QByteArray &method, const QByteArray &target, Answer answer = {});
    // For requests no route matches (default: 404 with the body "not scripted").
    void setFallback(Answer answer);

    // Every request received, in order.
    std::vector<RecordedRequest> requests() const;
    // Called with each request as it arrives, before it is answered.
    void setRequestListener(std::function<void(const RecordedRequest &)> listener);
    void clear(); // forgets the recorded requests

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The deployment settings (JSON text) that point at the given stand-ins:
// "base_url" = backend->url("/"),
// "middleware" = middleware->url("/api"), "freshdesk_url" (enciphered with the
// file's own cipher key and IV), "ip_echo_url", "ip_location_url" and
// "card_token_url", each keeping the path of the shipped value; every other key
// of deploy/deployment.json keeps its value. A null stand-in leaves its settings
// as shipped.
struct StandIns
{
    StandIn *backend = nullptr, *middleware = nullptr, *helpdesk = nullptr, *cardToken = nullptr,
            *ipEcho = nullptr, *ipLocation = nullptr;
};
std::string deploymentFor(const StandIns &services);
// Writes deploymentFor(services) as this test's deployment file
// (writeDeploymentFile) and reloads the settings.
std::filesystem::path pointDeploymentAt(const StandIns &services);

} // namespace korvo::test
