// The program as a user starts it: exit codes, the first frame, DPI scaling and
// the hand-off of a second launch to the running instance.

#include "tests/support/standin.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString runtree()
{
    return QString::fromStdString(korvo::test::runtreeDir().string());
}

// An environment of its own per run: home, runtime folder (the instance socket).
QProcessEnvironment environment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("KORVO_DEPLOYMENT"));
    return env;
}

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &env, int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Outcome result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("timed out");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString program()
{
    return runtree() + QStringLiteral("/korvodesktopapp");
}

// The program running on beside the test, with what it has written so far;
// ended when the object goes.
struct Running
{
    Running(const QProcessEnvironment &env, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(env);
        process.start(program(), arguments);
    }
    ~Running()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }
    void read()
    {
        process.waitForReadyRead(5);
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
    }
    // Reads until the console holds `text`, on either stream.
    bool waitFor(const QString &text, int timeoutMs = 30000)
    {
        return korvo::test::waitUntil(
            [&] {
                read();
                return out.contains(text) || err.contains(text);
            },
            timeoutMs);
    }
    QProcess process;
    QString out, err;
};

} // namespace

TEST(HostProcess, DrawsAFirstFrameAndScalesTheWindowByTheMonitorDpiWithinItsScreen)
{
    struct Case
    {
        const char *scale;
        QSize screen; // device pixels
        const char *physical;
        const char *logicalSize;
    };
    // 96, 120 and 144 DPI on a screen that holds the whole window, and a
    // laptop screen and a large scale that do not: the window is as large as
    // the screen, and on it.
    const Case cases[] = {{"1", {2560, 1600}, "physical=10,10,1280x900", ",1280x900\n"},
                          {"1.25", {2560, 1600}, "physical=12,12,1600x1125", ",1280x900\n"},
                          {"1.5", {2560, 1600}, "physical=15,15,1920x1350", ",1280x900\n"},
                          {"1", {1366, 768}, "physical=10,0,1280x768", ",1280x768\n"},
                          {"2", {1920, 1080}, "physical=0,0,1920x1080", ",960x540\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " on " + std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height()));
        QTemporaryDir home;
        QProcessEnvironment env = environment(home.path());
        // The offscreen platform's screen, in device pixels as a monitor's are.
        const QString screens = home.filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(c.screen.width())
                       .arg(c.screen.height())
                       .toUtf8());
        file.close();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
        env.insert(QStringLiteral("KORVO_BENCH_FIRST_FRAME"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
        const Outcome r = runProgram(program(), {}, env);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.physical))) << r.err.toStdString();
        // The app centres the window as soon as it starts, so only the size is fixed here.
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.logicalSize))) << r.err.toStdString();
    }
}

TEST(HostProcess, MissingAppLibraryOrAssetsFailWithExitCodeOne)
{
    for (const char *missing : {"data/app.so", "data/sardel_assets"}) {
        SCOPED_TRACE(missing);
        QTemporaryDir copy;
        // A runnable tree without one of its parts.
        const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks;
        std::filesystem::copy(korvo::test::runtreeDir(), copy.path().toStdString() + "/tree", options);
        std::filesystem::remove_all(copy.path().toStdString() + "/tree/" + missing);
        QTemporaryDir home;
        const Outcome r = runProgram(copy.path() + QStringLiteral("/tree/korvodesktopapp"), {}, environment(home.path()));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Failed to create view controller."))) << r.err.toStdString();
    }
}

