// Start-up bench (KORVO_BENCH_OWN_MAIN): starts the program N times on an X
// server of its own (Xvfb) and times, from process start as this bench sees it:
//   - the first frame really on the screen: the program's window is viewable and
//     its pixel at (20,20), read back from the X server, is the splash blue;
//   - the main page shown (the app's KORVO_BENCH_MAIN_PAGE line on stderr);
// with the program's resident memory (VmRSS) at each point (read by the bench
// when it sees the frame, printed by the app with its line). It does so offline
// (no network interfaces) and signed in against the stand-in services
// (korvo-standin with tests/fixtures/standin/signed_in.json), and times a bare
// Qt window the same way as the yardstick. Runs of the scenarios alternate, so
// a slow spell of the machine falls on all of them alike.
//
//   bench_startup [--runs N | N] [--against PROGRAM]      (default 21 runs)
//
// --against times another build of the program (an earlier commit's, say)
// offline and signed in, in the same rounds, so that a change is measured
// under one load.

#include "tests/support/x_display.h"
#include "tests/support/x_server.h"
#include "utils/process_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Compared for exact equality with the pixel read back at (20,20); any other value, even a near
// shade, keeps the run waiting.
constexpr uint32_t kSplashBlue = 0x0071BC;
// The limit on each run, counted from process start; a run that has not reached its points by then
// fails the whole bench.
constexpr int kRunTimeoutMs = 30000;

// ---- the X server and reading it back -----------------------------------------

// The display, and the windows of a process found by its _NET_WM_PID.
struct Connection : korvo::test::XDisplay
{
    // Stays XCB_ATOM_NONE if interning fails; ok() then reports false and main stops before any
    // run.
    xcb_atom_t pidAtom = XCB_ATOM_NONE;

    explicit Connection(const QString &display)
        : XDisplay(display)
    {
        if (!XDisplay::ok())
            return;
        const char name[] = "_NET_WM_PID";
        // With only_if_exists set to 0 the server creates the atom if it is absent; xcb allocates
        // the reply with malloc, hence std::free.
        if (auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr)) {
            pidAtom = atom->atom;
            std::free(atom);
        }
    }

    bool ok() const { return XDisplay::ok() && pidAtom != XCB_ATOM_NONE; }

    // Asks for one 32-bit CARDINAL; a window without the property, or with a value of another
    // length, yields no pid.
    std::optional<uint32_t> pidOf(xcb_window_t window) const
    {
        auto *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                                             nullptr);
        std::optional<uint32_t> pid;
        // The length is in bytes, so 4 means exactly the one 32-bit value that was asked for.
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
        // Freeing a null reply does nothing, so the failed request needs no branch of its own.
        std::free(reply);
        return pid;
    }

    // A viewable top-level window of process `pid`.
    std::optional<xcb_window_t> viewableWindowOf(uint32_t pid) const
    {
        // A window without a pid gives an empty optional, which never equals `pid`, so such
        // windows never match.
        return viewableTopLevel([&](xcb_window_t window) { return pidOf(window) == pid; });
    }
};

// ---- one run ------------------------------------------------------------------

struct Sample
{
    // Times are in ms on the bench's timer, memory in kB; mainMs and mainRssKb stay 0 for a
    // scenario that reports no main page.
    double frameMs = 0, frameRssKb = 0;
    double mainMs = 0, mainRssKb = 0;
};

// One configuration of a program; `samples` gets one entry per timed round, in round order.
struct Scenario
{
    const char *name;
    QString program;
    // False for the bare window, which prints no main-page line, so its runs end at the first
    // frame.
    bool reportsMainPage = false;
    QString netFolder;       // KORVO_SYSFS_NET; empty: the machine's own
    QString deployment;      // KORVO_DEPLOYMENT; empty: the file beside the program
    QString templateHome;    // copied into each run's home; empty: a fresh home
    std::vector<Sample> samples;
};

