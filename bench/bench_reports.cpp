// The reports page in process with 1,000 saved decoded VINs and 1,000 history
// reports (the stand-in back end lists the same 1,000 the store holds): the
// time to the first page on screen for each tab, then per page turn and per
// search keystroke (medians; goal under 16 ms for both).
//
//   ./bench/bench_reports [--turns N]      (KORVO_BENCH_OWN_MAIN KORVO_BENCH_STANDINS)

#include "database/database.h"
#include "models/decode_report.h"
#include "pages/my_reports/reports_main_screen.h"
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
#include "utils/preferences.h"
#include "widgets/search_field.h"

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

using korvo::bench::waitFor;

namespace {

// Both the saved decoded VINs and the history reports are made by index loops of this length.
constexpr int kCount = 1000;
const QString kEmail = QStringLiteral("ann@example.com");

// Pads i with zeros after the prefix to 17 characters in all: vinOf("2HR", 42) gives "2HR"
// followed by 14 digits ending in 42.
std::string vinOf(const char *prefix, int i)
{
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 17 - int(std::strlen(prefix)), 10, QLatin1Char('0'))
        .toStdString();
}

// The year cycles through 30 values with i % 30 and the make alternates with the parity of i, as
// the saved vehicles below do, so a search matches in both tabs.
Json reportJson(const std::string &vin, int i)
{
    Json report;
    report["vin"] = vin;
    report["cdt"] = "2025-01-02 10:00:00";
    report["download_url"] = "https://reports.invalid/download/" + vin;
    report["url"] = "https://reports.invalid/view/" + vin;
    report["report_type"] = "full";
    report["decode"] = {{"year", std::to_string(1990 + i % 30)}, {"make", i % 2 ? "Buick" : "Ford"}, {"model", "M"}};
    return report;
}

// Sorts a copy taken by value; empty gives 0 so a tab with no page buttons still prints, and an
// even count takes the upper middle.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Lets the view rebuild and paints the window now, as the next frame would.
void flush(QWidget *window)
{
    // Processing events runs the queued rebuild and repaint paints at once, so a measured time
    // includes the paint.
    QCoreApplication::processEvents();
    window->repaint();
}

// Empty while the tab is null or shows no card yet, which is what the wait for the first page
// polls on.
QString firstCardVin(QWidget *tab)
{
    QWidget *vin = tab ? tab->findChild<QWidget *>(QStringLiteral("cardVin")) : nullptr;
    return vin ? vin->property("text").toString() : QString();
}

} // namespace

