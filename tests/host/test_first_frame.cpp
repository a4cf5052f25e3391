// What the screen really shows at start: the program runs on its own X server
// (Xvfb) and the window's pixels are read back from that server the moment the
// window becomes viewable. A widget's own rendering would prove nothing here.

#include "tests/support/test_support.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr uint32_t kBrandBlue = 0x0071BC;
// The page background of the app's screens.
constexpr uint32_t kPageGrey = 0xEEEEEE;

struct Connection
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;

    explicit Connection(const QString &display)
    {
        c = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(c))
            return;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
    bool ok() const { return c && !xcb_connection_has_error(c) && root; }

    std::string name(xcb_window_t window) const
    {
        auto *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string text;
        if (reply) {
            text.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                        size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return text;
    }

    // The program's main window, once it is viewable.
    std::optional<xcb_window_t> viewableMainWindow() const
    {
        auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<xcb_window_t> found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto *attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (viewable && name(children[i]) == "Korvo")
                found = children[i];
        }
        std::free(tree);
        return found;
    }

    // The colour of one pixel of `window`, read back from the server.
    std::optional<uint32_t> pixel(xcb_window_t window, int x, int y) const
    {
        auto *image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
        if (!image)
            return std::nullopt;
        std::optional<uint32_t> value;
        if (xcb_get_image_data_length(image) >= 4) {
            const uint8_t *data = xcb_get_image_data(image);
            value = uint32_t(data[2]) << 16 | uint32_t(data[1]) << 8 | uint32_t(data[0]);
        }
        std::free(image);
        return value;
    }
};

} // namespace

TEST(FirstFrame, TheWindowShowsTheSplashBlueFromItsFirstFrameOnTheXServer)
{
    korvo::test::XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb is needed (scripts/setup-deps.sh installs it)";
    Connection x(server.display);
    ASSERT_TRUE(x.ok());

    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("net"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // No network interfaces: an offline start that sends nothing anywhere.
    env.insert(QStringLiteral("KORVO_SYSFS_NET"), home.path() + QStringLiteral("/net"));
    env.remove(QStringLiteral("KORVO_DEPLOYMENT"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QString::fromStdString((korvo::test::runtreeDir() / "korvodesktopapp").string()));
    ASSERT_TRUE(program.waitForStarted());

    std::optional<xcb_window_t> window;
    QElapsedTimer timer;
    timer.start();
    while (!window && timer.elapsed() < 30000 && program.state() == QProcess::Running) {
        window = x.viewableMainWindow();
        if (!window)
            QThread::msleep(2);
    }
    ASSERT_TRUE(window) << program.readAllStandardError().toStdString();

    // The very first reading, with no waiting for a paint: a window shown before
    // its first frame existed reads as the server's black or as the page grey.
    const std::optional<uint32_t> first = x.pixel(*window, 20, 20);
    ASSERT_TRUE(first);
    EXPECT_NE(*first, kPageGrey) << "the window was shown before its first screen existed";
    EXPECT_EQ(*first, kBrandBlue) << std::hex << *first;

    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    program.waitForFinished();
}
