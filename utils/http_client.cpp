#include "utils/http_client.h"

#include "sardel/ui/clock.h"
#include "utils/bounded_json.h"
#include "utils/helpers.h"
#include "utils/preload_initializations.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <vector>

namespace korvo::net {

namespace {

// Set on a reply that one of our own rules aborted: why, so its cancellation
// reads as that failure.
constexpr const char *kRefusedProperty = "korvoRefused";

Limits s_limits;
SizeCaps s_caps;
std::optional<QDeadlineTimer> s_deadline;

// Certificates tests trust on top of the system store, and the whole anchor
// list made from both (empty until a test adds one, so the app's own requests
// keep Qt's configuration untouched).
struct ExtraTrust
{
    QList<QSslCertificate> added;
    QList<QSslCertificate> anchors;
};

ExtraTrust &extraTrust()
{
    static ExtraTrust trust;
    return trust;
}

bool hasHeader(const std::vector<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray formEncode(const QString &text)
{
    // The HTML form encoding: "*-._" and alphanumerics stay, a blank becomes "+".
    QByteArray encoded = text.toUtf8().toPercentEncoding(QByteArrayLiteral("* "), QByteArrayLiteral("~"));
    encoded.replace(' ', '+');
    return encoded;
}

QByteArray formBody(const Form &fields)
{
    QByteArray body;
    for (const auto &[key, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += formEncode(key) + '=' + formEncode(value);
    }
    return body;
}

// Texts made from the error kind alone: Qt's own error strings name the host
// and sometimes the address.
std::string transportFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return "connection refused";
    case QNetworkReply::RemoteHostClosedError: return "the connection closed before the answer was complete";
    case QNetworkReply::HostNotFoundError: return "host not found";
    case QNetworkReply::TimeoutError: return "timed out";
    case QNetworkReply::OperationCanceledError: return "the request was cancelled";
    case QNetworkReply::SslHandshakeFailedError: return "the secure connection could not be set up";
    case QNetworkReply::TemporaryNetworkFailureError: return "temporary network failure";
    case QNetworkReply::NetworkSessionFailedError: return "no network connection";
    default: break;
    }
    if (error > QNetworkReply::UnknownNetworkError && error < QNetworkReply::ContentAccessDenied)
        return "proxy failure (" + std::to_string(int(error)) + ")";
    return "network failure (" + std::to_string(int(error)) + ")";
}

// Failures that come before a request can be written: nothing reached the service.
bool neverLeft(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return true;
    default:
        return false;
    }
}

// Qt's HTTP layer writes the request line with QUrl::NormalizePathSegments,
// which in Qt 6.4 takes one slash off a path that starts with "//" (and only
// there). Where one more leading slash makes Qt put the path on the wire exactly
// as written, use it; Qt's own formatting decides, so a Qt that stops trimming
// gets the address unchanged.
QUrl keepLeadingSlashes(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1String("//")))
        return url;
    constexpr QUrl::FormattingOptions requestLine = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveUserInfo
                                                    | QUrl::RemoveFragment | QUrl::FullyEncoded;
    const QByteArray written = url.toEncoded(requestLine);
    if (url.toEncoded(requestLine | QUrl::NormalizePathSegments) == written)
        return url;
    QUrl padded = url;
    padded.setPath(QLatin1Char('/') + path, QUrl::TolerantMode);
    return padded.toEncoded(requestLine | QUrl::NormalizePathSegments) == written ? padded : url;
}

// The replies send() still waits for, and whether they are being cancelled.
std::vector<QPointer<QNetworkReply>> &inFlight()
{
    static std::vector<QPointer<QNetworkReply>> replies;
    return replies;
}
bool s_cancelling = false;
bool s_shutDown = false;

// Restarted whenever a request starts or ends.
QElapsedTimer &sinceLastRequest()
{
    static QElapsedTimer timer;
    return timer;
}

// Lists a reply in inFlight() for as long as the frame of its send() lives.
class InFlight
{
public:
    explicit InFlight(QNetworkReply *reply)
        : m_reply(reply)
    {
        inFlight().emplace_back(reply);
    }
    ~InFlight()
    {
        auto &replies = inFlight();
        std::erase_if(replies, [this](const QPointer<QNetworkReply> &r) { return r.isNull() || r == m_reply; });
    }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    QNetworkReply *m_reply;
};