TEST(HostProcess, ASecondLaunchHandsItsLinkToTheRunningInstanceAndExitsWithOne)
{
    QTemporaryDir home;
    QProcessEnvironment env = environment(home.path());
    env.insert(QStringLiteral("KORVO_BENCH_FIRST_FRAME"), QStringLiteral("stay"));
    // Links are printed while the splash screen lives: a back end that never
    // answers keeps the first instance's start-up loading (and its splash) going.
    korvo::test::StandIn silent;
    korvo::test::Answer never;
    never.hang = true;
    silent.setFallback(never);
    korvo::test::pointDeploymentAt({&silent});
    env.insert(QStringLiteral("KORVO_DEPLOYMENT"), QString::fromLocal8Bit(qgetenv("KORVO_DEPLOYMENT")));

    {
        Running first(env, {QStringLiteral("korvoapp://start?from=first")});
        ASSERT_TRUE(first.waitFor(QStringLiteral("korvo-first-frame"))) << first.err.toStdString();
        ASSERT_TRUE(first.waitFor(QStringLiteral("got initial uri: korvoapp://start?from=first"), 10000))
            << first.out.toStdString();

        // Invalid UTF-8 in an argument reaches the instance as an empty text, which is no link.
        const Outcome second = runProgram(program(), {QString::fromLatin1("korvoapp://open?vin=5GAKRBKD0HJ216562")}, env);
        EXPECT_EQ(second.exitCode, 1) << second.err.toStdString();
        ASSERT_TRUE(first.waitFor(QStringLiteral("got uri: korvoapp://open?vin=5GAKRBKD0HJ216562"), 10000))
            << first.out.toStdString();
    }

    // With the first gone, a launch runs on its own again.
    QProcessEnvironment once = environment(home.path());
    once.insert(QStringLiteral("KORVO_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    EXPECT_EQ(runProgram(program(), {}, once).exitCode, 0);
}

TEST(HostProcess, ALinkHandedOverAfterTheSplashScreenHasGoneIsPrinted)
{
    QTemporaryDir home;
    QProcessEnvironment env = environment(home.path());
    env.insert(QStringLiteral("KORVO_BENCH_MAIN_PAGE"), QStringLiteral("1"));
    // A back end that refuses at once: the start-up loading ends on the main page.
    korvo::test::StandIn refusing;
    refusing.setFallback(korvo::test::Answer{500, "no", {}, 0, false, false});
    korvo::test::pointDeploymentAt({&refusing});
    env.insert(QStringLiteral("KORVO_DEPLOYMENT"), QString::fromLocal8Bit(qgetenv("KORVO_DEPLOYMENT")));

    Running first(env);
    ASSERT_TRUE(first.waitFor(QStringLiteral("korvo-main-page"))) << first.err.toStdString();
    for (const char *link : {"korvoapp://open?vin=5GAKRBKD0HJ216562", "korvoapp://open?vin=1FTFW1ET5DFC10312"}) {
        SCOPED_TRACE(link);
        const Outcome second = runProgram(program(), {QString::fromLatin1(link)}, env);
        EXPECT_EQ(second.exitCode, 1) << second.err.toStdString();
        EXPECT_TRUE(first.waitFor(QStringLiteral("got uri: ") + QString::fromLatin1(link), 10000)) << first.out.toStdString();
    }
}

// Two launches at the same instant, as a double click on a link does: one
// window, and the other launch hands its link to it and ends with 1.
TEST(HostProcess, TwoLaunchesAtOnceMakeOneInstance)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir home;
        QProcessEnvironment env = environment(home.path());
        env.insert(QStringLiteral("KORVO_BENCH_FIRST_FRAME"), QStringLiteral("stay"));
        env.insert(QStringLiteral("KORVO_DEPLOYMENT"), QStringLiteral("/nonexistent/deployment.json"));

        const QString links[2] = {QStringLiteral("korvoapp://open?vin=5GAKRBKD0HJ216562"),
                                  QStringLiteral("korvoapp://open?vin=1FTFW1ET5DFC10312")};
        Running launches[2] = {Running(env, {links[0]}), Running(env, {links[1]})};
        const auto showedAWindow = [](const Running &launch) { return launch.err.contains(QStringLiteral("korvo-first-frame")); };

        // One of them ends with 1; the other shows its window.
        int loser = -1;
        ASSERT_TRUE(korvo::test::waitUntil(
            [&] {
                for (Running &launch : launches)
                    launch.read();
                for (int i = 0; i < 2; ++i)
                    if (launches[i].process.state() == QProcess::NotRunning)
                        loser = i;
                return loser >= 0 && showedAWindow(launches[1 - loser]);
            },
            30000))
            << launches[0].err.toStdString() << launches[1].err.toStdString();
        Running &lost = launches[loser], &instance = launches[1 - loser];
        EXPECT_EQ(lost.process.exitCode(), 1) << lost.err.toStdString();
        lost.read();
        EXPECT_FALSE(showedAWindow(lost)) << lost.err.toStdString();
        // The one instance has both links: its own and the one handed over.
        EXPECT_TRUE(instance.waitFor(QStringLiteral("got uri: ") + links[loser], 10000)) << instance.out.toStdString();
    }
}

