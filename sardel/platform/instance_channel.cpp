#include "sardel/platform/instance_channel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sardel::platform {

namespace {

std::string sanitize(const std::string &text)
{
    std::string out;
    for (const char c : text)
        out.push_back((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ? c : '_');
    return out;
}

bool writeAll(int fd, const void *data, size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// A folder only this user can enter: a folder (not a link to one) of this
// user's that nobody else may enter or list.
bool isPrivateFolder(const std::string &path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Makes `path` for this user only when it is missing; narrows one of this
// user's that others could enter. Whether it is private after that.
bool makePrivateFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077))
        ::chmod(path.c_str(), 0700);
    return isPrivateFolder(path);
}

// Where the socket lives: the user's runtime folder, else a folder of the
// user's own under the cache folder. Never a shared folder such as /tmp, where
// another user could take the name first and have a second launch hand its
// link to them.
std::string socketFolder()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/' && isPrivateFolder(runtime))
        return runtime;
    std::string cache;
    if (const char *xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        cache = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home == '/')
        cache = std::string(home) + "/.cache";
    else
        return {};
    // The cache folder itself may be missing on a fresh account.
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    const std::string folder = cache + "/korvo";
    return makePrivateFolder(folder) ? folder : std::string();
}

} // namespace

std::string instanceSocketPath(const std::string &windowClass, const std::string &title)
{
    const std::string folder = socketFolder();
    if (folder.empty())
        return {};
    return folder + "/" + sanitize(windowClass) + "-" + sanitize(title) + "-" + std::to_string(::getuid()) + ".sock";
}

InstanceLock::InstanceLock(const std::string &windowClass, const std::string &title)
    : m_windowClass(windowClass)
    , m_title(title)
{
    std::string path = instanceSocketPath(windowClass, title);
    if (path.empty())
        return;
    path.replace(path.size() - 5, 5, ".lock");
    m_path = path;
    m_fd = openLockFile();
}

int InstanceLock::openLockFile() const
{
    // The folder is the user's own (socketFolder), so a lock file in it that is
    // not the user's (left by a run under sudo) is replaced: kept, it would
    // turn the check off for every later launch.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat st{};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            return fd;
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        else if (err != EACCES && err != EPERM && err != ELOOP) {
            std::fprintf(stderr, "Single instance: cannot open %s: %s\n", m_path.c_str(), std::strerror(err));
            return -1;
        }
        std::fprintf(stderr, "Single instance: %s is not this user's lock file; it is replaced\n", m_path.c_str());
        if (::unlink(m_path.c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "Single instance: cannot replace %s: %s\n", m_path.c_str(), std::strerror(errno));
            return -1;
        }
    }
    return -1;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::take()
{
    if (m_held || m_fd < 0)
        return m_held;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    // Held on the file that is at the path now: one replaced meanwhile (by a
    // launch that found a lock file not the user's) is locked afresh.
    struct stat held{};
    struct stat atPath{};
    if (::fstat(m_fd, &held) != 0 || ::stat(m_path.c_str(), &atPath) != 0 || held.st_ino != atPath.st_ino
        || held.st_dev != atPath.st_dev) {
        ::close(m_fd);
        m_fd = openLockFile();
        return false;
    }
    // An instance that answers on the socket is the one instance, whatever
    // became of the lock file it holds.
    if (InstanceConnection::find(m_windowClass, m_title)) {
        ::flock(m_fd, LOCK_UN);
        return false;
    }
    m_held = true;
    return true;
}

InstanceConnection::~InstanceConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceConnection::InstanceConnection(InstanceConnection &&other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

std::optional<InstanceConnection> InstanceConnection::find(const std::string &windowClass, const std::string &title)
{
    const std::string path = instanceSocketPath(windowClass, title);
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // A socket file left by a crashed instance refuses the connection: no instance runs.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Only an instance of the same user counts.
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return std::nullopt;
    }
    return InstanceConnection(fd);
}

bool InstanceConnection::send(uint32_t kind, const std::string &payload)
{
    if (m_fd < 0 || payload.size() > kInstanceMaxMessage)
        return false;
    const uint32_t header[2] = {kind, uint32_t(payload.size())};
    return writeAll(m_fd, header, sizeof(header)) && writeAll(m_fd, payload.data(), payload.size());
}

InstanceServer::InstanceServer(const std::string &windowClass, const std::string &title, QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    const QString path = QString::fromStdString(instanceSocketPath(windowClass, title));
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::onNewConnection);
    if (path.isEmpty()) {
        std::fprintf(stderr, "Single instance: no private folder for the instance socket (XDG_RUNTIME_DIR, ~/.cache/korvo); "
                             "a second launch will open a window of its own.\n");
        return;
    }
    // A stale socket file of a crashed instance (or one of another user's)
    // would block listening; a running instance's socket is never taken away.
    if (InstanceConnection::find(windowClass, title)) {
        std::fprintf(stderr, "Single instance: another instance answers on %s; not listening.\n", path.toLocal8Bit().constData());
        return;
    }
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        std::fprintf(stderr, "Single instance: cannot listen on %s: %s; a second launch will open a window of its own.\n",
                     path.toLocal8Bit().constData(), m_server->errorString().toLocal8Bit().constData());
}

InstanceServer::~InstanceServer()
{
    if (m_server->isListening()) {
        const QString path = m_server->fullServerName();
        m_server->close();
        QLocalServer::removeServer(path);
    }
}

bool InstanceServer::listening() const
{
    return m_server->isListening();
}

void InstanceServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (m_connections >= kInstanceMaxConnections
            || ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
            || peer.uid != ::getuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, m_server, [this] { --m_connections; });
        // Nothing more is read from a connection given up.
        const auto giveUp = [this, socket] {
            disconnect(socket, nullptr, this, nullptr);
            socket->abort();
            socket->deleteLater();
        };
        auto buffer = std::make_shared<QByteArray>();
        // Restarted by every whole message: a connection that stops half-way,
        // or sends nothing, goes.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, giveUp);
        idle->start(m_idleLimitMs);
        auto drain = [this, socket, buffer, idle, giveUp] {
            buffer->append(socket->readAll());
            while (buffer->size() >= 8) {
                uint32_t header[2];
                std::memcpy(header, buffer->constData(), sizeof(header));
                if (header[1] > kInstanceMaxMessage) {
                    giveUp();
                    return;
                }
                if (buffer->size() < qsizetype(8 + header[1]))
                    return;
                const QByteArray payload = buffer->mid(8, header[1]);
                buffer->remove(0, 8 + header[1]);
                idle->start(m_idleLimitMs);
                Q_EMIT messageReceived(header[0], payload);
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, drain);
        connect(socket, &QLocalSocket::disconnected, this, [socket, drain] {
            drain();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            drain();
    }
}

} // namespace sardel::platform
