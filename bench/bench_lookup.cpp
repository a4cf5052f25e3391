// The lookup road in process, with the frame and the home page built, against
// the loopback stand-ins answering at once: the time from "Check VIN" to the
// vehicle preview on screen, less the vehicle-found view's fixed three-second
// step (the bench's own clock moves past it the moment the view shows), and
// the resident memory after one lookup against after twenty.
//
//   ./bench/bench_lookup [--runs N]      (KORVO_BENCH_OWN_MAIN KORVO_BENCH_STANDINS)

#include "app/main_page.h"
#include "pages/search/search_complete_screen.h"
#include "database/database.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "bench/bench_support.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/http_client.h"
#include "utils/preferences.h"
#include "utils/process_stats.h"
#include "utils/user_decode_r_parser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace korvo;
using Json = nlohmann::ordered_json;

using korvo::bench::json;
using korvo::bench::waitFor;

namespace {

// The typed VIN; both middleware routes below are built from it, so the text typed into the field
// and the paths served always match.
const QString kVin = QStringLiteral("1HGCM82633A004352");

// A descendant of `root` (or `root` itself) of the class named `className`.
QWidget *findByClass(QWidget *root, const char *className)
{
    // A null root gives null, so callers can pass navigator->currentScreen() unchecked.
    if (!root)
        return nullptr;
    // The meta-object class name carries the namespace, e.g. "korvo::SearchCompleteScreen", and
    // must match exactly.
    if (std::strcmp(root->metaObject()->className(), className) == 0)
        return root;
    // findChildren searches the whole subtree, so a match at any depth counts; the first one in
    // Qt's child order is returned.
    for (QWidget *child : root->findChildren<QWidget *>())
        if (std::strcmp(child->metaObject()->className(), className) == 0)
            return child;
    return nullptr;
}

// Notes the first paint of the vehicle preview or any of its parts.
class PaintWatch final : public QObject
{
public:
    // Set once and never cleared; each run builds a fresh watch.
    bool painted = false;

protected:
    // Installed on the application, so it sees every event in the program; it only observes and
    // returns false so painting goes on as usual.
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // Skips events that are not paints, repeats after the first hit, and receivers that are
        // not widgets, for which the cast below would not hold.
        if (event->type() != QEvent::Paint || painted || !receiver->isWidgetType())
            return false;
        // Walks up the parent chain, so a paint of any part inside the preview counts, not only
        // the preview itself.
        for (auto *w = static_cast<QWidget *>(receiver); w; w = w->parentWidget())
            if (std::strcmp(w->metaObject()->className(), "korvo::VehiclePreviewScreen") == 0) {
                painted = true;
                break;
            }
        return false;
    }
};

// Every section the parser names starts as an empty object, so the served answer has each section,
// and only a few fields are then filled for the preview to show.
Json decodeAnswer()
{
    Json sections = Json::object();
    for (const char *section : UserDecodeRParser::kSections)
        sections[section] = Json::object();
    sections["intro"]["vin"] = kVin.toStdString();
    sections["basic"] = {{"year", 2003}, {"make", "Honda"}, {"model", "Accord"}, {"trim", "EX-V6"}};
    sections["engine"]["engine_size"] = "3.0_L";
    sections["market_value"]["msrp"] = "26150";
    return sections;
}

} // namespace

