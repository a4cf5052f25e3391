#include "tests/support/standin.h"

#include "config/config.h"
#include "tests/support/test_support.h"
#include "utils/http_client.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

namespace korvo::test {

namespace {

// ---- test certificates ----------------------------------------------------

struct Identity
{
    QSslCertificate certificate;
    QSslKey key;
};

// Lets unique_ptr release each OpenSSL object through that type's own free function.
template<typename T, void (*Free)(T *)>
struct OpenSslDeleter
{
    void operator()(T *p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION, X509_EXTENSION_free>>;
using BnPtr = std::unique_ptr<BIGNUM, OpenSslDeleter<BIGNUM, BN_free>>;

void check(bool ok, const char *step)
{
    // The first failing step throws with its name; the unique_ptrs already made free their objects
    // as the stack unwinds.
    if (!ok)
        throw std::runtime_error(std::string("making the test certificate failed at ") + step);
}

QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    // BIO_get_mem_data points data at the memory BIO's own buffer, so the QByteArray below copies
    // it before the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

// A self-signed P-256 certificate for 127.0.0.1, made fresh so no key sits in the tree.
Identity makeIdentity()
{
    const PKeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    const X509Ptr cert(X509_new());
    check(cert != nullptr, "certificate");
    // Version value 2 is X.509 v3, which the extensions added below require.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    const BnPtr serial(BN_new());
    // 63 random bits keep the serial a positive integer that fits in 8 bytes.
    check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr, "serial");
    // Valid from an hour back, so a small clock difference does not make it not yet valid, until
    // seven days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    check(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");
    X509_NAME *name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"),
                                     -1, -1, 0)
              == 1,
          "name");
    // Issuer equals subject, which makes the certificate self-signed.
    check(X509_set_issuer_name(cert.get(), name) == 1, "issuer");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // This certificate is both issuer and subject, so the "hash" subject key identifier is taken
    // from its own public key.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    const std::pair<int, const char *> extensions[] = {
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_key_usage, "critical,digitalSignature,keyCertSign"},
        {NID_subject_key_identifier, "hash"},
        {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
    };
    for (const auto &[nid, value] : extensions) {
        const ExtPtr extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
        check(extension && X509_add_ext(cert.get(), extension.get(), -1) == 1, "extension");
    }
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    const BioPtr certPem(BIO_new(BIO_s_mem()));
    const BioPtr keyPem(BIO_new(BIO_s_mem()));
    check(certPem && PEM_write_bio_X509(certPem.get(), cert.get()) == 1, "certificate PEM");
    check(keyPem && PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key PEM");
    // A PEM round trip moves the OpenSSL certificate and key into Qt types.
    Identity identity{QSslCertificate(bioText(certPem.get()), QSsl::Pem),
                      QSslKey(bioText(keyPem.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey)};
    check(!identity.certificate.isNull() && !identity.key.isNull(), "loading into Qt");
    return identity;
}

// One trusted and one untrusted identity for the whole run: the client's trust
// list then changes once, and an untrusted service never shares a trusted key.
const Identity &identity(bool trusted)
{
    // Each identity is generated on first use and kept for the rest of the run.
    static const Identity good = makeIdentity();
    static const Identity bad = makeIdentity();
    return trusted ? good : bad;
}

// ---- HTTP/1.1 -------------------------------------------------------------

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Any status not listed gets this generic phrase; only the number on the status line carries
    // meaning.
    default: return "Status";
    }
}

QByteArray findHeader(const std::vector<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &name,
                      bool *found = nullptr)
{
    // Names compare case-insensitively and the first match wins; found, when given, tells an
    // absent header apart from one that is present but empty.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return value;
        }
    if (found)
        *found = false;
    return {};
}

enum class Parse { Incomplete, Malformed, Done };

