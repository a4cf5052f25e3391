/*
 * Reads the desktop's light or dark preference from the freedesktop settings portal on the session
 * bus, with a test override taking precedence over the bus. One instance subscribes to the
 * portal's SettingChanged signal and emits changed() only for the colour-scheme key, so listeners
 * read prefersDark() again. Two X11 helpers mark a window's dark variant and give it a native
 * background pixel; elsewhere they do nothing beyond setting the Qt property.
 */
#include "sardel/platform/desktop_theme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QColor>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstring>

namespace sardel::platform {

namespace {

constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kInterface = "org.freedesktop.portal.Settings";

// The portal answers with a variant inside a variant.
std::optional<uint> unwrap(QVariant value)
{
    // Peels at most three nested QDBusVariant layers; for example, a variant inside a variant
    // holding 1 yields 1 after two rounds.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

std::optional<bool> fromScheme(uint scheme)
{
    // 1 prefers dark, 2 prefers light, 0 states no preference.
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

// Without a session bus address Qt would try to start a bus of its own
// (dbus-launch) just to ask for a preference nobody can answer.
bool hasSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

DesktopTheme &DesktopTheme::instance()
{
    // Made on first use and never deleted, so the bus subscription lasts for the whole program.
    static DesktopTheme *theme = new DesktopTheme();
    return *theme;
}

DesktopTheme::DesktopTheme()
{
    // Without a bus nothing is subscribed, and changed() is emitted only by overrideForTests.
    if (!hasSessionBus())
        return;
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                    QStringLiteral("SettingChanged"), this,
                    SLOT(onPortalChanged(QString, QString, QDBusVariant)));
}

std::optional<bool> DesktopTheme::prefersDark() const
{
    // A set override wins even when it holds no preference, and the bus is then not asked.
    if (m_override)
        return *m_override;
    if (!hasSessionBus())
        return std::nullopt;
    auto bus = QDBusConnection::sessionBus();
    // Checking that the portal is registered first makes a missing portal answer "no preference"
    // without waiting on a call.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)))
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks for at most 500 ms; a slower or failed reply gives no preference.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const auto scheme = unwrap(reply.arguments().constFirst());
    return scheme ? fromScheme(*scheme) : std::nullopt;
}

void DesktopTheme::overrideForTests(std::optional<std::optional<bool>> value)
{
    m_override = value;
    // Emitted on every override, even one equal to the current answer.
    Q_EMIT changed();
}

void DesktopTheme::onPortalChanged(const QString &ns, const QString &key, const QDBusVariant &)
{
    // The signal carries no value, so listeners read the preference again through prefersDark().
    if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        Q_EMIT changed();
}

void setDarkVariantHint(QWidget *window, bool dark)
{
    if (!window)
        return;
    // Read back by tests and by the window's own palette logic.
    window->setProperty("sardelDarkVariant", dark);
    // On X11 window managers read the GTK dark-variant property of the window.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without an X11 connection or a native window, only the Qt property is set.
    if (!x11 || !x11->connection() || !window->windowHandle())
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    // Interning with only_if_exists 0 creates the atom if needed; a failed request yields
    // XCB_ATOM_NONE.
    auto atom = [connection](const char *name) -> xcb_atom_t {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const char *value = dark ? "dark" : "light";
    // The property uses 8-bit format, and its length excludes the string terminator.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, variant, utf8, 8, uint32_t(std::strlen(value)), value);
    xcb_flush(connection);
}

void setNativeBackground(QWidget *window, const QColor &color)
{
    if (!window || !color.isValid())
        return;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    // A 24-bit TrueColor visual takes the colour as its pixel value.
    const uint32_t pixel = uint32_t(color.red()) << 16 | uint32_t(color.green()) << 8 | uint32_t(color.blue());
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(connection);
}

} // namespace sardel::platform
