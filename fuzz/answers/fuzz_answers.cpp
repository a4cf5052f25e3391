// Feeds arbitrary answers to the back-end and middleware calls of AppProvider:
// every row runs as the app runs it, with the network replaced by replies made
// from the input. A row may end in any failure a caller catches (a
// std::exception); a crash, a sanitizer report, a leak or a row that never ends
// is a finding.
//
// Input: the row's name on the first line, then the answers to its requests in
// the order they are sent, separated by a line "%%". An answer that starts with
// a line "#NNN" has that HTTP status (else 200); an answer that is exactly
// "#drop" is a connection that fails. Requests beyond the last answer fail as
// refused connections. The log calls a row makes on the side are answered apart.

#include "config/config.h"
#include "models/offline_user.h"
#include "providers/app_provider.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/providers.h"
#include "utils/helpers.h"
#include "utils/preload_initializations.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

using namespace korvo;

namespace {

struct Answer
{
    int status = 200;
    bool drop = false;
    QByteArray body;
};

std::deque<Answer> s_answers;
bool s_logRow = false;
int s_liveReplies = 0;

// A reply made from memory: headers at once, then the body in one piece.
class MemoryReply final : public QNetworkReply
{
public:
    MemoryReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, Answer answer,
                QObject *parent)
        : QNetworkReply(parent)
        , m_answer(std::move(answer))
    {
        ++s_liveReplies;
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QTimer::singleShot(0, this, [this] { deliver(); });
    }
    ~MemoryReply() override { --s_liveReplies; }

    void abort() override
    {
        if (isFinished())
            return;
        fail(QNetworkReply::OperationCanceledError);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return qint64(m_answer.body.size()) - m_offset + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 left = qint64(m_answer.body.size()) - m_offset;
        if (left <= 0)
            return isFinished() ? -1 : 0;
        const qint64 count = std::min(left, maxSize);
        std::memcpy(data, m_answer.body.constData() + m_offset, std::size_t(count));
        m_offset += count;
        return count;
    }

private:
    void deliver()
    {
        if (isFinished())
            return;
        if (m_answer.drop) {
            fail(QNetworkReply::RemoteHostClosedError);
            return;
        }
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_answer.status);
        setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        setHeader(QNetworkRequest::ContentLengthHeader, qint64(m_answer.body.size()));
        Q_EMIT metaDataChanged();
        if (!m_answer.body.isEmpty()) {
            Q_EMIT readyRead();
            Q_EMIT downloadProgress(m_answer.body.size(), m_answer.body.size());
        }
        setFinished(true);
        Q_EMIT finished();
    }

    void fail(QNetworkReply::NetworkError error)
    {
        setError(error, QStringLiteral("failed"));
        setFinished(true);
        Q_EMIT errorOccurred(error);
        Q_EMIT finished();
    }

    Answer m_answer;
    qint64 m_offset = 0;
};

class MemoryNetwork final : public QNetworkAccessManager
{
protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *) override
    {
        Answer answer;
        const QString path = request.url().path();
        const bool isLog = path.endsWith(QLatin1String("/api/logs")) || path.endsWith(QLatin1String("/api/crash_logs"));
        if (isLog && !s_logRow) {
            // The logs other rows send on the side are rows of their own: they
            // take none of this row's answers.
            answer.body = QByteArrayLiteral("{\"status\":\"success\"}");
        } else if (s_answers.empty()) {
            answer.drop = true;
        } else {
            answer = std::move(s_answers.front());
            s_answers.pop_front();
        }
        return new MemoryReply(operation, request, std::move(answer), this);
    }
};

using Row = std::function<QCoro::Task<>(AppProvider &)>;

const QString kVin = QStringLiteral("5GAKRBKD0HJ216562");