// Starts the program once in a fresh home, then polls the X server and the program's stderr until
// the needed points are seen. It returns nothing and fills `why` on failure. Once the process has
// started, it is always stopped before this returns.
std::optional<Sample> runOnce(const Scenario &scenario, const QString &display, const Connection &x, QString &why)
{
    // Deleted with its contents when this returns, so no run sees another run's settings or
    // caches.
    QTemporaryDir home;
    if (!home.isValid()) {
        why = QStringLiteral("no temporary folder");
        return std::nullopt;
    }
    // Signed-in scenarios start every run from a copy of the same seeded home.
    if (!scenario.templateHome.isEmpty())
        std::filesystem::copy(scenario.templateHome.toStdString(), home.path().toStdString(),
                              std::filesystem::copy_options::recursive);
    // Starts from the bench's own environment, then points every per-user location at the
    // temporary home so that the program reads nothing of the machine user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("KORVO_BENCH_MAIN_PAGE"), QStringLiteral("1"));
    // Removed so that a value inherited from the bench's environment cannot carry into the run.
    env.remove(QStringLiteral("KORVO_BENCH_FIRST_FRAME"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (scenario.netFolder.isEmpty())
        env.remove(QStringLiteral("KORVO_SYSFS_NET"));
    else
        env.insert(QStringLiteral("KORVO_SYSFS_NET"), scenario.netFolder);
    if (scenario.deployment.isEmpty())
        env.remove(QStringLiteral("KORVO_DEPLOYMENT"));
    else
        env.insert(QStringLiteral("KORVO_DEPLOYMENT"), scenario.deployment);

    QProcess process;
    process.setProcessEnvironment(env);
    // Stdout is discarded; only stderr is read, because the main-page line arrives there.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    // Group 1 captures the kB figure. The seconds printed by the app are ignored; the time is
    // taken on arrival instead. It is static so the pattern is built once for all runs.
    static const QRegularExpression mainLine(QStringLiteral("korvo-main-page seconds=[0-9.]+ rss_kb=([0-9]+)"));

    // Started just before start(), so every time includes process creation as seen from here.
    QElapsedTimer timer;
    timer.start();
    process.start(scenario.program, QStringList());
    if (!process.waitForStarted(10000)) {
        why = QStringLiteral("did not start");
        return std::nullopt;
    }
    // The path to read VmRSS from, used at the moment the frame is seen.
    const auto pid = uint32_t(process.processId());
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    // nsecsElapsed gives sub-millisecond resolution, for example 12,345,678 ns becomes 12.345678
    // ms.
    auto elapsedMs = [&timer] { return double(timer.nsecsElapsed()) / 1e6; };

    Sample sample;
    bool frameSeen = false, mainSeen = false;
    QString err;
    // Leaves at the timeout, when the program exits, or through the break once every needed point
    // has been seen.
    while (timer.elapsed() < kRunTimeoutMs && process.state() == QProcess::Running) {
        // The frame counts once a viewable window of this pid shows the matching pixel. The time
        // is taken at that check, so it can lag the real frame by up to one poll pause plus the X
        // round trips.
        if (!frameSeen)
            if (const auto window = x.viewableWindowOf(pid))
                if (x.pixel(*window, 20, 20) == kSplashBlue) {
                    sample.frameMs = elapsedMs();
                    sample.frameRssKb = double(korvo::process::residentKilobytes(status.c_str()));
                    frameSeen = true;
                }
        // For the bare window the frame alone ends the run; the app also needs its main-page line.
        if (frameSeen && (mainSeen || !scenario.reportsMainPage))
            break;
        // Wakes at once when the program writes to stderr: the main-page line is
        // timed on arrival. Until the first frame it doubles as the polling pause.
        process.waitForReadyRead(frameSeen ? 100 : 1);
        // Taken right after waking and before reading and matching, so parsing time is not charged
        // to the program.
        const double arrived = elapsedMs();
        // Accumulates all of the run's stderr, so a line split across two reads still matches and
        // the failure message has context.
        err += QString::fromUtf8(process.readAllStandardError());
        if (scenario.reportsMainPage && !mainSeen)
            if (const auto match = mainLine.match(err); match.hasMatch()) {
                sample.mainMs = arrived;
                sample.mainRssKb = match.captured(1).toDouble();
                mainSeen = true;
            }
    }
    // Asks the program to end, kills it after 5 s, and then reaps it, so no run leaves a process
    // behind on the display.
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished();
    // The message names the first point that is missing: if the frame was never seen, that is
    // reported even for an app that reports a main page.
    if (!frameSeen || (scenario.reportsMainPage && !mainSeen)) {
        why = QStringLiteral("%1 not seen within %2 ms\n%3")
                  .arg(frameSeen ? QStringLiteral("the main page") : QStringLiteral("the first frame"))
                  .arg(kRunTimeoutMs)
                  .arg(err.right(2000) + QString::fromUtf8(process.readAllStandardError()).right(2000));
        return std::nullopt;
    }
    return sample;
}

// ---- the stand-in services ----------------------------------------------------

struct StandInServices
{
    // Runs for the whole bench, across all rounds; the destructor stops it.
    QProcess process;
    QString out;

    // Passes the scenario file and deployment path as arguments and waits up to 10 s for the ready
    // line on stdout. It returns false if the process exits first or the time runs out. Stderr
    // goes straight to the bench's own.
    bool start(const QString &program, const QString &scenario, const QString &deployment)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {scenario, deployment});
        QElapsedTimer timer;
        timer.start();
        while (!out.contains(QStringLiteral("korvo-standin ready")) && timer.elapsed() < 10000
               && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        return out.contains(QStringLiteral("korvo-standin ready"));
    }
    // How often `line` was received since the last call.
    int count(const QString &line)
    {
        // Waits up to 50 ms for late output, so requests from the round just finished can still
        // arrive before counting.
        process.waitForReadyRead(50);
        out += QString::fromUtf8(process.readAllStandardOutput());
        const int n = int(out.count(line));
        // Cleared so that each call counts only lines received since the previous one.
        out.clear();
        return n;
    }
    ~StandInServices()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished();
    }
};