struct LaterDelete
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Resumes the awaiting send() at the reply's first `finished` only. QCoro's
// own awaiter stays connected and resumes the coroutine at every `finished`;
// a reply that a guard aborts while Qt has its error already queued emits it
// twice, and the second would resume a frame that has ended.
class FinishedOnce
{
public:
    explicit FinishedOnce(QNetworkReply *reply)
        : m_reply(reply)
    {
    }
    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [awaiting, connection] {
            QObject::disconnect(*connection);
            awaiting.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    QNetworkReply *m_reply;
};

void refuse(QNetworkReply *reply, const char *why)
{
    if (reply->isFinished() || reply->property(kRefusedProperty).isValid())
        return;
    reply->setProperty(kRefusedProperty, QByteArray(why));
    reply->abort();
}

qint64 s_mostBytesKept = 0;

constexpr const char *kTooLarge = "the answer is larger than allowed";

// Who takes a reply's bytes as they come.
enum class Reader {
    Layer,  // send(): the guard moves them into the answer it keeps, counting
    Caller, // a picture: its loader reads the reply when it finishes
};

// Keeps a reply to the layer's rules while it runs: the time to connect, the
// silences between bytes, the time for the whole answer and the answer's size.
// A child of the reply, so it goes with it. The socket's own limits run on real
// time; the whole answer's runs on the app's clock, like the screens' timers,
// so tests can move it.
//
// The size is counted here, where the bytes are read, whatever the method and
// however the body is framed (a length, chunks, the closing connection): Qt's
// progress signals and its read buffer limit alone let a chunked answer to a
// POST, sent fast enough, pile up past any cap before they were heard from.
class ReplyGuard final : public QObject
{
public:
    ReplyGuard(QNetworkReply *reply, int connectMs, int betweenBytesMs, int answerMs, qint64 capBytes, Reader reader)
        : QObject(reply)
        , m_reply(reply)
        , m_betweenBytesMs(betweenBytesMs)
        , m_capBytes(capBytes)
        , m_reader(reader)
    {
        // Qt's read-ahead stops near this size, so the bytes wait in the socket
        // until they are counted. A caller that reads the reply only at its end
        // needs room for the whole answer, and a margin to see one past the cap
        // as such instead of stalling just below it.
        constexpr qint64 kLayerReadAhead = 1024 * 1024;
        constexpr qint64 kReadAheadMargin = 1024 * 1024;
        const qint64 readAhead = reader == Reader::Layer ? std::min(capBytes + 1, kLayerReadAhead)
                                                         : capBytes + kReadAheadMargin;
        reply->setReadBufferSize(readAhead);
        // Qt starts a request with a body (a POST) on the event loop's next turn,
        // and its HTTP thread then takes no heed of the size set before: it hands
        // on all it reads, and at loopback speed its handing-on outpaces any
        // reader. Set again once the request is under way, the limit holds.
        QTimer::singleShot(0, this, [reply, readAhead] { reply->setReadBufferSize(readAhead); });
        m_silence.setSingleShot(true);
        connect(&m_silence, &QTimer::timeout, this, [this] {
            refuse(m_reply, m_connecting ? "timed out connecting" : "timed out waiting for the service");
        });
        m_silence.start(connectMs);
        sardel::Clock::current().singleShot(answerMs, this, [reply] { refuse(reply, "timed out waiting for the whole answer"); });
        connect(reply, &QNetworkReply::requestSent, this, &ReplyGuard::onActivity);
        connect(reply, &QNetworkReply::uploadProgress, this, &ReplyGuard::onActivity);
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyGuard::onHead);
        connect(reply, &QNetworkReply::downloadProgress, this, &ReplyGuard::onBytes);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyGuard::onData);
    }

    // The whole answer, once the reply has finished; SocketError past the cap.
    QByteArray takeBody()
    {
        if (m_reader == Reader::Layer)
            keepAvailable();
        if (m_body.size() > m_capBytes || m_reply->bytesAvailable() > m_capBytes - m_body.size())
            throw SocketError(kTooLarge, true);
        QByteArray body = std::move(m_body);
        m_body.clear();
        // Appended in place: a concatenation would hold the answer twice.
        if (m_reply->bytesAvailable() > 0)
            body.append(m_reply->readAll());
        return body;
    }