int main(int argc, char **argv)
{
    // Defaults to 20; a value below 2 (or a non-number, which atoi reads as 0) becomes 2, so
    // "after 1" and "after N" are distinct points. The i + 1 < argc bound ignores a trailing
    // "--runs" with no value.
    int runs = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(2, std::atoi(argv[i + 1]));

    // The home and XDG directories point into a temporary directory removed at exit, and the
    // offscreen platform needs no display; all are set before QApplication is built, which reads
    // them.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + QStringLiteral("/Documents")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    test::StandIn backend;
    test::StandIn middleware;
    // The first route answers the VIN check with a bare success, the second serves the full
    // decode.
    middleware.on("GET", "/api/vindecipher/vin-decode/" + kVin.toUtf8(), json({{"status", "success"}}));
    middleware.on("GET", "/api/userreport/mobile/vin-decode/" + kVin.toUtf8(), json(decodeAnswer()));
    // The back end takes every post (a refused one would sign the user out).
    backend.setFallback(json({{"status", "success"}}));
    test::pointDeploymentAt(test::StandIns{&backend, &middleware});

    sardel::AppHost::initForTests(nullptr, nullptr, QStringLiteral(KORVO_SOURCE_DIR "/assets"));
    auto &texts = sardel::Translations::instance();
    texts.setTables(LocalizationService::keys());
    texts.setLocale({QStringLiteral("en"), QStringLiteral("US")});
    Preferences::instance().setString(QStringLiteral("email"), QStringLiteral("ann@example.com"));

    auto &providers = sardel::Providers::instance();
    providers.add<AppProvider>("AppProvider", [] { return std::make_unique<AppProvider>(); });
    providers.add<DBProvider>("DBProvider", [] { return std::make_unique<DBProvider>(); });
    AppProvider &state = providers.lookup<AppProvider>();
    state.userAgent = QStringLiteral("Korvo bench");
    state.firebaseUid = QStringLiteral("uid-bench");
    state.userEmail = QStringLiteral("ann@example.com");
    DBProvider &store = providers.lookup<DBProvider>();
    // Blocks until the database is bootstrapped under the temporary Documents directory.
    store.setDatabase(test::await(Database::bootstrap(home.path() + QStringLiteral("/Documents"))));
    store.setUserEmail(state.userEmail);

    // Code reading sardel::Clock now sees this manual clock, so the vehicle-found view's
    // three-second step ends only when the loop advances it; it is reset to null before main
    // returns.
    sardel::ManualClock clock;
    sardel::Clock::setCurrent(&clock);

    sardel::AppRootSettings settings;
    settings.routes.emplace_back(QStringLiteral("/"), [] { return new MainPage(); });
    sardel::AppRoot root(settings);
    root.resize(1400, 900);
    root.show();
    sardel::Navigator *navigator = root.navigator();

    std::vector<double> milliseconds;
    long afterFirst = 0;
    long afterLast = 0;
    for (int run = 0; run < runs; ++run) {
        // Fetched anew each run, after the previous run has gone back to depth 1.
        QWidget *frame = navigator->currentScreen();
        QWidget *fieldBox = nullptr;
        if (!waitFor([&] { return (fieldBox = frame->findChild<QWidget *>(QStringLiteral("vinfield"))) != nullptr; })) {
            std::fprintf(stderr, "bench_lookup: the VIN field did not show\n");
            return 1;
        }
        // The widgets named "vinfield" and "Check vin" may be the line edit and button themselves
        // or wrappers holding them, so a child is searched when the cast fails.
        auto *field = qobject_cast<QLineEdit *>(fieldBox);
        if (!field)
            field = fieldBox->findChild<QLineEdit *>();
        QWidget *checkBox = frame->findChild<QWidget *>(QStringLiteral("Check vin"));
        auto *check = checkBox ? qobject_cast<QAbstractButton *>(checkBox) : nullptr;
        if (checkBox && !check)
            check = checkBox->findChild<QAbstractButton *>();
        if (!field || !check) {
            std::fprintf(stderr, "bench_lookup: no VIN field or Check VIN button\n");
            return 1;
        }
        // Selecting all makes the typed keys replace the VIN left from the previous run instead of
        // appending to it.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, kVin);
        // Lets the typing settle before the timer starts, so only the lookup is timed.
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        check->click();
        // Until the view is on screen with its step started.
        if (!waitFor([&] {
                // The view must have its step pending, so the clock advance below lands on a
                // started step.
                auto *found = qobject_cast<SearchCompleteScreen *>(
                    findByClass(navigator->currentScreen(), "korvo::SearchCompleteScreen"));
                return found && found->isTimerPending();
            })) {
            std::fprintf(stderr, "bench_lookup: the vehicle-found view did not show\n");
            return 1;
        }
        // The run's figure is split in two: click to the view, then advance to painted preview;
        // the manual clock's three seconds take no real time.
        const qint64 beforeStep = timer.nsecsElapsed();
        QElapsedTimer afterStep;
        afterStep.start();
        // Installed before the clock moves, so the first paint after the step cannot be missed.
        PaintWatch watch;
        app.installEventFilter(&watch);
        clock.advance(3000);
        QWidget *preview = nullptr;
        // On failure, the top screen's class, the navigator depth and whether a vehicle is held
        // show where the flow stopped.
        if (!waitFor([&] { return (preview = findByClass(navigator->currentScreen(), "korvo::VehiclePreviewScreen")); })) {
            std::fprintf(stderr, "bench_lookup: the preview did not show (on top: %s, depth %d, vehicle %d)\n",
                         navigator->currentScreen()->metaObject()->className(), navigator->depth(),
                         int(state.showingVehicle.has_value()));
            return 1;
        }
        const bool painted = waitFor([&] { return watch.painted; }, 5000);
        // Removed before the watch goes out of scope at the end of the iteration.
        app.removeEventFilter(&watch);
        if (!painted) {
            std::fprintf(stderr, "bench_lookup: the preview was never painted\n");
            return 1;
        }
        // E.g. 40,000,000 ns before the step plus 12,000,000 ns after gives 52.0 ms.
        milliseconds.push_back(double(beforeStep + afterStep.nsecsElapsed()) / 1e6);
        if (std::getenv("KORVO_BENCH_VERBOSE"))
            std::fprintf(stderr, "run %d (%d widgets): %.1f ms to the vehicle-found view, %.1f ms from its step to the preview\n", run, int(QApplication::allWidgets().size()),
                         double(beforeStep) / 1e6, double(afterStep.nsecsElapsed()) / 1e6);

        // Back to the frame for the next lookup.
        navigator->goBack();
        // Depth 1 means only the frame is left for the next run.
        waitFor([&] { return navigator->depth() == 1; });
        QCoreApplication::processEvents();
        // The stand-ins' own record of requests is no part of the program.
        backend.clear();
        middleware.clear();
        // Run 0 gives the after-one-lookup figure; afterLast is overwritten each run and ends as
        // the after-N figure.
        if (run == 0)
            afterFirst = process::residentKilobytes();
        afterLast = process::residentKilobytes();
    }

    // The median is element size / 2 of a sorted copy: with 20 runs the 11th smallest, the upper
    // middle for an even count.
    std::vector<double> sorted = milliseconds;
    std::sort(sorted.begin(), sorted.end());
    std::printf("check VIN to preview painted, less the 3 s step: median %.1f ms, min %.1f ms, max %.1f ms over %d runs\n",
                sorted[sorted.size() / 2], sorted.front(), sorted.back(), runs);
    std::printf("resident memory: %ld KiB after 1 lookup, %ld KiB after %d (%+ld KiB)\n", afterFirst, afterLast, runs,
                afterLast - afterFirst);
    net::cancelPendingRequests();
    sardel::Clock::setCurrent(nullptr);
    return 0;
}
