// What the screen really shows at start: the program runs on its own X server
// (Xvfb) and the window's pixels are read back from that server the moment the
// window becomes viewable. A widget's own rendering would prove nothing here.

#include "tests/support/test_support.h"
#include "tests/support/x_display.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr uint32_t kBrandBlue = 0x0071BC;
// The page background of the app's screens.
constexpr uint32_t kPageGrey = 0xEEEEEE;

} // namespace

TEST(FirstFrame, TheWindowShowsTheSplashBlueFromItsFirstFrameOnTheXServer)
{
    korvo::test::XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb is needed (scripts/setup-deps.sh installs it)";
    korvo::test::XDisplay x(server.display);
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