// Reads one request from the front of `buffer` and removes it from there.
Parse takeRequest(QByteArray &buffer, RecordedRequest &out)
{
    // Blank lines before a request are skipped, as they can be left between keep-alive requests.
    while (buffer.startsWith("\r\n"))
        buffer.remove(0, 2);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // With no end of head yet, the bytes keep waiting; past 1 MiB without one they count as
    // malformed, so the buffer cannot grow without bound.
    if (headEnd < 0)
        return buffer.size() > (1 << 20) ? Parse::Malformed : Parse::Incomplete;

    // Split on LF only; each header line drops its trailing CR below, and the request line is
    // trimmed.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> start = lines.front().trimmed().split(' ');
    // The request line must be exactly method, target and version, as in "GET /a HTTP/1.1".
    if (start.size() != 3 || !start[2].startsWith("HTTP/1."))
        return Parse::Malformed;
    RecordedRequest request;
    request.method = start[0];
    request.target = start[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 means an empty header name, and a negative position means no colon
        // at all.
        if (colon <= 0)
            return Parse::Malformed;
        request.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
    }
    bool hasLength = false;
    const QByteArray lengthText = findHeader(request.headers, "Content-Length", &hasLength);
    bool ok = true;
    // Without Content-Length the body is empty; a length that is not a number sets ok to false.
    const qsizetype length = hasLength ? lengthText.toLongLong(&ok) : 0;
    if (!ok || length < 0 || !findHeader(request.headers, "Transfer-Encoding").isEmpty())
        return Parse::Malformed; // the client sends sized bodies only
    // For example, with the head ending at 40 and a length of 5, the request spans 40 + 4 + 5 = 49
    // bytes.
    const qsizetype total = headEnd + 4 + length;
    if (buffer.size() < total)
        return Parse::Incomplete;
    request.body = buffer.mid(headEnd + 4, length);
    // The buffer loses the request only once it is complete; on Incomplete it keeps everything
    // except the skipped blank lines.
    buffer.remove(0, total);
    out = std::move(request);
    return Parse::Done;
}

QByteArray answerBytes(const Answer &answer, bool closing)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    bool given = false;
    findHeader(answer.headers, "Content-Length", &given);
    // Content-Length is added only when the script gave none, so a scripted answer can declare a
    // length that differs from its body.
    if (!given)
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    findHeader(answer.headers, "Connection", &given);
    // An explicit Connection header in the script is left as it is, even when the request asked to
    // close.
    if (closing && !given)
        out += "Connection: close\r\n";
    return out + "\r\n" + answer.body;
}

// What a drop sends before it closes: the head of an answer whose body never
// comes. Closing with nothing sent would let Qt quietly resend the request on a
// new connection (it does so for a connection that closes before any answer),
// and the caller would never see the drop.
QByteArray brokenAnswerHead()
{
    // Promises 1024 body bytes that never arrive, so the client sees a cut-off answer.
    return "HTTP/1.1 200 OK\r\nContent-Length: 1024\r\n\r\n";
}

} // namespace

// ---- the service ----------------------------------------------------------

struct StandIn::Impl : QObject
{
    // A route's one answer is reused for every request, unless queued, when each request takes the
    // front answer and removes it.
    struct Route
    {
        std::deque<Answer> answers;
        bool queued = false;
    };

    Scheme scheme = Scheme::Http;
    QTcpServer *server = nullptr;
    // The key is the exact method and request target bytes, query included, as they appear on the
    // request line.
    std::map<std::pair<QByteArray, QByteArray>, Route> routes;
    Answer fallback = [] {
        Answer notScripted;
        notScripted.status = 404;
        notScripted.body = QByteArrayLiteral("not scripted");
        return notScripted;
    }();
    std::vector<RecordedRequest> recorded;
    std::function<void(const RecordedRequest &)> listener;

    void accept();
    void serve(QTcpSocket *socket);
    Answer answerFor(RecordedRequest request);
};

// Holds a request at its hold (true), or lets it through when the hold is
// already released (false), counting it either way.
struct StandInHoldAccess
{
    static bool wait(Hold &hold, std::function<void(const Answer &)> resume)
    {
        // Every arrival is counted, whether it waits or not; once the hold is released, wait
        // returns false and the caller goes on with the answer it already has.
        ++hold.m_arrived;
        if (hold.m_released)
            return false;
        hold.m_waiting.push_back(std::move(resume));
        return true;
    }
};

