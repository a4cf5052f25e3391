#pragma once

// The one way the app sends HTTPS requests: the back end, the middleware, the
// help-desk, the card-token endpoint and the IP services all go through send().

#include "utils/address_rules.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class QNetworkReply;
class QSslCertificate;
class QUrl;

namespace korvo::net {

// What an answer is expected to hold; each kind has its own size cap.
enum class AnswerKind { Json, Picture };

// Time limits that every request keeps, in milliseconds: the socket's two on
// real time, the whole answer's on sardel::Clock::current().
struct Limits
{
    int connectMs = 15000;      // until the request is on its way (name lookup, TCP, TLS)
    int betweenBytesMs = 15000; // from then on, the longest silence of the service
    int answerMs = 30000;       // from the start until the whole answer is in
};

// The most an answer may hold, by kind.
struct SizeCaps
{
    qint64 jsonBytes = 8 * 1024 * 1024;
    qint64 pictureBytes = 16 * 1024 * 1024;
};

// An application/x-www-form-urlencoded body's fields, in the order they are sent.
using Form = std::vector<std::pair<QString, QString>>;

struct Request
{
    QByteArray method = "GET"; // "GET" or "POST"
    // The whole address text. It is parsed as a whole (tolerant mode): values the
    // caller put into it are sent as they are, with only the escaping the parser does.
    QString url;
    // Sent as given and in this order. Qt adds what HTTP needs (Host, Content-Length,
    // the form's Content-Type) and its usual defaults where one is absent
    // (User-Agent, Accept-Encoding, Accept-Language, Connection).
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // An application/x-www-form-urlencoded UTF-8 body, fields in this order.
    std::optional<Form> form;
    // A raw body; the caller gives its Content-Type header.
    std::optional<QByteArray> body;
    // 0: the usual limits(). A row that knows its service thinks longer gives its
    // own limit for the whole answer, which is then also the longest silence it
    // waits through. When a limit runs out the request is aborted and send()
    // throws SocketError("timed out ...").
    int timeoutMs = 0;
    // Sets the size cap: an answer past it is refused as it comes (by its
    // Content-Length, else by counting) with SocketError.
    AnswerKind kind = AnswerKind::Json;
};

struct Response
{
    int status = 0;
    QByteArray body;
};

// The request did not get an answer: connection refused, reset or closed, host
// not found, time-out, TLS failure (an untrusted or bad certificate), an answer
// past its size cap, plain http to a host other than this computer, any other
// transport error. The message never carries the address, headers or body.
class SocketError : public std::runtime_error
{
public:
    explicit SocketError(const std::string &what, bool mayHaveReached = false)
        : runtime_error(what)
        , m_mayHaveReached(mayHaveReached)
    {
    }
    // The request may have reached the service, which may have acted on it:
    // false only where the failure proves it never left (no connection, no
    // such host, no secure channel, refused by this layer's own rules). A
    // request that spends something then has an unknown outcome, not a
    // failed one.
    bool mayHaveReached() const { return m_mayHaveReached; }

private:
    bool m_mayHaveReached;
};

// An answer that cannot be read: not JSON, or a value of the wrong shape on a
// path the caller needs.
class AnswerError : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
};

// Sends through MyHttpOverrides::createHttpClient(). Every HTTP status (200, 404,
// 500...) is a Response; only a missing answer is an exception (SocketError).
// Runs on the event loop without blocking it, and keeps working when whoever
// awaits it has gone. Logs nothing of headers, bodies or addresses.
QCoro::Task<Response> send(Request request);

// A picture's GET under the same rules (limits, the picture cap, no plain http
// to other hosts), for the network pictures, which read the reply themselves
// when it finishes. Null when the address is refused. The caller owns the reply.
QNetworkReply *startPicture(const QUrl &url);

// Ends every request still on its way: each send() awaiting one throws
// SocketError("the request was cancelled"), and a send() started while this runs
// fails the same way at once. The coroutines waiting for answers so run to their
// ends while the objects they use are still there, instead of staying suspended
// when the process goes down.
void cancelPendingRequests();

// The network side's end, when the app quits: cancels what is on its way,
// refuses every later send() the same way, and closes the shared client.
void shutDown();

// JSON text to a value that keeps the key order; AnswerError when it is not JSON
// or goes past the bounds on its shape (JsonBounds: how deep it nests, how many
// values it holds), which every answer is read within.
nlohmann::ordered_json parseJson(const QByteArray &body);

// The limits and caps every later send() keeps (tests shorten them).
void setLimits(const Limits &limits);
Limits limits();
void setSizeCaps(const SizeCaps &caps);
SizeCaps sizeCaps();
// Applies the limit of whatever a start-up awaits: every request sent from now
// until clearDeadline() ends by `msFromNow` at the latest, so a start whose
// services stall still reaches its first screen in time.
void setDeadline(int msFromNow);
void clearDeadline();

namespace testing {
// Trusts `certificate` in addition to the system store, with verification left
// on (the tests' loopback HTTPS services).
void addTrustedCertificate(const QSslCertificate &certificate);
// The most bytes of one answer the layer has held at a time (what it read and
// what Qt had waiting for it) since forgetMostBytesKept().
qint64 mostBytesKept();
void forgetMostBytesKept();
// The requests whose answers are still awaited. None once a held answer has
// been read and nothing asked anything further (the sign that a late answer
// was taken, or dropped, and the flow went no further).
int requestsInFlight();
} // namespace testing

} // namespace korvo::net