private:
    void onData()
    {
        onActivity();
        if (m_reader == Reader::Layer)
            keepAvailable();
        const qint64 kept = m_body.size() + m_reply->bytesAvailable();
        s_mostBytesKept = std::max(s_mostBytesKept, kept);
        if (kept > m_capBytes)
            refuse(m_reply, kTooLarge);
    }

    // Moves what has come into the answer, one byte past the cap at most.
    void keepAvailable()
    {
        while (m_reply->bytesAvailable() > 0 && m_body.size() <= m_capBytes) {
            const qint64 room = m_capBytes + 1 - m_body.size();
            const QByteArray part = m_reply->read(std::min(m_reply->bytesAvailable(), room));
            if (part.isEmpty())
                break;
            m_body += part;
        }
        s_mostBytesKept = std::max(s_mostBytesKept, qint64(m_body.size()));
    }

    void onActivity()
    {
        m_connecting = false;
        m_silence.start(m_betweenBytesMs);
    }

    void onHead()
    {
        onActivity();
        bool ok = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > m_capBytes)
            refuse(m_reply, kTooLarge);
    }

    void onBytes(qint64 received, qint64)
    {
        onActivity();
        if (received > m_capBytes)
            refuse(m_reply, kTooLarge);
    }

    QNetworkReply *m_reply;
    int m_betweenBytesMs;
    qint64 m_capBytes;
    Reader m_reader;
    QByteArray m_body;
    bool m_connecting = true;
    QTimer m_silence;
};

// What the deadline of a start-up leaves of `ms`; at least 1 so the timer still runs.
int withinDeadline(int ms)
{
    if (!s_deadline)
        return ms;
    const qint64 left = s_deadline->remainingTime();
    return int(std::clamp<qint64>(left, 1, ms));
}

// Every request's redirect rule and trust anchors.
QNetworkRequest prepared(const QUrl &url)
{
    QNetworkRequest networkRequest(url);
    // Requests carry access keys and user ids in their headers, which Qt would
    // repeat to whatever host a redirect names: only same-origin redirects are followed.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (const auto &trust = extraTrust(); !trust.anchors.isEmpty()) {
        // The usual configuration with more trust anchors: peer and host-name
        // verification stay exactly as they are.
        QSslConfiguration tls = networkRequest.sslConfiguration();
        tls.setCaCertificates(trust.anchors);
        networkRequest.setSslConfiguration(tls);
    }
    return networkRequest;
}

ReplyGuard *keepToRules(QNetworkReply *reply, int rowLimitMs, AnswerKind kind, Reader reader)
{
    const Limits &usual = s_limits;
    const int answerMs = withinDeadline(rowLimitMs > 0 ? rowLimitMs : usual.answerMs);
    const int betweenBytesMs = withinDeadline(rowLimitMs > 0 ? std::max(rowLimitMs, usual.betweenBytesMs) : usual.betweenBytesMs);
    const qint64 cap = kind == AnswerKind::Picture ? s_caps.pictureBytes : s_caps.jsonBytes;
    return new ReplyGuard(reply, withinDeadline(usual.connectMs), betweenBytesMs, answerMs, cap, reader);
}

} // namespace

QNetworkReply *startPicture(const QUrl &url)
{
    if (s_cancelling || s_shutDown || !url.isValid() || !isAllowedAddress(url) || isNeverResolvedHost(url.host()))
        return nullptr;
    QNetworkReply *reply = MyHttpOverrides::createHttpClient().get(prepared(url));
    keepToRules(reply, 0, AnswerKind::Picture, Reader::Caller);
    return reply;
}