namespace {

// One accepted connection: requests in order, one at a time (keep-alive).
class Connection : public QObject
{
public:
    Connection(StandIn::Impl *service, QTcpSocket *socket)
        : QObject(socket)
        , m_service(service)
        , m_socket(socket)
    {
        // The socket deletes itself once it disconnects, and this Connection, as its child, goes
        // with it.
        QObject::connect(socket, &QIODevice::readyRead, this, &Connection::onReadyRead);
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came with the TLS handshake arrived before anyone listened.
        if (socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &Connection::onReadyRead);
    }

    void onReadyRead()
    {
        m_buffer += m_socket->readAll();
        process();
    }

    void process()
    {
        // While m_waiting is set, no further request is taken, so answers on one connection leave
        // in request order; requests arriving meanwhile stay in m_buffer until process runs again.
        while (!m_waiting) {
            RecordedRequest request;
            const Parse parsed = takeRequest(m_buffer, request);
            if (parsed == Parse::Incomplete)
                return;
            if (parsed == Parse::Malformed) {
                // m_waiting is never cleared after a malformed request, so nothing more is read
                // from this connection.
                m_waiting = true;
                m_socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                m_socket->disconnectFromHost();
                return;
            }
            const bool closing = findHeader(request.headers, "Connection").compare("close", Qt::CaseInsensitive) == 0;
            const Answer answer = m_service->answerFor(std::move(request));
            // The hold can be released after this connection is gone; the QPointer then makes the
            // callback do nothing.
            if (answer.hold && StandInHoldAccess::wait(*answer.hold, [guard = QPointer<Connection>(this), closing](const Answer &released) {
                    if (guard)
                        guard->resumeWith(released, closing);
                })) {
                m_waiting = true;
            } else if (answer.hang) {
                // A hanging answer is never sent, and this connection takes no further requests.
                m_waiting = true;
            } else if (answer.delayMs > 0) {
                m_waiting = true;
                // The answer is copied into the lambda; the timer belongs to this Connection, so
                // it ends with it.
                QTimer::singleShot(answer.delayMs, this, [this, answer, closing] {
                    m_waiting = false;
                    finish(answer, closing);
                    // Picks up any requests that piled up in the buffer during the delay.
                    process();
                });
            } else {
                finish(answer, closing);
            }
        }
    }

    // A held answer released: it goes out, then the requests behind it.
    void resumeWith(const Answer &answer, bool closing)
    {
        m_waiting = false;
        Answer released = answer;
        released.hold.reset();
        finish(released, closing);
        process();
    }

private:
    void finish(const Answer &answer, bool closing)
    {
        // With the socket no longer connected, the connection stops serving and nothing is
        // written.
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            m_waiting = true;
            return;
        }
        if (answer.drop) {
            m_waiting = true;
            m_socket->write(brokenAnswerHead());
            m_socket->disconnectFromHost();
            return;
        }
        // Each of these forms goes out through head(), which always adds Connection: close, so
        // m_waiting is never cleared here and the connection serves no further request.
        if (answer.dripMs > 0 || answer.cutAfterBytes >= 0 || answer.hugeBytes > 0 || answer.chunkBytes > 0) {
            m_waiting = true;
            stream(answer);
            return;
        }
        // The connection closes when either the request or the scripted answer asks for it.
        closing = closing || findHeader(answer.headers, "Connection").compare("close", Qt::CaseInsensitive) == 0;
        m_socket->write(answerBytes(answer, closing));
        if (closing) {
            m_waiting = true;
            m_socket->disconnectFromHost();
        }
    }

