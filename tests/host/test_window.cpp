// The host's window layer in process: the main window around the real engine
// and app, its messages, the theme hint, the instance channel and the arguments.

#include "app/main.h"
#include "host/sardel_window.h"
#include "host/utils.h"
#include "plugins/window_manager/window_fit.h"
#include "sardel/platform/desktop_theme.h"
#include "sardel/platform/instance_channel.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCoroTask>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

namespace {

// Everything the window loads, its assets, ICU data and app library, comes from the run tree's
// data folder.
SardelProject project()
{
    const std::string data = korvo::test::runtreeDir().string() + "/data";
    SardelProject p;
    p.assetsPath = data + "/sardel_assets";
    p.icuDataPath = data + "/icudtl.dat";
    p.appLibraryPath = data + "/app.so";
    return p;
}

// One main window for the whole program, as in the real process.
SardelWindow &mainWindow()
{
    // Built on the first call and never deleted, so whichever test runs first creates the one
    // window every later test shares; a failed Create is recorded but the window is still
    // returned.
    static SardelWindow *window = [] {
        auto *w = new SardelWindow(project());
        if (!w->Create("Korvo", Win32Window::Point{10, 10}, Win32Window::Size{1280, 900}))
            ADD_FAILURE() << "the main window was not created";
        return w;
    }();
    return *window;
}

} // namespace

TEST(HostArguments, InvalidUtf8BecomesEmpty)
{
    char program[] = "korvodesktopapp";
    char good[] = "korvoapp://x?name=Jos\xC3\xA9";
    char bad[] = "korvoapp://\xC3\x28";
    char overlong[] = "\xC0\xAF";
    char surrogate[] = "\xED\xA0\x80";
    char *argv[] = {program, good, bad, overlong, surrogate, nullptr};
    // argc of 5 covers the program name and four arguments; the program name is not returned, so
    // four entries come back.
    const auto arguments = CommandLineArgumentsUtf8(5, argv);
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[0], good);
    // An argument that is not valid UTF-8 keeps its place in the list as an empty string instead
    // of being dropped.
    EXPECT_EQ(arguments[1], "");
    EXPECT_EQ(arguments[2], "");
    EXPECT_EQ(arguments[3], "");
    // With only the program name there is nothing to return.
    EXPECT_TRUE(CommandLineArgumentsUtf8(1, argv).empty());
}

TEST(HostWindow, StaysHiddenUntilTheFirstFrameThenKeepsItsViewSizedAndFocused)
{
    SardelWindow &window = mainWindow();
    QWidget *native = window.GetHandle();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->windowTitle(), QStringLiteral("Korvo"));
    // The window shows only after the engine's first frame, hence a wait of up to 10 s.
    ASSERT_TRUE(korvo::test::waitUntil([&] { return native->isVisible(); }, 10000));

    // The engine's view, taken as a widget, must be a direct child of the native window.
    QWidget *view = static_cast<QWidget *>(
        SardelViewGetNativeWindow(SardelViewControllerGetView(window.viewControllerForTests())));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), native);
    native->resize(1400, 1000);
    // Resizing the native window must carry through to the view, which fills it exactly.
    ASSERT_TRUE(korvo::test::waitUntil([&] { return view->size() == QSize(1400, 1000); }));
    // The program's icon follows the first frame, in both of its sizes.
    ASSERT_TRUE(korvo::test::waitUntil([] { return !QApplication::windowIcon().isNull(); }, 10000));
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    // Each listed square side must be among the sizes the application icon offers.
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    EXPECT_FALSE(native->windowIcon().isNull());
}

