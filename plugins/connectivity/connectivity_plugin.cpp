/*
 * Reports the machine's network connection kinds to the app. A method channel answers "check" with
 * the current kinds, and an event stream sends them when they change. A netlink route socket wakes
 * on link and address events. A 100 ms single-shot timer folds each burst of events into one
 * recheck, which sends only when the list differs from the last one. A static pointer to the
 * latest instance lets recheckNow() force a recheck.
 */
#include "plugins/connectivity/connectivity_plugin.h"

#include "plugins/connectivity/net_interfaces.h"
#include "sardel/plugin_channel.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvo::connectivity {

namespace {

class ConnectivityPlugin final : public QObject
{
public:
    explicit ConnectivityPlugin(SardelMessengerRef messenger)
        : m_channel(messenger, "korvo/connectivity",
                    [](const std::string &method, const sardel::Json &, sardel::MethodResult result) {
                        // Any method other than "check" is reported as not implemented.
                        if (method == "check")
                            result.success(currentKinds());
                        else
                            result.notImplemented();
                    })
        , m_events(messenger, "korvo/connectivity", [this](bool listening) {
            // A new listener sets a fresh baseline, so the next event it gets marks a real change
            // rather than repeating the state it could already ask for.
            if (listening)
                m_last = currentKinds();
        })
    {
        // Bursts of link events are read once.
        m_debounce.setSingleShot(true);
        m_debounce.setInterval(100);
        connect(&m_debounce, &QTimer::timeout, this, &ConnectivityPlugin::recheck);
        openNetlink();
        s_current = this;
    }

    ~ConnectivityPlugin() override
    {
        // The pointer is cleared only if it still names this instance, so destroying an older
        // instance leaves a newer one reachable.
        if (s_current == this)
            s_current = nullptr;
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void recheck()
    {
        auto kinds = currentKinds();
        if (kinds == m_last)
            return;
        m_last = kinds;
        m_events.send(kinds);
    }

    static ConnectivityPlugin *s_current;

private:
    void openNetlink()
    {
        // The socket is non-blocking, so the drain loop below stops once the queue is empty
        // instead of waiting.
        m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (m_fd < 0)
            return;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(m_fd);
            // Without the socket no changes are watched, but "check" and recheckNow() still work.
            m_fd = -1;
            return;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[8192];
            // Messages are thrown away unread. The queue is emptied so that the notifier does not
            // fire again for data it has already reported.
            while (::recv(m_fd, buffer, sizeof(buffer), 0) > 0) {
            }
            m_debounce.start();
        });
    }

    sardel::PlatformChannel m_channel;
    sardel::PlatformEventStream m_events;
    std::vector<std::string> m_last;
    QTimer m_debounce;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

ConnectivityPlugin *ConnectivityPlugin::s_current = nullptr;

} // namespace

// Does nothing when no plugin instance exists.
void recheckNow()
{
    if (ConnectivityPlugin::s_current)
        ConnectivityPlugin::s_current->recheck();
}

} // namespace korvo::connectivity

extern "C" void ConnectivityPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar)
{
    sardel::ownByEngine(registrar, std::make_unique<korvo::connectivity::ConnectivityPlugin>(
                                       SardelPluginRegistrarGetMessenger(registrar)));
}