    QByteArray head(const Answer &answer, std::optional<qint64> length) const
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        for (const auto &[name, value] : answer.headers)
            out += name + ": " + value + "\r\n";
        // With no length, the body runs until the connection closes, or is framed by chunks.
        if (length)
            out += "Content-Length: " + QByteArray::number(*length) + "\r\n";
        return out + "Connection: close\r\n\r\n";
    }

    void stream(const Answer &answer)
    {
        if (answer.chunkBytes > 0) {
            sendChunked(answer);
        } else if (answer.hugeBytes > 0) {
            // hugeLength decides whether the size is declared; without it, only the close ends the
            // body.
            m_socket->write(head(answer, answer.hugeLength ? std::optional<qint64>(answer.hugeBytes) : std::nullopt));
            m_hugeLeft = answer.hugeBytes;
            // Refilled as the socket drains, so the stand-in holds one chunk, not the answer.
            QObject::connect(m_socket, &QIODevice::bytesWritten, this, &Connection::refill);
            refill();
        } else if (answer.cutAfterBytes >= 0) {
            // Declares the full size but sends only the first bytes, as in a 100-byte body cut
            // after 10, where the client receives 10 of the 100 promised.
            m_socket->write(head(answer, answer.body.size()) + answer.body.left(answer.cutAfterBytes));
            m_socket->disconnectFromHost();
        } else {
            m_socket->write(head(answer, answer.body.size()));
            m_drip = answer.body;
            // Sends one byte per dripMs tick and closes once the body is used up or the socket is
            // gone.
            auto *timer = new QTimer(this);
            QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
                if (m_drip.isEmpty() || m_socket->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    m_socket->disconnectFromHost();
                    return;
                }
                m_socket->write(m_drip.left(1));
                m_drip.remove(0, 1);
            });
            timer->start(answer.dripMs);
        }
    }

    void refill()
    {
        constexpr qint64 kChunk = 64 * 1024;
        static const QByteArray filler(kChunk, 'x');
        // At most about four 64 KiB chunks wait on the socket at once; a 1 MiB answer goes out as
        // 16 writes spread over bytesWritten signals.
        while (m_hugeLeft > 0 && m_socket->bytesToWrite() < 4 * kChunk && m_socket->state() == QAbstractSocket::ConnectedState) {
            const qint64 n = std::min(m_hugeLeft, kChunk);
            m_socket->write(filler.constData(), n);
            m_hugeLeft -= n;
        }
        // Runs again on each bytesWritten, so the close comes once the last filler bytes are out.
        if (m_hugeLeft == 0 && m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
    }

    void sendChunked(const Answer &answer)
    {
        Answer chunked = answer;
        chunked.headers.emplace_back("Transfer-Encoding", "chunked");
        m_socket->write(head(chunked, std::nullopt));
        // Filler bytes are used for huge or endless answers; otherwise the chunks are cut from the
        // body itself.
        m_chunk = answer.hugeBytes > 0 || answer.endlessChunks ? QByteArray(qsizetype(answer.chunkBytes), 'x') : QByteArray();
        m_chunkedBody = answer.body;
        m_chunkBytes = answer.chunkBytes;
        // Counts bytes, not chunks: -1 means without end. A 10-byte body with chunkBytes 4 goes
        // out as chunks of 4, 4 and 2, then the zero chunk.
        m_chunksLeft = answer.endlessChunks ? -1 : answer.hugeBytes > 0 ? answer.hugeBytes : answer.body.size();
        // An empty body sends only the terminating zero chunk, and the loop in refillChunks does
        // not run.
        if (m_chunksLeft == 0)
            m_socket->write("0\r\n\r\n");
        QObject::connect(m_socket, &QIODevice::bytesWritten, this, &Connection::refillChunks);
        refillChunks();
    }

    // Keeps a few chunks queued on the socket: the stand-in holds them, never the answer.
    void refillChunks()
    {
        while (m_chunksLeft != 0 && m_socket->bytesToWrite() < 4 * m_chunkBytes
               && m_socket->state() == QAbstractSocket::ConnectedState) {
            const qint64 n = m_chunksLeft < 0 ? m_chunkBytes : std::min(m_chunksLeft, m_chunkBytes);
            const QByteArray data = m_chunk.isEmpty() ? m_chunkedBody.left(n) : m_chunk.left(n);
            if (m_chunk.isEmpty())
                m_chunkedBody.remove(0, n);
            // Each chunk's size is written in hexadecimal, so 26 bytes are announced as "1a".
            m_socket->write(QByteArray::number(n, 16) + "\r\n" + data + "\r\n");
            if (m_chunksLeft > 0)
                m_chunksLeft -= n;
            if (m_chunksLeft == 0)
                m_socket->write("0\r\n\r\n");
        }
        if (m_chunksLeft == 0 && m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
    }

    StandIn::Impl *m_service;
    QTcpSocket *m_socket;
    QByteArray m_buffer;
    bool m_waiting = false;
    QByteArray m_drip;
    qint64 m_hugeLeft = 0;
    QByteArray m_chunk, m_chunkedBody;
    qint64 m_chunkBytes = 0;
    qint64 m_chunksLeft = 0; // < 0: without end
};

} // namespace