bool seedSignedIn(const QString &program, const QString &home)
{
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    seed.start(program, {QStringLiteral("--seed-signed-in"), QStringLiteral("ann@example.com"),
                         QStringLiteral("uid-ann-lee"), home});
    return seed.waitForFinished(30000) && seed.exitStatus() == QProcess::NormalExit && seed.exitCode() == 0;
}

// ---- figures ------------------------------------------------------------------

double quantile(std::vector<double> values, double q)
{
    // Works on a sorted copy and interpolates linearly between neighbours, which needs at least
    // one value. For example, with 4 values and q = 0.5: at = 1.5, so the result is values[1] +
    // 0.5 × (values[2] − values[1]).
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const auto low = std::size_t(std::floor(at));
    // Clamped so that q = 1 reads the last element: at = size − 1 gives low = high = size − 1.
    const auto high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

struct Figures
{
    double median, p25, p75, min, max;
};

// The member pointer picks which Sample field to summarise. A scale of 1/1024 turns kB into MiB,
// for example 204800 kB becomes 200 MiB.
Figures figures(const std::vector<Sample> &samples, double Sample::*field, double scale = 1)
{
    std::vector<double> values;
    for (const auto &sample : samples)
        values.push_back(sample.*field * scale);
    // Min and max are the 0 and 1 quantiles, which are the ends of the sorted values.
    return {quantile(values, 0.5), quantile(values, 0.25), quantile(values, 0.75), quantile(values, 0),
            quantile(values, 1)};
}

void printRow(const char *scenario, const char *point, const Figures &time, const Figures &rss)
{
    std::printf("%-22s %-12s %8.1f %8.1f-%-8.1f %8.1f-%-8.1f %8.1f %6.1f-%-6.1f\n", scenario, point, time.median,
                time.p25, time.p75, time.min, time.max, rss.median, rss.p25, rss.p75);
}

void printRatio(const char *what, double value, double yardstick, double goal)
{
    // For example, 130 ms against a yardstick of 100 ms gives 1.30x, which meets a goal of 1.3
    // because the test is <=.
    const double ratio = value / yardstick;
    std::printf("  %-36s %5.2fx the bare window's first frame (goal %.1fx: %s)\n", what, ratio, goal,
                ratio <= goal ? "met" : "missed");
}

struct Options
{
    int runs = 21;
    QString against; // another build's program, timed offline beside this one
};

// Accepts --runs N, a bare N and --against PROGRAM in any order, and the last count wins. Any
// other word, a count below 1, or a trailing --runs or --against (which then fails as a number)
// yields nothing.
std::optional<Options> parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString text = arguments[i];
        if (text == QStringLiteral("--against") && i + 1 < arguments.size()) {
            options.against = arguments[++i];
            continue;
        }
        if (text == QStringLiteral("--runs") && i + 1 < arguments.size())
            text = arguments[++i];
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < 1)
            return std::nullopt;
        options.runs = value;
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    // A core application is enough: the bench shows no window of its own and reads the X server
    // through xcb.
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments());
    if (!options) {
        std::fprintf(stderr, "usage: bench_startup [--runs N | N] [--against PROGRAM]\n");
        return 2;
    }
    const int runs = options->runs;

    korvo::test::XServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_startup: Xvfb is needed (scripts/setup-deps.sh installs it)\n");
        return 1;
    }
    Connection x(server.display);
    if (!x.ok()) {
        std::fprintf(stderr, "bench_startup: cannot read the X server %s\n", qPrintable(server.display));
        return 1;
    }

    QTemporaryDir work;
    // An empty folder given as the network folder, so the program finds no interfaces.
    const QString offlineNet = work.path() + QStringLiteral("/net-none");
    // One wired interface that is up.
    const QString wiredNet = QStringLiteral(KORVO_SOURCE_DIR "/tests/fixtures/net/wired");
    const QString signedInHome = work.path() + QStringLiteral("/home-signed-in");
    const QString deployment = work.path() + QStringLiteral("/deployment.json");
    if (!work.isValid() || !QDir().mkpath(offlineNet)) {
        std::fprintf(stderr, "bench_startup: cannot prepare %s\n", qPrintable(work.path()));
        return 1;
    }

    std::vector<Scenario> scenarios;
    // Must stay first: main takes the yardstick from scenarios[0] and starts the ratios at index
    // 1.
    scenarios.push_back({"bare Qt window", QStringLiteral(KORVO_BENCH_DIR "/bare_window"), false, {}, {}, {}, {}});
    const QString program = QStringLiteral(KORVO_RUNTREE_DIR "/korvodesktopapp");
    scenarios.push_back({"offline, first start", program, true, offlineNet, {}, {}, {}});
    if (!options->against.isEmpty())
        scenarios.push_back({"other build, offline", options->against, true, offlineNet, {}, {}, {}});

    StandInServices standIns;
    const QString standInProgram = QStringLiteral(KORVO_STANDIN_PROGRAM);
    if (standInProgram.isEmpty()) {
        std::printf("korvo-standin is not built (configure with -DKORVO_TESTS=ON): no run against the stand-ins\n");
    } else {
        // Seeding comes first, because the signed-in home it writes is the template for those
        // scenarios; if either step fails, the bench ends.
        if (!seedSignedIn(standInProgram, signedInHome)
            || !standIns.start(standInProgram,
                               QStringLiteral(KORVO_SOURCE_DIR "/tests/fixtures/standin/signed_in.json"),
                               deployment)) {
            std::fprintf(stderr, "bench_startup: the stand-in services did not start\n");
            return 1;
        }
        scenarios.push_back({"stand-ins, signed in", program, true, wiredNet, deployment, signedInHome, {}});
        if (!options->against.isEmpty())
            scenarios.push_back(
                {"other build, signed in", options->against, true, wiredNet, deployment, signedInHome, {}});
    }

    // One untimed round first: the first start after a build reads everything
    // from disk, which no later start does.
    int searchPages = 0;
    // Round −1 is the untimed warm-up, so error messages report it as run 0.
    for (int round = -1; round < runs; ++round) {
        for (auto &scenario : scenarios) {
            QString why;
            const std::optional<Sample> sample = runOnce(scenario, server.display, x, why);
            if (!sample) {
                // A single failed run ends the whole bench, with no partial table.
                std::fprintf(stderr, "bench_startup: %s, run %d: %s\n", scenario.name, round + 1, qPrintable(why));
                return 1;
            }
            if (round >= 0)
                scenario.samples.push_back(*sample);
        }
        // Reading the count after every round, including the warm-up, keeps that round's requests
        // from being counted in the next round.
        const int asked = standIns.process.state() == QProcess::Running
                              ? standIns.count(QStringLiteral("backend POST //api/search-page"))
                              : 0;
        if (round >= 0)
            searchPages += asked;
    }

    std::printf("\nstart-up over %d runs on Xvfb (%s); times in ms from process start as the bench sees it,\n"
                "resident memory (VmRSS) in MiB; spreads are p25-p75 and min-max\n\n",
                runs, qPrintable(server.display));
    std::printf("%-22s %-12s %8s %-17s %-17s %8s %-13s\n", "program", "point", "median", "    p25-p75", "    min-max",
                "RSS", "  RSS p25-p75");
    const double mib = 1.0 / 1024;
    for (const auto &scenario : scenarios) {
        printRow(scenario.name, "first frame", figures(scenario.samples, &Sample::frameMs),
                 figures(scenario.samples, &Sample::frameRssKb, mib));
        if (scenario.reportsMainPage)
            printRow(scenario.name, "MainPage", figures(scenario.samples, &Sample::mainMs),
                     figures(scenario.samples, &Sample::mainRssKb, mib));
    }
    // Every ratio below divides by the median first-frame time of the bare window.
    const double yardstick = figures(scenarios[0].samples, &Sample::frameMs).median;
    std::printf("\nagainst the yardstick (medians):\n");
    for (std::size_t i = 1; i < scenarios.size(); ++i) {
        const std::string name = scenarios[i].name;
        printRatio((name + ": first frame").c_str(), figures(scenarios[i].samples, &Sample::frameMs).median, yardstick,
                   1.3);
        // The main page is also compared with the bare window's first frame, against the looser
        // goal.
        printRatio((name + ": MainPage").c_str(), figures(scenarios[i].samples, &Sample::mainMs).median, yardstick, 2.0);
    }
    // Signed-in scenarios are the ones with a deployment file. With --against there are two, so 21
    // runs give a total of 42.
    const auto signedIn = std::count_if(scenarios.begin(), scenarios.end(),
                                        [](const Scenario &s) { return !s.deployment.isEmpty(); });
    if (signedIn > 0)
        std::printf("\nsigned-in runs that asked the stand-in back end for the account summary: %d of %d\n",
                    searchPages, runs * int(signedIn));
    return 0;
}
