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

std::string instanceSocketPath(const std::string &windowClass, const std::string &title);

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

Q_SIGNALS:
    void messageReceived(quint32 kind, const QByteArray &payload);

private:
    void onNewConnection();
    QLocalServer *m_server = nullptr;
};

} // namespace sardel::platform