// Each row with the arguments a screen would give it.
const std::map<std::string, Row> &rows()
{
    static const std::map<std::string, Row> table = {
        {"search-page", [](AppProvider &app) -> QCoro::Task<> { co_await app.getSearchPage(true); }},
        {"register", [](AppProvider &app) -> QCoro::Task<> {
             OfflineUser waiting;
             waiting.email = "new@example.test";
             waiting.password = "secret";
             waiting.phone = "5551234";
             app.registeredUser = waiting;
             co_await app.registerUser(QStringLiteral("new@example.test"), QStringLiteral("secret"));
         }},
        {"home-collection", [](AppProvider &app) -> QCoro::Task<> { co_await app.postUserDetailsToDB(); }},
        {"update-profile", [](AppProvider &app) -> QCoro::Task<> {
             co_await app.updateUserProfile(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("555"));
         }},
        {"delete-account", [](AppProvider &app) -> QCoro::Task<> { co_await app.deleteUserAccount(); }},
        {"reports", [](AppProvider &app) -> QCoro::Task<> { co_await app.getUserReports(); }},
        {"orders", [](AppProvider &app) -> QCoro::Task<> { co_await app.getUserOrders(); }},
        {"plans", [](AppProvider &app) -> QCoro::Task<> { co_await app.getPlans(); }},
        {"log", [](AppProvider &app) -> QCoro::Task<> { co_await app.createLog(QStringLiteral("fuzz")); }},
        {"crash-log", [](AppProvider &app) -> QCoro::Task<> { co_await app.createCrashLog(QStringLiteral("fuzz")); }},
        {"live-chat", [](AppProvider &app) -> QCoro::Task<> { co_await app.getLiveChatConfig(); }},
        {"ticket", [](AppProvider &app) -> QCoro::Task<> {
             co_await app.openFreshdeskTicket(QStringLiteral("text"), QStringLiteral("555"), QStringLiteral("subject"));
         }},
        {"validate", [](AppProvider &app) -> QCoro::Task<> { co_await app.validateVIN(kVin); }},
        {"raw-decode", [](AppProvider &app) -> QCoro::Task<> { co_await app.rawVinDecode(kVin); }},
        {"decode-report", [](AppProvider &app) -> QCoro::Task<> {
             const nlohmann::ordered_json flat = co_await app.getUserDecodeReport(kVin);
             if (flat.is_object() && !flat.contains("status"))
                 (void)Vehicle::fromUserDecodeR(flat);
         }},
        {"sale-history", [](AppProvider &app) -> QCoro::Task<> { co_await app.getSaleHistory(app.beginLookup(), kVin); }},
        {"auction", [](AppProvider &app) -> QCoro::Task<> { co_await app.getAuctionDecode(app.beginLookup(), kVin); }},
        {"plate", [](AppProvider &app) -> QCoro::Task<> { co_await app.decodePlate(QStringLiteral("ABC123")); }},
        {"classic-years", [](AppProvider &app) -> QCoro::Task<> { co_await app.getClassicYears(); }},
        {"classic-makes", [](AppProvider &app) -> QCoro::Task<> { co_await app.getClassicMakes(QStringLiteral("1965")); }},
        {"classic-series", [](AppProvider &app) -> QCoro::Task<> {
             co_await app.getClassicSeries(QStringLiteral("1965"), QStringLiteral("Ford"));
         }},
        {"classic-models", [](AppProvider &app) -> QCoro::Task<> {
             co_await app.getClassicModels(QStringLiteral("1965"), QStringLiteral("Ford"), QStringLiteral("Mustang"));
         }},
        {"classic-decode", [](AppProvider &app) -> QCoro::Task<> {
             app.vin = QStringLiteral("5R07C123456");
             co_await app.getClassicDecode();
         }},
        {"classic-manual", [](AppProvider &app) -> QCoro::Task<> {
             co_await app.submitManualClassicReport(QStringLiteral("Ford"), QStringLiteral("Mustang"),
                                                    QStringLiteral("5R07C123456"), QStringLiteral("1965"));
         }},
        {"classic-report", [](AppProvider &app) -> QCoro::Task<> {
             ClassicVehicle classic;
             classic.vin = "5R07C123456";
             classic.year = "1965";
             classic.make = "Ford";
             classic.model = "Mustang";
             classic.modelId = "12";
             classic.series = "GT";
             app.currentLookup().showClassicVehicle(classic);
             co_await app.generateClassicReport();
         }},
        {"suggestions", [](AppProvider &app) -> QCoro::Task<> { co_await app.getSagecore(app.beginLookup(), app.vin); }},
        {"generate", [](AppProvider &app) -> QCoro::Task<> { co_await app.generateReport(); }},
        {"upcoming", [](AppProvider &app) -> QCoro::Task<> { co_await app.upcomingServices(42000, kVin); }},
        {"decode-vin", [](AppProvider &app) -> QCoro::Task<> { co_await app.decodeVIN(app.beginLookup(), kVin); }},
        {"search", [](AppProvider &app) -> QCoro::Task<> { co_await app.searchCar(kVin); }},
    };
    return table;
}

