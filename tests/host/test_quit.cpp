// Closing the window while the offline decoder still builds its models: the
// program ends at once instead of finishing the models first, and leaves its
// store whole for the next start. The real program runs on its own X server and
// is closed the way a window manager closes a window.

#include "tests/support/test_support.h"
#include "tests/support/x_display.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// What a window manager sends when the user clicks the close button.
void requestClose(korvo::test::XDisplay &x, xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(x.c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(x.c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(x.c);
}

class Program
{
public:
    Program(const QString &display, const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        // No network interfaces: an offline start that sends nothing anywhere.
        env.insert(QStringLiteral("KORVO_SYSFS_NET"), home + QStringLiteral("/net"));
        env.remove(QStringLiteral("KORVO_DEPLOYMENT"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString((korvo::test::runtreeDir() / "korvodesktopapp").string()));
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Waits, reading the console, until it holds `line`.
    bool waitForOutput(const char *line, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output.contains(line) && timer.elapsed() < timeoutMs && process.state() == QProcess::Running) {
            process.waitForReadyRead(50);
            output += process.readAllStandardOutput();
        }
        return output.contains(line);
    }

    QProcess process;
    QByteArray output;
};

std::optional<xcb_window_t> waitForWindow(korvo::test::XDisplay &x, QProcess &process)
{
    std::optional<xcb_window_t> window;
    QElapsedTimer timer;
    timer.start();
    while (!window && timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        window = x.viewableMainWindow();
        if (!window)
            QThread::msleep(5);
    }
    return window;
}

} // namespace

TEST(Quit, ClosingTheWindowWhileTheModelsLoadEndsTheProgramAndKeepsItsStore)
{
    korvo::test::XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb is needed (scripts/setup-deps.sh installs it)";
    korvo::test::XDisplay x(server.display);
    ASSERT_TRUE(x.ok());
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("net")));

    {
        Program first(server.display, home.path());
        ASSERT_TRUE(first.process.waitForStarted());
        const std::optional<xcb_window_t> window = waitForWindow(x, first.process);
        ASSERT_TRUE(window) << first.process.readAllStandardError().toStdString();
        // The largest model takes seconds to build: closing now falls inside it.
        ASSERT_TRUE(first.waitForOutput("Initializing Decoder...", 60000)) << first.output.toStdString();
        ASSERT_FALSE(first.output.contains("Model Initialization Complete")) << first.output.toStdString();
        requestClose(x, *window);

        // A bound that only proves the program ended; it would have waited for
        // every model to be built before.
        ASSERT_TRUE(first.process.waitForFinished(10000)) << "the program is still running after its window closed";
        first.output += first.process.readAllStandardOutput();
        EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.process.exitCode(), 0) << first.process.readAllStandardError().toStdString();
        EXPECT_TRUE(first.output.contains("Decoder initialization cancelled")) << first.output.toStdString();
    }

    // The next start opens the same store without complaint.
    Program second(server.display, home.path());
    ASSERT_TRUE(second.process.waitForStarted());
    ASSERT_TRUE(second.waitForOutput("DB IS initialized", 60000)) << second.output.toStdString();
    EXPECT_FALSE(second.output.contains("Cannot open the local store")) << second.output.toStdString();
    if (const std::optional<xcb_window_t> window = waitForWindow(x, second.process))
        requestClose(x, *window);
    EXPECT_TRUE(second.process.waitForFinished(10000));
}
