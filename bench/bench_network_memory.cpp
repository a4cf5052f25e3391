// The peak resident memory while a back end answers with endless 1 MiB chunks
// ("Transfer-Encoding: chunked") as fast as loopback takes them, against the
// program at rest: for the account summary, the sign-in and the upcoming-services
// search, each with the time it took to reach its failure result and that result.
// The stand-in runs on a thread of its own, so it writes while the program reads;
// it keeps at most a few chunks queued (a few MiB of the figures are its own).
//
//   ./bench/bench_network_memory      (KORVO_BENCH_STANDINS; a Release build gives the figures)

#include "database/database.h"
#include "pages/auth/login_widget.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "bench/bench_support.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/http_client.h"
#include "utils/preferences.h"
#include "utils/preload_initializations.h"
#include "utils/process_stats.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace korvo;
using Json = nlohmann::ordered_json;

using korvo::bench::json;
using korvo::bench::waitFor;

namespace {

const QString kVin = QStringLiteral("5GAKRBKD0HJ216562");

long statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ':';
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// Sets the peak (VmHWM) back to the memory resident now.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

struct Figures
{
    long peakKb = 0;
    qint64 ms = 0;
    std::string result;
};

// Runs `call` (which returns its result once it has ended) and measures it.
Figures measure(const std::function<std::string()> &call)
{
    const bool reset = resetPeak();
    if (std::getenv("KORVO_BENCH_VERBOSE"))
        std::printf("  resident before: %.1f MiB\n", double(statusKilobytes("VmRSS")) / 1024);
    QElapsedTimer took;
    took.start();
    Figures figures;
    figures.result = call();
    figures.ms = took.elapsed();
    figures.peakKb = reset ? statusKilobytes("VmHWM") : -1;
    net::cancelPendingRequests();
    MyHttpOverrides::createHttpClient().clearConnectionCache();
    waitFor([] { return false; }, 300);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + QStringLiteral("/Documents")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The services on their own thread and event loop.
    QThread serviceThread;
    auto *serviceContext = new QObject;
    serviceContext->moveToThread(&serviceThread);
    QObject::connect(&serviceThread, &QThread::finished, serviceContext, &QObject::deleteLater);
    serviceThread.start();
    std::unique_ptr<test::StandIn> backend, middleware;
    QMetaObject::invokeMethod(
        serviceContext,
        [&] {
            backend = std::make_unique<test::StandIn>();
            middleware = std::make_unique<test::StandIn>();
            middleware->on("GET", "/api/vindecipher/vin-decode/" + kVin.toUtf8(), json({{"status", "success"}}));
            test::Answer endless;
            endless.chunkBytes = 1 << 20;
            endless.endlessChunks = true;
            backend->setFallback(endless);
        },
        Qt::BlockingQueuedConnection);
    test::pointDeploymentAt(test::StandIns{backend.get(), middleware.get()});

    sardel::AppHost::initForTests(nullptr, nullptr, QStringLiteral(KORVO_SOURCE_DIR "/assets"));
    auto &texts = sardel::Translations::instance();
    texts.setTables(LocalizationService::keys());
    texts.setLocale({QStringLiteral("en"), QStringLiteral("US")});

    auto &providers = sardel::Providers::instance();
    providers.add<AppProvider>("AppProvider", [] { return std::make_unique<AppProvider>(); });
    providers.add<DBProvider>("DBProvider", [] { return std::make_unique<DBProvider>(); });
    AppProvider &state = providers.lookup<AppProvider>();
    state.userAgent = QStringLiteral("Korvo bench");
    state.firebaseUid = QStringLiteral("uid-bench");
    state.userEmail = QStringLiteral("ann@example.com");
    state.isOnline = true;
    DBProvider &store = providers.lookup<DBProvider>();
    store.setDatabase(test::await(Database::bootstrap(home.path() + QStringLiteral("/Documents"))));
    store.setUserEmail(state.userEmail);

    sardel::AppRootSettings settings;
    settings.routes.emplace_back(QStringLiteral("/"), [] { return new QWidget(); });
    sardel::AppRoot root(settings);
    root.resize(1400, 900);
    root.show();
    sardel::Navigator *navigator = root.navigator();
    auto *login = new LoginWidget([] {});
    navigator->push(login);
    // At rest is after a first ordinary answer: the network side is set up then.
    if (!test::await(state.decipherValidate(kVin))) {
        std::fprintf(stderr, "bench_network_memory: the stand-in's VIN check did not answer\n");
        return 1;
    }
    waitFor([] { return false; }, 500);

    const long restKb = statusKilobytes("VmRSS");
    std::printf("at rest: %.1f MiB resident\n", double(restKb) / 1024);

    const auto report = [&](const char *name, const Figures &f) {
        if (f.peakKb < 0)
            std::printf("%-18s peak not readable (no /proc/self/clear_refs); ended after %lld ms with %s\n", name,
                        static_cast<long long>(f.ms), f.result.c_str());
        else
            std::printf("%-18s peak %.1f MiB resident (%+.1f MiB over rest), ended after %lld ms with %s\n", name,
                        double(f.peakKb) / 1024, double(f.peakKb - restKb) / 1024, static_cast<long long>(f.ms),
                        f.result.c_str());
    };

    report("account summary", measure([&] {
               return test::outcomeOf(state.getSearchPage(true), [](bool ok) { return std::string(ok ? "true" : "false"); });
           }));

    report("sign-in", measure([&] {
               auto *email = login->findChild<QLineEdit *>(QStringLiteral("loginEmail"));
               auto *password = login->findChild<QLineEdit *>(QStringLiteral("loginPassword"));
               auto *submitBox = login->findChild<QWidget *>(QStringLiteral("signInSubmit"));
               auto *submit = submitBox ? qobject_cast<QAbstractButton *>(submitBox) : nullptr;
               if (submitBox && !submit)
                   submit = submitBox->findChild<QAbstractButton *>();
               if (!email || !password || !submit)
                   return std::string("no sign-in form");
               email->setText(QStringLiteral("ann@example.com"));
               password->setText(QStringLiteral("secret"));
               submit->click();
               waitFor([&] { return login->screen()->isLoading(); }, 5000);
               if (!waitFor([&] { return !login->screen()->isLoading(); }, 60000))
                   return std::string("still waiting after 60 s");
               auto *message = login->findChild<QLabel *>(QStringLiteral("loginMessage"));
               return "the message \"" + (message ? message->text().toStdString() : std::string()) + "\"";
           }));

    report("upcoming search", measure([&] {
               return test::outcomeOf(state.upcomingServices(1000, kVin),
                                      [](const OkMessage &r) { return (r.ok ? "ok " : "failed: ") + r.message.toStdString(); });
           }));

    net::cancelPendingRequests();
    QMetaObject::invokeMethod(
        serviceContext,
        [&] {
            backend.reset();
            middleware.reset();
        },
        Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    return 0;
}