// The state a signed-in user has when a screen starts a row.
void prepare(AppProvider &app)
{
    app.isOnline = true;
    // A lookup of its own: what the row before left on show goes.
    const Lookup fresh = app.beginLookup();
    fresh.setLoading(false);
    app.incorrectVin = false;
    app.reportGenerating = false;
    app.isKm = false;
    app.vin = kVin;
    app.userEmail = QStringLiteral("user@example.test");
    app.firebaseUid = QStringLiteral("uid-7");
    app.userAgent = QStringLiteral("Korvo fuzz");
    app.selectedStateCode = QStringLiteral("NY");
    app.licensePlate.clear();
    fresh.showClassicVehicle(std::nullopt);
    fresh.showVehicle(std::nullopt);
    app.registeredUser.reset();
    app.glowmothReport.reset();
    app.plans.clear();
    app.orders.clear();
    fresh.setSuggestions({});
    app.userReports.clear();
}

bool s_done = false;

QCoro::Task<> runRow(const Row &row, AppProvider &app)
{
    try {
        co_await row(app);
    } catch (const std::exception &) {
        // every caller of a row catches these: its failure result
    }
    s_done = true;
}

sardel::ManualClock s_clock;
AppProvider *s_app = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const auto home = std::filesystem::temp_directory_path() / ("korvo-fuzz-answers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The shipped deployment file: its ciphers decipher its keys.
    setenv("KORVO_DEPLOYMENT", KORVO_SOURCE_DIR "/deploy/deployment.json", 1);
    reloadConfig();
    // Console lines would drown libFuzzer's own.
    setLogSink([](const std::string &) {});
    // Lives to the end of the process: libFuzzer ends it with exit().
    new QApplication(*argc, *argv);
    sardel::Clock::setCurrent(&s_clock);
    MyHttpOverrides::useHttpClient(new MemoryNetwork);
    sardel::Providers::instance().add<AppProvider>("AppProvider", [] { return std::make_unique<AppProvider>(); });
    s_app = &sardel::Providers::instance().lookup<AppProvider>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Answers of the back end are far smaller; the cap on answer sizes is the
    // HTTP layer's, not a reader's.
    if (size > 65536)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t nameEnd = input.find('\n');
    const auto row = rows().find(input.substr(0, nameEnd));
    if (row == rows().end())
        return -1;
    s_answers.clear();
    if (nameEnd != std::string::npos) {
        const std::string rest = input.substr(nameEnd + 1);
        std::size_t from = 0;
        for (;;) {
            const std::size_t cut = rest.find("\n%%\n", from);
            std::string text = rest.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
            Answer answer;
            if (text == "#drop") {
                answer.drop = true;
            } else {
                if (text.size() >= 4 && text[0] == '#' && (text.size() == 4 || text[4] == '\n')) {
                    answer.status = std::atoi(text.substr(1, 3).c_str());
                    text.erase(0, std::min<std::size_t>(text.size(), 5));
                }
                answer.body = QByteArray::fromStdString(text);
            }
            s_answers.push_back(std::move(answer));
            if (cut == std::string::npos)
                break;
            from = cut + 4;
        }
    }

    s_logRow = row->first == "log" || row->first == "crash-log";
    prepare(*s_app);
    s_done = false;
    QCoro::Task<> running = runRow(row->second, *s_app);
    // Pauses of the rows run on the manual clock; the turns are bounded, so a
    // row that waits for ever is reported instead of stalling the run.
    int settled = 0;
    for (int turn = 0; turn < 4000 && settled < 8; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (s_done && s_liveReplies == 0) {
            // Whatever the row left on the clock (a snackbar's end) runs out too.
            ++settled;
            s_clock.advance(60000);
        } else if (turn % 4 == 3) {
            s_clock.advance(1000);
        }
    }
    if (!s_done) {
        std::fprintf(stderr, "fuzz_answers: the row \"%s\" did not end\n", row->first.c_str());
        std::abort();
    }
    s_answers.clear();
    return 0;
}
