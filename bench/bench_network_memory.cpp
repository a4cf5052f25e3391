// The peak resident memory while a back end answers with endless 1 MiB chunks
// ("Transfer-Encoding: chunked") as fast as loopback takes them, against the
// program at rest: for the account summary, the sign-in and the upcoming-services
// search, each with the time it took to reach its failure result and that result.
// Then the same for answers under the size cap of hostile shapes (nested millions
// of levels deep, a map of 10^6 keys, millions of values, a text or a number of
// 7 MB, repeated keys, invalid UTF-8) as the account summary and the sign-in,
// each also with the longest time the event loop went without a turn while the
// answer was read (the window answers no click meanwhile) and the memory over
// what the process held when the call started.
// The stand-in runs on a thread of its own, so it writes while the program reads;
// it keeps at most a few chunks queued (a few MiB of the figures are its own).
//
//   ./bench/bench_network_memory [--only TEXT]   (KORVO_BENCH_STANDINS; a Release build gives the figures)
// --only runs the shapes whose names hold TEXT, and none of the endless answers.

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
#include "tests/support/answer_shapes.h"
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
#include <QTimer>

#include <algorithm>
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
    long startKb = 0; // resident when the call starts
    long peakKb = 0;
    qint64 ms = 0;
    qint64 stallMs = 0; // the longest the event loop went without a turn
    std::string result;
};

// The longest gap between the turns of the event loop while it lives: a timer
// that asks for a turn every millisecond notes how late each one comes.
class StallWatch
{
public:
    StallWatch()
    {
        m_since.start();
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.restart());
        });
        m_tick.start(1);
    }
    qint64 longestMs() { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Runs `call` (which returns its result once it has ended) and measures it.
Figures measure(const std::function<std::string()> &call)
{
    const bool reset = resetPeak();
    Figures figures;
    figures.startKb = statusKilobytes("VmRSS");
    QElapsedTimer took;
    took.start();
    {
        StallWatch stalls;
        figures.result = call();
        figures.stallMs = stalls.longestMs();
    }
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

    const auto report = [&](const std::string &label, const Figures &f) {
        const char *name = label.c_str();
        if (f.peakKb < 0)
            std::printf("%-18s peak not readable (no /proc/self/clear_refs); ended after %lld ms with %s\n", name,
                        static_cast<long long>(f.ms), f.result.c_str());
        else
            std::printf("%-18s peak %.1f MiB resident (%+.1f MiB over rest, %+.1f MiB over its start), ended after "
                        "%lld ms (the longest stall %lld ms) with %s\n",
                        name, double(f.peakKb) / 1024, double(f.peakKb - restKb) / 1024,
                        double(f.peakKb - f.startKb) / 1024, static_cast<long long>(f.ms),
                        static_cast<long long>(f.stallMs), f.result.c_str());
    };

    const auto signIn = [&] {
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
        const QString shown = message ? message->text() : QString();
        return "the message \"" + (shown.size() > 60 ? shown.left(20).toStdString() + "...(" + std::to_string(shown.size())
                                                         + " characters)"
                                                   : shown.toStdString())
               + "\"";
    };
    const auto summary = [&] {
        return test::outcomeOf(state.getSearchPage(true), [](bool ok) { return std::string(ok ? "true" : "false"); });
    };

    std::string only;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
    if (only.empty()) {
        report("account summary", measure(summary));
        report("sign-in", measure(signIn));
        report("upcoming search", measure([&] {
                   return test::outcomeOf(state.upcomingServices(1000, kVin), [](const OkMessage &r) {
                       return (r.ok ? "ok " : "failed: ") + r.message.toStdString();
                   });
               }));
    }

    // Answers under the size cap, as the account summary and as the sign-in.
    // Each is made just before it is served and only the stand-in holds it
    // then: "over its start" is the program's own cost, with the few MiB the
    // stand-in's thread keeps on their way out.
    const auto repeated = [](const QByteArray &piece, qsizetype times) {
        QByteArray text;
        text.reserve(piece.size() * times);
        for (qsizetype i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const auto list = [&](const QByteArray &element, qsizetype count) {
        QByteArray text = repeated(element + ',', count);
        text.chop(1);
        return '[' + text + ']';
    };
    const std::vector<std::pair<std::string, std::function<QByteArray()>>> shapes = {
        {"4,000,000 [ then ]", [] { return QByteArray(4'000'000, '[') + QByteArray(4'000'000, ']'); }},
        {"1,300,000 nested maps", [&] { return repeated("{\"a\":", 1'300'000) + "{}" + QByteArray(1'300'000, '}'); }},
        {"200,000 [ in profile",
         [] {
             return "{\"status\":\"success\",\"data\":{\"profile\":" + QByteArray(200'000, '[') + QByteArray(200'000, ']')
                    + ",\"total_credit\":1}}";
         }},
        {"a map of 10^6 keys", [] { return test::shapes::wideObject(1'000'000); }},
        {"4,000,000 numbers", [&] { return list("0", 4'000'000); }},
        {"2,600,000 empty maps", [&] { return list("{}", 2'600'000); }},
        {"1,300,000 repeated keys", [&] { return '{' + repeated("\"a\":0,", 1'300'000) + "\"a\":1}"; }},
        {"200,000 keys of 30 letters",
         [] {
             QByteArray text = "{";
             for (int i = 0; i < 200'000; ++i)
                 text += (i ? ",\"" : "\"") + QByteArray::number(i).rightJustified(30, 'k') + "\":0";
             return text + '}';
         }},
        {"240,000 values in lists of 8", [&] { return list(list("0", 7), 30'000); }},
        {"a text of 7 MB", [] { return "{\"status\":\"fail\",\"msg\":\"" + QByteArray(7 << 20, 'x') + "\"}"; }},
        {"a text of 256 KiB", [] { return "{\"status\":\"fail\",\"msg\":\"" + QByteArray(256 * 1024, 'x') + "\"}"; }},
        {"a number of 7 MB",
         [] {
             return "{\"status\":\"success\",\"data\":{\"profile\":false,\"total_credit\":" + QByteArray(7 << 20, '9')
                    + "}}";
         }},
        {"invalid UTF-8", [] { return "{\"status\":\"fail\",\"msg\":\"" + QByteArray(7 << 20, '\xC3') + "\"}"; }},
    };
    for (const auto &[shape, make] : shapes) {
        if (!only.empty() && shape.find(only) == std::string::npos)
            continue;
        QByteArray body = make();
        const double megabytes = double(body.size()) / 1e6;
        QMetaObject::invokeMethod(
            serviceContext,
            [&] {
                test::Answer answer;
                answer.body = std::move(body);
                backend->on("POST", "//api/search-page", answer);
                backend->on("POST", "//api/login", answer);
            },
            Qt::BlockingQueuedConnection);
        body = QByteArray();
        std::printf("%s (%.1f MB):\n", shape.c_str(), megabytes);
        report("  account summary", measure(summary));
        report("  sign-in", measure(signIn));
    }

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