QCoro::Task<Response> send(Request request)
{
    if (s_cancelling || s_shutDown)
        throw SocketError(transportFailure(QNetworkReply::OperationCanceledError));
    const QUrl url(request.url, QUrl::TolerantMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw std::invalid_argument("the request address is not a valid web address");
    if (!isAllowedAddress(url))
        throw SocketError("plain http is refused for a host other than this computer");
    if (isNeverResolvedHost(url.host()))
        throw SocketError(transportFailure(QNetworkReply::HostNotFoundError));

    QNetworkRequest networkRequest = prepared(keepLeadingSlashes(url));
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QByteArray payload;
    const bool hasPayload = request.form || request.body;
    if (request.form) {
        payload = formBody(*request.form);
        if (!hasHeader(request.headers, QByteArrayLiteral("Content-Type")))
            networkRequest.setRawHeader(QByteArrayLiteral("Content-Type"),
                                        QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    } else if (request.body) {
        payload = *request.body;
    }

    QNetworkAccessManager &manager = MyHttpOverrides::createHttpClient();
    // The manager owns the reply, so it finishes and goes even when no one awaits it any more.
    QNetworkReply *sent = nullptr;
    if (request.method == "GET" && !hasPayload)
        sent = manager.get(networkRequest);
    else if (request.method == "POST")
        sent = manager.post(networkRequest, payload);
    else
        sent = manager.sendCustomRequest(networkRequest, request.method, payload);
    const std::unique_ptr<QNetworkReply, LaterDelete> reply(sent);
    const InFlight listed(sent);
    sinceLastRequest().start();

    ReplyGuard *guard = keepToRules(sent, request.timeoutMs, request.kind, Reader::Layer);

    // A reply that ended already (refused at once) is not awaited.
    co_await FinishedOnce(sent);
    sinceLastRequest().start();

    const QNetworkReply::NetworkError error = reply->error();
    // Whether the service may have the request: Qt tells that it went out only
    // later, through its HTTP thread, so only what proves it never left counts.
    const bool mayHaveReached = !neverLeft(error);
    if (const QVariant refused = reply->property(kRefusedProperty); refused.isValid())
        throw SocketError(refused.toByteArray().toStdString(), true);
    // Network and proxy errors mean there is no whole answer, even when a status
    // line arrived before the connection broke.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        throw SocketError(transportFailure(error), mayHaveReached);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw SocketError(error == QNetworkReply::NoError ? std::string("no HTTP answer") : transportFailure(error), mayHaveReached);

    Response response;
    response.status = status.toInt();
    response.body = guard->takeBody();
    co_return response;
}

void cancelPendingRequests()
{
    const QScopedValueRollback refusing(s_cancelling, true);
    // Aborting emits `finished` at once, which resumes the waiting send() and
    // whatever awaits it; the list changes meanwhile, so a copy is walked.
    const std::vector<QPointer<QNetworkReply>> pending = inFlight();
    for (const QPointer<QNetworkReply> &reply : pending)
        if (reply && !reply->isFinished())
            reply->abort();
}

void shutDown()
{
    s_shutDown = true;
    cancelPendingRequests();
    if (!MyHttpOverrides::hasHttpClient())
        return;
    // Qt's HTTP thread frees a request's own objects through events it posts to
    // itself once the request ends or is aborted. Deleting the client stops that
    // thread, and events still queued in it are dropped along with what they
    // would have freed: the thread gets a moment after the last request first.
    constexpr qint64 kSettleMs = 100;
    const QElapsedTimer &since = sinceLastRequest();
    if (since.isValid() && since.elapsed() < kSettleMs)
        QThread::msleep(static_cast<unsigned long>(kSettleMs - since.elapsed()));
    MyHttpOverrides::closeHttpClient();
}

nlohmann::ordered_json parseJson(const QByteArray &body)
{
    std::string why;
    auto value = parseBoundedJson(std::string_view(body.constData(), std::size_t(body.size())), {}, &why);
    if (!value)
        throw AnswerError("the answer " + why);
    return std::move(*value);
}

void setLimits(const Limits &limits)
{
    s_limits = limits;
}

Limits limits()
{
    return s_limits;
}

void setSizeCaps(const SizeCaps &caps)
{
    s_caps = caps;
}

SizeCaps sizeCaps()
{
    return s_caps;
}

void setDeadline(int msFromNow)
{
    s_deadline = QDeadlineTimer(msFromNow);
}

void clearDeadline()
{
    s_deadline.reset();
}

namespace testing {

int requestsInFlight()
{
    return int(std::count_if(inFlight().begin(), inFlight().end(), [](const QPointer<QNetworkReply> &r) { return !r.isNull(); }));
}

qint64 mostBytesKept()
{
    return s_mostBytesKept;
}

void forgetMostBytesKept()
{
    s_mostBytesKept = 0;
}

void addTrustedCertificate(const QSslCertificate &certificate)
{
    auto &trust = extraTrust();
    if (trust.added.contains(certificate))
        return;
    trust.added.append(certificate);
    // Setting a CA list switches off Qt's on-demand use of the system store,
    // so the list carries the system's certificates itself.
    QList<QSslCertificate> anchors = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const auto &system : QSslConfiguration::systemCaCertificates())
        if (!anchors.contains(system))
            anchors.append(system);
    anchors.append(trust.added);
    trust.anchors = std::move(anchors);
}

} // namespace testing

} // namespace korvo::net