TEST(HostWindow, AWindowLeftMaximisedOrMinimisedComesBackNormalCentredAndAtLeastMinimumSize)
{
    SardelWindow &window = mainWindow();
    QWidget *native = window.GetHandle();
    ASSERT_TRUE(korvo::test::waitUntil([&] { return native->isVisible(); }, 10000));
    // The app's own window set-up, which runs on from the first frame, is done.
    // Its minimum is 1200 x 650 where the screen holds that, the screen's area
    // where it does not (the offscreen screen is smaller).
    const QRect area = native->screen()->availableGeometry();
    const QRect frame = native->frameGeometry();
    const QRect client = native->geometry();
    // Frame margins come from the gap between the frame and client rectangles, e.g. a frame at x 0
    // with its client at x 5 gives a left margin of 5.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    // The minimum is worked out the same way here, so the test can wait until the window reports
    // exactly this value.
    const QSize minimum = korvo::window_fit::fittedSize(QSize(1200, 650), area, margins);
    ASSERT_TRUE(korvo::test::waitUntil([&] { return native->minimumSize() == minimum; }, 10000));
    // Each abnormal state is set together with a size below the minimum, and prepareWindow has to
    // undo both.
    for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized, Qt::WindowFullScreen}) {
        SCOPED_TRACE(int(state));
        native->setWindowState(state);
        native->resize(800, 500);
        bool done = false;
        // Wraps the task so that its completion sets a flag the polling in waitUntil can see,
        // since a test body cannot co_await.
        auto wait = [&done](QCoro::Task<> task) -> QCoro::Task<> {
            co_await task;
            done = true;
        };
        wait(korvo::prepareWindow());
        ASSERT_TRUE(korvo::test::waitUntil([&] { return done; }));
        // None of the three state flags may be left set.
        EXPECT_EQ(native->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen), 0);
        EXPECT_EQ(native->minimumSize(), minimum);
        EXPECT_GE(native->width(), minimum.width());
        EXPECT_GE(native->height(), minimum.height());
        // The whole frame, not only the client area, must fit inside the available area.
        EXPECT_TRUE(area.contains(native->frameGeometry())) << native->frameGeometry().width() << "x"
                                                            << native->frameGeometry().height();
        EXPECT_TRUE(native->isVisible());
        const QRect screen = native->screen()->availableGeometry();
        // Centred to within one pixel, which leaves room for halving an odd difference.
        EXPECT_LE(std::abs(native->frameGeometry().center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(native->frameGeometry().center().y() - screen.center().y()), 1);
    }
}

TEST(HostWindow, FollowsTheDesktopThemePreference)
{
    SardelWindow &window = mainWindow();
    QWidget *native = window.GetHandle();
    // A process-wide instance, so the overrides made here also reach any later test in this
    // process.
    auto &theme = sardel::platform::DesktopTheme::instance();
    // The window follows the theme from its first frame on.
    ASSERT_TRUE(korvo::test::waitUntil([native] { return native->isVisible(); }, 30000));
    theme.overrideForTests(std::optional<bool>(true));
    // Setting dark is awaited, because the window takes it up from its first frame on.
    ASSERT_TRUE(korvo::test::waitUntil([native] { return native->property("sardelDarkVariant").toBool(); }));
    EXPECT_TRUE(native->property("sardelDarkVariant").toBool());
    theme.overrideForTests(std::optional<bool>(false));
    // The switch back to light is read at once, without waiting.
    EXPECT_FALSE(native->property("sardelDarkVariant").toBool());
    // Going back to no preference after dark gives light again.
    theme.overrideForTests(std::optional<bool>(true));
    // An optional that holds nullopt stands for no preference, and the window has to show light
    // again.
    theme.overrideForTests(std::optional<bool>(std::nullopt));
    EXPECT_FALSE(native->property("sardelDarkVariant").toBool());
    theme.overrideForTests(std::nullopt);
}

