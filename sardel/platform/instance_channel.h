#pragma once
// Finding the running instance of the program and handing it data: a per-user
// local socket named from the main window's class and title. The running
// instance listens while its main window exists; a second launch connects,
// sends its messages and exits.

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;

namespace sardel::platform {

// Message kinds a second launch sends.
inline constexpr uint32_t kInstanceShowNormal = 0x53484f57; // "SHOW"
inline constexpr uint32_t kInstanceLinkData = 0x4c494e4b;   // "LINK"
// Larger messages are refused on both sides.
inline constexpr uint32_t kInstanceMaxMessage = 64 * 1024;
// A second launch sends a few small messages and goes: the running instance
// holds at most this many connections at once, and closes one that has sent no
// whole message for this long.
inline constexpr int kInstanceMaxConnections = 16;
inline constexpr int kInstanceIdleLimitMs = 3000;

std::string instanceSocketPath(const std::string &windowClass, const std::string &title);

// Being the one instance: an exclusive lock on a file beside the socket, taken
// before anything listens, so that of two launches at the same instant exactly
// one goes on (a socket alone cannot tell: neither listens yet when both look).
// Held until the object goes; the kernel drops it when the process ends. A
// lock file that is not the user's is replaced, and an instance that answers
// on the socket counts as the holder whatever lock it holds.
class InstanceLock
{
public:
    InstanceLock(const std::string &windowClass, const std::string &title);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Whether this process holds it now; tries again when it does not (the
    // holder may have ended meanwhile).
    bool take();
    // No private folder for the lock: being alone cannot be known.
    bool unavailable() const { return m_fd < 0; }

private:
    int openLockFile() const;

    std::string m_windowClass;
    std::string m_title;
    std::string m_path;
    int m_fd = -1;
    bool m_held = false;
};

// The client side: a connection to the running instance.
class InstanceConnection
{
public:
    ~InstanceConnection();
    InstanceConnection(InstanceConnection &&other) noexcept;
    InstanceConnection &operator=(InstanceConnection &&) = delete;
    InstanceConnection(const InstanceConnection &) = delete;

    bool send(uint32_t kind, const std::string &payload);

    static std::optional<InstanceConnection> find(const std::string &windowClass, const std::string &title);

private:
    explicit InstanceConnection(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

// The server side, owned by the main window while it exists.
class InstanceServer final : public QObject
{
    Q_OBJECT
public:
    InstanceServer(const std::string &windowClass, const std::string &title, QObject *parent = nullptr);
    ~InstanceServer() override;
    bool listening() const;
    // Connections open now.
    int connections() const { return m_connections; }
    void setIdleLimitMs(int ms) { m_idleLimitMs = ms; }

Q_SIGNALS:
    void messageReceived(quint32 kind, const QByteArray &payload);

private:
    void onNewConnection();
    QLocalServer *m_server = nullptr;
    int m_connections = 0;
    int m_idleLimitMs = kInstanceIdleLimitMs;
};

} // namespace sardel::platform