int main(int argc, char **argv)
{
    // Default 40, floor 4; keystroke rounds are turns / 10, so 40 turns give 4 rounds of the 10
    // typed characters, 40 keystrokes.
    int turns = 40;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--turns") == 0)
            turns = std::max(4, std::atoi(argv[i + 1]));

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + QStringLiteral("/Documents")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Json list = Json::object();
    std::vector<Report> reports;
    for (int i = 0; i < kCount; ++i) {
        list["r" + std::to_string(i)] = reportJson(vinOf("2HR", i), i);
        reports.push_back(Report::fromJson(list["r" + std::to_string(i)]));
    }
    test::StandIn backend;
    test::Answer answer;
    answer.body = QByteArray::fromStdString(Json{{"report", list}}.dump());
    backend.on("GET", "//api/report-lists", answer);
    test::Answer ok;
    ok.body = R"({"status":"success"})";
    backend.setFallback(ok);
    test::pointDeploymentAt(test::StandIns{&backend, &backend});

    sardel::AppHost::initForTests(nullptr, nullptr, QStringLiteral(KORVO_SOURCE_DIR "/assets"));
    auto &texts = sardel::Translations::instance();
    texts.setTables(LocalizationService::keys());
    texts.setLocale({QStringLiteral("en"), QStringLiteral("US")});
    Preferences::instance().setString(QStringLiteral("email"), kEmail);

    auto &providers = sardel::Providers::instance();
    providers.add<AppProvider>("AppProvider", [] { return std::make_unique<AppProvider>(); });
    providers.add<DBProvider>("DBProvider", [] { return std::make_unique<DBProvider>(); });
    AppProvider &state = providers.lookup<AppProvider>();
    state.userAgent = QStringLiteral("Korvo bench");
    state.firebaseUid = QStringLiteral("uid-bench");
    state.userEmail = kEmail;
    state.userProfile.email = kEmail.toStdString();
    DBProvider &store = providers.lookup<DBProvider>();
    store.setDatabase(test::await(Database::bootstrap(home.path() + QStringLiteral("/Documents"))));
    store.setUserEmail(kEmail);
    // Taken once so entry i is i seconds older than entry 0: entry 999 is 999 s older.
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < kCount; ++i) {
        Vehicle vehicle;
        vehicle.vin = vinOf("1DV", i);
        vehicle.year = std::to_string(1990 + i % 30);
        vehicle.make = i % 2 ? "Buick" : "Ford";
        vehicle.model = "M";
        auto entry = std::make_shared<DecodeReport>(DecodeReport::create(
            kEmail.toStdString(), *vehicle.vin, *vehicle.year + " " + *vehicle.make + " M", vehicle, start.addSecs(-i)));
        // One write of the whole list at the end: saving them one by one rewrites it a thousand times.
        if (i + 1 < kCount)
            store.decodeReports.push_back(std::move(entry));
        else
            store.addOrUpdateReport(entry, kEmail);
    }
    // Waits until the store's history read has completed, so no page is timed while it runs.
    store.setHistoryReports(reports);
    test::await(store.getHistoryReports());

    sardel::ManualClock clock;
    sardel::Clock::setCurrent(&clock);
    sardel::AppRootSettings settings;
    settings.routes.emplace_back(QStringLiteral("/"), [] { return new QWidget(); });
    sardel::AppRoot root(settings);
    root.resize(1280, 900);
    root.show();
    sardel::Navigator *navigator = root.navigator();
    QCoreApplication::processEvents();

    for (const bool decoded : {false, true}) {
        QElapsedTimer timer;
        timer.start();
        // The timer starts before the screen is built, so the first-page figure includes building,
        // the tab switch, the load and the repaint below.
        auto *page = new ReportsMainScreen();
        navigator->push(page);
        if (decoded)
            page->setShowDecode(true);
        if (!waitFor([&] { return !firstCardVin(page->tabScreen()).isEmpty(); })) {
            std::fprintf(stderr, "bench_reports: the first page did not show\n");
            return 1;
        }
        root.repaint();
        const double first = msSince(timer);
        // Fetched after the wait, so for the second pass it is the decoded tab.
        QWidget *tab = page->tabScreen();

        std::vector<double> pageTurns;
        for (int turn = 0; turn < turns; ++turn) {
            // Forward a page at a time: the next page is always offered.
            const QString name = QStringLiteral("page%1").arg(turn + 1);
            // The loop stops when no button of that name exists, so fewer than turns figures can
            // be taken.
            auto *button = tab->findChild<QAbstractButton *>(name);
            if (!button)
                break;
            timer.restart();
            button->click();
            flush(&root);
            pageTurns.push_back(msSince(timer));
        }

        auto *search = tab->findChild<SearchField *>();
        std::vector<double> keystrokes;
        const QString typed = QStringLiteral("1990 BUICK");
        for (int round = 0; round < std::max(1, turns / 10); ++round) {
            // Clearing and flushing are untimed, so each round starts from an empty field.
            search->controller()->setFocus();
            search->controller()->clear();
            flush(&root);
            for (const QChar c : typed) {
                timer.restart();
                QTest::keyClick(search->controller(), c.toLatin1());
                flush(&root);
                keystrokes.push_back(msSince(timer));
            }
        }
        std::printf("%s tab: first page %.1f ms, page turn %.2f ms (median of %zu), keystroke %.2f ms (median of %zu)\n",
                    decoded ? "decoded" : "history", first, median(pageTurns), pageTurns.size(), median(keystrokes),
                    keystrokes.size());
        // Running pending deferred deletions removes the popped page before the next tab is timed.
        navigator->pop();
        waitFor([] { return true; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Replaces the whole stack with a bare widget and deletes the report pages before the clock is
    // unset and the providers go.
    navigator->pushAndRemoveAll(new QWidget());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sardel::Clock::setCurrent(nullptr);
    return 0;
}