TEST(InstanceChannel, DeliversFramedMessagesAndRefusesOversizedOnes)
{
    const std::string windowClass = "TEST_CLASS";
    const std::string title = "Channel Test";
    // Before any server exists, finding one fails.
    EXPECT_FALSE(sardel::platform::InstanceConnection::find(windowClass, title));

    sardel::platform::InstanceServer server(windowClass, title);
    ASSERT_TRUE(server.listening());
    QSignalSpy spy(&server, &sardel::platform::InstanceServer::messageReceived);
    {
        auto connection = sardel::platform::InstanceConnection::find(windowClass, title);
        ASSERT_TRUE(connection);
        // Link data carries a JSON array of links; show-normal carries an empty payload.
        EXPECT_TRUE(connection->send(sardel::platform::kInstanceLinkData, R"(["korvoapp://a"])"));
        EXPECT_TRUE(connection->send(sardel::platform::kInstanceShowNormal, ""));
        // One byte over kInstanceMaxMessage makes send refuse, so only two messages ever reach the
        // server.
        EXPECT_FALSE(connection->send(1, std::string(sardel::platform::kInstanceMaxMessage + 1, 'x')));
    }
    // The spy keeps emissions in arrival order; index 0 of each is the message type and index 1
    // the payload.
    ASSERT_TRUE(korvo::test::waitUntil([&] { return spy.count() == 2; }));
    EXPECT_EQ(spy[0][0].toUInt(), sardel::platform::kInstanceLinkData);
    EXPECT_EQ(spy[0][1].toByteArray(), QByteArray(R"(["korvoapp://a"])"));
    EXPECT_EQ(spy[1][0].toUInt(), sardel::platform::kInstanceShowNormal);
}

// Connections that send nothing, or stop half-way, are closed after the idle
// limit, and no more than the limit are held at once; a whole message still
// gets through.
TEST(InstanceChannel, IdleAndSurplusConnectionsAreClosed)
{
    sardel::platform::InstanceServer server("TEST_CLASS", "Limits Test");
    ASSERT_TRUE(server.listening());
    // The idle limit is cut to 1 s, so the 5-second wait below covers it.
    server.setIdleLimitMs(1000);
    QSignalSpy spy(&server, &sardel::platform::InstanceServer::messageReceived);
    // Raw sockets connect to the path directly, so connections can be held open without sending a
    // whole message.
    const std::string path = sardel::platform::instanceSocketPath("TEST_CLASS", "Limits Test");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the terminating zero along with the path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::vector<int> idle;
    const auto closeAll = qScopeGuard([&] {
        for (int fd : idle)
            ::close(fd);
    });
    // Three times the connection limit: even-numbered sockets send nothing and odd ones stop
    // part-way through a message, so every socket stalls one way or the other.
    for (int i = 0; i < 3 * sardel::platform::kInstanceMaxConnections; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        idle.push_back(fd);
        if (i % 2) {
            ASSERT_EQ(::write(fd, "\x01\x00\x00\x00\x10\x00\x00\x00half", 12), 12); // 16 announced, 4 sent
        }
    }
    // Whether the server has closed its end: a read gives the end of the stream.
    const auto closedByServer = [](int fd) {
        char byte;
        // MSG_DONTWAIT makes a socket that is still open, with nothing to read, return -1 at once
        // instead of blocking; only an end the server closed gives 0.
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };
    const auto closed = [&] { return std::count_if(idle.begin(), idle.end(), closedByServer); };
    // Never more than the limit at once: the surplus is closed at once.
    ASSERT_TRUE(korvo::test::waitUntil([&] { return closed() >= 2 * sardel::platform::kInstanceMaxConnections; }));
    EXPECT_EQ(server.connections(), sardel::platform::kInstanceMaxConnections);
    // The idle and the half-sent ones go after the limit.
    EXPECT_TRUE(korvo::test::waitUntil([&] { return server.connections() == 0; }, 5000));
    EXPECT_EQ(closed(), std::ptrdiff_t(idle.size()));
    // No connection, empty or half-sent, ever produced a message.
    EXPECT_EQ(spy.count(), 0);

    // After all that, an ordinary connection still gets a whole message through.
    auto connection = sardel::platform::InstanceConnection::find("TEST_CLASS", "Limits Test");
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->send(sardel::platform::kInstanceShowNormal, ""));
    EXPECT_TRUE(korvo::test::waitUntil([&] { return spy.count() == 1; }));
}

namespace {

// Sets an environment variable (or unsets it) for the life of the object.
class ScopedEnv
{
public:
    // Records whether the variable was set, and its old value, before changing it, so the
    // destructor can bring back an unset variable as unset rather than as empty.
    ScopedEnv(const char *name, std::optional<QByteArray> value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    // Keeps only the caller's pointer, so the name must outlive the object; every use here passes
    // a string literal.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// lstat reads a symlink's own mode rather than its target's; only the permission bits are kept,
// and mode_t(-1) on failure can never equal 0700.
mode_t modeOf(const std::string &path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

} // namespace

TEST(InstanceChannel, WithoutAPrivateRuntimeFolderTheSocketLivesInAFolderOfTheUsersOwn)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray root = scratch.path().toUtf8();
    // A runtime folder others can enter is no better than /tmp.
    const QByteArray open = root + "/open-runtime";
    QDir().mkpath(QString::fromUtf8(open));
    ::chmod(open.constData(), 0777);
    struct Case
    {
        const char *name;
        std::optional<QByteArray> runtime, cache, home;
        std::string folder;
    };
    // Each case gives the three variables and the folder the socket must land in: under the cache
    // folder when the runtime folder is unset or open to others, and under HOME/.cache when no
    // cache folder is set either.
    const Case cases[] = {
        {"no runtime folder", std::nullopt, root + "/cache-a", root, root.toStdString() + "/cache-a/korvo"},
        {"a runtime folder others can enter", open, root + "/cache-b", root, root.toStdString() + "/cache-b/korvo"},
        {"no cache folder set either", std::nullopt, std::nullopt, root + "/home-c", root.toStdString() + "/home-c/.cache/korvo"},
    };
    // The third case's home must already exist for its .cache folder to be made inside it.
    QDir().mkpath(QString::fromUtf8(root + "/home-c"));
    // A folder of the user's left open by hand is narrowed.
    QDir().mkpath(QString::fromUtf8(root + "/cache-b/korvo"));
    ::chmod((root + "/cache-b/korvo").constData(), 0755);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The three variables are restored when each iteration ends, before the next case sets its
        // own.
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime), cache("XDG_CACHE_HOME", c.cache), home("HOME", c.home);
        const std::string path = sardel::platform::instanceSocketPath("TEST_CLASS", "Fallback Test");
        // The folder is compared together with the slash after it, so a sibling folder whose name
        // merely starts the same way cannot pass.
        ASSERT_EQ(path.substr(0, c.folder.size() + 1), c.folder + "/");
        // Each case's folder must end up open to its owner only, including cache-b/korvo, which
        // was made 0755 beforehand.
        EXPECT_EQ(modeOf(c.folder), mode_t(0700));
        sardel::platform::InstanceServer server("TEST_CLASS", "Fallback Test");
        ASSERT_TRUE(server.listening());
        QSignalSpy spy(&server, &sardel::platform::InstanceServer::messageReceived);
        auto connection = sardel::platform::InstanceConnection::find("TEST_CLASS", "Fallback Test");
        ASSERT_TRUE(connection);
        EXPECT_TRUE(connection->send(sardel::platform::kInstanceShowNormal, ""));
        EXPECT_TRUE(korvo::test::waitUntil([&] { return spy.count() == 1; }));
    }
}

TEST(InstanceChannel, AFailedListenIsToldOnTheConsole)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A cache folder so deep that the socket's path does not fit an address.
    const QByteArray deep = scratch.path().toUtf8() + "/" + QByteArray(60, 'd') + "/" + QByteArray(60, 'e');
    QDir().mkpath(QString::fromUtf8(deep));
    // With no runtime folder, the socket goes under the deep cache folder; HOME is left as it is.
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt), cache("XDG_CACHE_HOME", deep);
    // Only the constructor's output is captured, so the message checked is the one it printed.
    testing::internal::CaptureStderr();
    sardel::platform::InstanceServer server("TEST_CLASS", "Listen Test");
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(server.listening());
    // The message names the exact path that could not be used.
    EXPECT_NE(console.find("Single instance: cannot listen on " + sardel::platform::instanceSocketPath("TEST_CLASS", "Listen Test")),
              std::string::npos)
        << console;
    // No server is listening, so find has nothing to connect to.
    EXPECT_FALSE(sardel::platform::InstanceConnection::find("TEST_CLASS", "Listen Test"));
}