// A lock file that is not the user's (left by a run under sudo) neither turns
// the check off nor lets a second window open: exactly one instance runs, and
// a second launch hands its link to it.
TEST(HostProcess, ALockFileThatIsNotTheUsersIsReplacedAndOneInstanceRuns)
{
    QTemporaryDir home;
    QProcessEnvironment once = environment(home.path());
    once.insert(QStringLiteral("KORVO_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    once.insert(QStringLiteral("KORVO_DEPLOYMENT"), QStringLiteral("/nonexistent/deployment.json"));
    ASSERT_EQ(runProgram(program(), {}, once).exitCode, 0);
    const QStringList locks = QDir(home.path()).entryList({QStringLiteral("*.lock")}, QDir::Files);
    ASSERT_EQ(locks.size(), 1);
    const std::string lock = QDir(home.path()).filePath(locks.front()).toStdString();
    const auto notTheUsers = [&lock] {
        ASSERT_EQ(::chown(lock.c_str(), 4242, 4242), 0) << "the tests run as root";
        ::chmod(lock.c_str(), 0600);
    };
    notTheUsers();

    QProcessEnvironment env = once;
    env.insert(QStringLiteral("KORVO_BENCH_FIRST_FRAME"), QStringLiteral("stay"));
    Running first(env, {QStringLiteral("korvoapp://start?from=first")});
    ASSERT_TRUE(first.waitFor(QStringLiteral("korvo-first-frame"))) << first.err.toStdString();
    struct stat st{};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid()); // replaced by one of the user's

    // Taken away again while the first runs: the running instance is found by its socket.
    notTheUsers();
    const QString link = QStringLiteral("korvoapp://open?vin=5GAKRBKD0HJ216562");
    const Outcome second = runProgram(program(), {link}, env);
    EXPECT_EQ(second.exitCode, 1) << second.err.toStdString();
    EXPECT_FALSE(second.err.contains(QStringLiteral("korvo-first-frame"))) << second.err.toStdString();
    EXPECT_TRUE(first.waitFor(QStringLiteral("got uri: ") + link, 10000)) << first.out.toStdString();
    first.read();
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

// Every folder a start makes in a fresh home is the user's alone, and a photo
// cache an earlier build left open to everyone is narrowed.
TEST(HostProcess, FoldersTheProgramMakesAndThePhotoCacheAreForTheUserAlone)
{
    QTemporaryDir home;
    namespace fs = std::filesystem;
    const fs::path root = home.path().toStdString();
    const fs::path cache = root / "Documents" / "Auction Images";
    fs::create_directories(cache);
    fs::permissions(root / "Documents", fs::perms::owner_all);
    std::ofstream(cache / "5GAKRBKD0HJ216562.png") << "photo";
    fs::permissions(cache, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                               | fs::perms::others_exec);
    fs::permissions(cache / "5GAKRBKD0HJ216562.png",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    QProcessEnvironment env = environment(home.path());
    env.insert(QStringLiteral("KORVO_BENCH_MAIN_PAGE"), QStringLiteral("1"));
    env.insert(QStringLiteral("KORVO_DEPLOYMENT"), QStringLiteral("/nonexistent/deployment.json"));
    {
        Running started(env);
        ASSERT_TRUE(started.waitFor(QStringLiteral("korvo-main-page"))) << started.err.toStdString();
    }

    const auto modeOf = [](const fs::path &path) { return fs::symlink_status(path).permissions() & fs::perms::all; };
    EXPECT_EQ(modeOf(cache), fs::perms::owner_all);
    EXPECT_EQ(modeOf(cache / "5GAKRBKD0HJ216562.png"), fs::perms::owner_read | fs::perms::owner_write);
    // What the start made: the store, the preferences, the link handler's entry.
    ASSERT_TRUE(fs::exists(root / ".local" / "share" / "applications"));
    ASSERT_TRUE(fs::exists(root / ".config"));
    int folders = 0;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory() || entry.is_symlink())
            continue;
        ++folders;
        EXPECT_EQ(modeOf(entry.path()), fs::perms::owner_all) << entry.path();
    }
    EXPECT_GT(folders, 4);
}