void StandIn::Impl::accept()
{
    // Takes every pending connection, since one signal may stand for several.
    while (QTcpSocket *socket = server->nextPendingConnection())
        serve(socket);
}

void StandIn::Impl::serve(QTcpSocket *socket)
{
    // Parented to Impl, so a socket still open goes away with the StandIn.
    socket->setParent(this);
    new Connection(this, socket);
}

Answer StandIn::Impl::answerFor(RecordedRequest request)
{
    // A copy, so a route's single answer stays in place for the next request.
    Answer answer = fallback;
    const auto route = routes.find({request.method, request.target});
    if (route != routes.end() && !route->second.answers.empty()) {
        answer = route->second.answers.front();
        // Once a queue is used up, further requests on that route get the fallback.
        if (route->second.queued)
            route->second.answers.pop_front();
    }
    // The listener sees each request before it is recorded and before its answer goes out.
    if (listener)
        listener(request);
    recorded.push_back(std::move(request));
    return answer;
}

StandIn::StandIn(Scheme scheme, bool trusted)
    : d(std::make_unique<Impl>())
{
    d->scheme = scheme;
    if (scheme == Scheme::Https) {
        const Identity &id = identity(trusted);
        auto *server = new QSslServer(d.get());
        QSslConfiguration tls;
        tls.setLocalCertificate(id.certificate);
        tls.setPrivateKey(id.key);
        // No client certificate is requested.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        // HTTP/1.1 only: the requests are read as text here.
        tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        server->setSslConfiguration(tls);
        d->server = server;
        // Only the trusted identity goes into the client's trust list, so a client meets the
        // untrusted service's self-signed certificate as unknown.
        if (trusted)
            net::testing::addTrustedCertificate(id.certificate);
    } else {
        d->server = new QTcpServer(d.get());
    }
    // For the TLS server this signal comes after the handshake, which is why Connection looks for
    // bytes that arrived before it connected readyRead.
    QObject::connect(d->server, &QTcpServer::pendingConnectionAvailable, d.get(), [impl = d.get()] { impl->accept(); });
    // Port 0 lets the system pick a free port; port() reads the one chosen.
    if (!d->server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the stand-in service cannot listen on 127.0.0.1");
}

StandIn::~StandIn() = default;

QString StandIn::url(const QString &suffix) const
{
    return QStringLiteral("%1://127.0.0.1:%2")
               .arg(d->scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
               .arg(port())
           + suffix;
}

quint16 StandIn::port() const
{
    return d->server->serverPort();
}

std::shared_ptr<Hold> StandIn::hold(const QByteArray &method, const QByteArray &target, Answer answer)
{
    // The hold keeps a copy of the answer for a plain release(), and the route's answer points at
    // the hold, so requests on that route wait until it is released.
    auto held = std::make_shared<Hold>();
    held->m_answer = answer;
    answer.hold = held;
    on(method, target, std::move(answer));
    return held;
}

void Hold::release()
{
    release(m_answer);
}

void Hold::release(int status)
{
    Answer answer = m_answer;
    answer.status = status;
    release(std::move(answer));
}

void Hold::release(Answer answer)
{
    answer.hold.reset();
    // Set before the callbacks run, so requests arriving afterwards pass straight through;
    // std::exchange empties the waiting list first, and each waiting request resumes in arrival
    // order.
    m_released = answer;
    for (auto &resume : std::exchange(m_waiting, {}))
        resume(answer);
}

void StandIn::on(const QByteArray &method, const QByteArray &target, Answer answer)
{
    // Replaces any earlier route for the same method and target, a queue included.
    d->routes[{method, target}] = Impl::Route{{std::move(answer)}, false};
}

void StandIn::onQueue(const QByteArray &method, const QByteArray &target, std::vector<Answer> answers)
{
    d->routes[{method, target}] = Impl::Route{{answers.begin(), answers.end()}, true};
}

void StandIn::setFallback(Answer answer)
{
    d->fallback = std::move(answer);
}

std::vector<RecordedRequest> StandIn::requests() const
{
    // Returns a copy, so it does not change as further requests arrive.
    return d->recorded;
}

void StandIn::setRequestListener(std::function<void(const RecordedRequest &)> listener)
{
    d->listener = std::move(listener);
}

void StandIn::clear()
{
    // Only the recorded requests go; routes, the fallback and the listener stay.
    d->recorded.clear();
}

// ---- recorded requests ----------------------------------------------------

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    bool found = false;
    findHeader(headers, name, &found);
    return found;
}

std::vector<std::pair<QString, QString>> RecordedRequest::form() const
{
    std::vector<std::pair<QString, QString>> fields;
    if (body.isEmpty())
        return fields;
    auto decode = [](QByteArray text) {
        // '+' becomes a space before percent-decoding, so an encoded "%2B" stays a plus; "a=1+2&b"
        // gives ("a", "1 2") and ("b", "").
        text.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
    };
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        fields.emplace_back(decode(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1)));
    }
    return fields;
}

