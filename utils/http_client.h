#pragma once
// The one way the app sends HTTPS requests: the back end, the middleware, the
// help-desk, the card-token endpoint and the IP services all go through send().

#include <QByteArray>
#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QSslCertificate;

namespace korvo::net {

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
    std::optional<std::vector<std::pair<QString, QString>>> form;
    // A raw body; the caller gives its Content-Type header.
    std::optional<QByteArray> body;
    // 0: no limit. Counted on sardel::Clock::current(); when it runs out the
    // request is aborted and send() throws SocketError("timed out").
    int timeoutMs = 0;
};

struct Response
{
    int status = 0;
    QByteArray body;
};

// The request did not get an answer: connection refused, reset or closed, host
// not found, time-out, TLS failure (an untrusted or bad certificate), any other
// transport error. The message never carries the address, headers or body.
class SocketError : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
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

// Ends every request still on its way: each send() awaiting one throws
// SocketError("the request was cancelled"), and a send() started while this runs
// fails the same way at once. The coroutines waiting for answers so run to their
// ends while the objects they use are still there, instead of staying suspended
// when the process goes down.
void cancelPendingRequests();

// The network side's end, when the app quits: cancels what is on its way,
// refuses every later send() the same way, and closes the shared client.
void shutDown();

// JSON text to a value that keeps the key order; AnswerError when it is not JSON.
nlohmann::ordered_json parseJson(const QByteArray &body);

namespace testing {
// Trusts `certificate` in addition to the system store, with verification left
// on (the tests' loopback HTTPS services).
void addTrustedCertificate(const QSslCertificate &certificate);
} // namespace testing

} // namespace korvo::net