nlohmann::ordered_json RecordedRequest::json() const
{
    // nlohmann's parse throws when the body is not JSON.
    return nlohmann::ordered_json::parse(body.cbegin(), body.cend());
}

// ---- deployment file ------------------------------------------------------

namespace {

// The stand-in's address with the path and query of the shipped address.
std::string repoint(const StandIn &service, const std::string &shipped)
{
    const QUrl url(QString::fromStdString(shipped));
    QString suffix = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        suffix += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return service.url(suffix).toStdString();
}

} // namespace

std::string deploymentFor(const StandIns &services)
{
    const auto shippedPath = sourceDir() / "deploy" / "deployment.json";
    std::ifstream in(shippedPath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + shippedPath.string());
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(in);
    auto &config = json["config"];

    // Each address is set only for a service that was given; the others keep their shipped values.
    if (services.backend)
        config["base_url"] = services.backend->url(QStringLiteral("/")).toStdString();
    if (services.middleware)
        config["middleware"] = services.middleware->url(QStringLiteral("/api")).toStdString();
    if (services.helpdesk) {
        // The helpdesk address is stored enciphered: it is deciphered with the shipped hex key and
        // IV, repointed, and enciphered again with the same key and IV so it is read back the same
        // way.
        const auto &cipher = json.at("ciphers").at("freshdesk_url");
        const auto key = crypto::decodeHex(cipher.at("key").get<std::string>());
        const auto iv = crypto::decodeHex(cipher.at("iv").get<std::string>());
        // An empty result from decodeHex counts as text that is not hex.
        if (!key || !iv)
            throw std::runtime_error("the shipped freshdesk_url cipher is not hex");
        const std::string shipped = crypto::decipherText(config.at("freshdesk_url").get<std::string>(),
                                                         crypto::TextForm::Hex, *key, *iv, "freshdesk_url");
        config["freshdesk_url"] = crypto::encipherText(repoint(*services.helpdesk, shipped), crypto::TextForm::Hex,
                                                       *key, *iv);
    }
    const std::pair<StandIn *, const char *> plain[] = {
        {services.ipEcho, "ip_echo_url"},
        {services.ipLocation, "ip_location_url"},
        {services.cardToken, "card_token_url"},
    };
    // These three sit at the top level of the file, not under config, and are stored as plain
    // text.
    for (const auto &[service, key] : plain)
        if (service)
            json[key] = repoint(*service, json.at(key).get<std::string>());

    return json.dump(2);
}

std::filesystem::path pointDeploymentAt(const StandIns &services)
{
    // The file is written before the config is reloaded, so the reload reads the new addresses.
    const auto path = writeDeploymentFile(deploymentFor(services));
    reloadConfig();
    return path;
}

} // namespace korvo::test
