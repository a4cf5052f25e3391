#include "models/decode_brain.h"

#include "models/decoder/asset_files.h"
#include "predictors/model_reader.h"
#include "utils/helpers.h"

#include <QCoroFuture>
#include <QFutureInterface>
#include <QtConcurrentRun>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <stop_token>

namespace korvo {

namespace fs = std::filesystem;

namespace {

using decoder::AssetCipher;
using decoder::assetCipher;
using decoder::datasetName;
using decoder::decipher;

// A model map its lists and their rows (depth 3).
constexpr int kModelDepth = 3;

nlohmann::ordered_json modelFrom(const AssetCipher &cipher, const std::string &content, const std::string &name)
{
    auto stored = decoder::parseJson(content, name, kModelDepth);
    if (!stored.is_object())
        throw DecodeError(name + " is not a JSON object");
    if (stored.size() > quillon::Limits{}.maxKeys)
        throw DecodeError(name + " has more keys than a model needs");
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    for (auto &entry : stored.items())
        map[decipher(cipher, entry.key())] = std::move(entry.value());
    return map;
}

// The predictor of model file n, built as its text is parsed: no document of the
// model is ever held, only the predictor's compact lists.
std::unique_ptr<quillon::Classifier> classifierFrom(const AssetCipher &cipher, const fs::path &path, int n,
                                                   std::stop_token stop = {})
{
    const bool isTree = n <= DecodeBrain::driveTypeClassifier;
    return quillon::readModel(decoder::readFile(path), isTree ? quillon::ModelKind::tree : quillon::ModelKind::neighbors,
                              [&cipher](const std::string &key) { return decipher(cipher, key); }, {},
                              std::move(stop));
}

// Gives the pages freed after a model is built back to the system. The file text
// and the parser's scratch are freed at once, but the allocator keeps them in the
// worker thread's arena, where nothing else of the program would reuse them.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Finished when the running initialize() ends; a fresh one for each run.
QFutureInterface<void> &initializing()
{
    static QFutureInterface<void> running;
    return running;
}

// Triggered to give up the running initialize(); a fresh one for each run.
std::stop_source &loadingStop()
{
    static std::stop_source stop;
    return stop;
}

// Ends the running initialize() however it leaves: done, failed or cancelled.
struct InitializingScope
{
    InitializingScope()
    {
        initializing() = QFutureInterface<void>();
        initializing().reportStarted();
    }
    ~InitializingScope() { initializing().reportFinished(); }
    InitializingScope(const InitializingScope &) = delete;
    InitializingScope &operator=(const InitializingScope &) = delete;
};

bool s_buildsInBackground = false;

// The models' own worker, owned by the application: going with it, it waits
// for the model being built, which a quit has cancelled by then.
QThreadPool &modelBuilder()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return *pool;
}

// The nice value of the calling thread; `fallback` when it cannot be read.
int threadNice(int fallback)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    return errno == 0 ? nice : fallback;
}

// Ten steps nicer than the UI thread (`uiNice`) for the calling thread only, a
// thread of modelBuilder(), which does nothing else: it gets about a tenth of
// a processor it shares with the UI thread, the requests or the services
// answering them, and all of it while they wait. Never less nice than it is.
void yieldToTheWindow(int uiNice)
{
    const int target = std::min(19, uiNice + 10);
    if (threadNice(target) < target)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), target);
}

} // namespace


std::array<std::unique_ptr<quillon::Classifier>, DecodeBrain::kSlotCount> &DecodeBrain::filledSlots()
{
    static std::array<std::unique_ptr<quillon::Classifier>, kSlotCount> filled;
    return filled;
}

const quillon::Classifier *DecodeBrain::classifier(int slot)
{
    if (slot < 1 || slot > kSlotCount)
        return nullptr;
    return filledSlots()[static_cast<std::size_t>(slot - 1)].get();
}

void DecodeBrain::setBuildsInBackground(bool background)
{
    s_buildsInBackground = background;
}

bool DecodeBrain::isInitializing()
{
    return initializing().isRunning();
}

QCoro::Task<void> DecodeBrain::untilInitialized()
{
    if (!isInitializing())
        co_return;
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    QFuture<void> done = initializing().future();
    co_await done;
}

void DecodeBrain::cancelInitialization()
{
    // Said here, not where the loading notices: after a quit no event loop
    // resumes it.
    if (isInitializing() && !loadingStop().stop_requested())
        printl("Decoder initialization cancelled", LogType::warning);
    loadingStop().request_stop();
}

QCoro::Task<void> DecodeBrain::initialize()
{
    const InitializingScope scope;
    loadingStop() = std::stop_source();
    const std::stop_token stop = loadingStop().get_token();
    // Quitting must not wait for the models: the models' worker waits for the
    // model being built when the application goes.
    static bool cancelsOnQuit = false;
    if (QCoreApplication *app = QCoreApplication::instance(); app && !cancelsOnQuit) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { cancelInitialization(); });
        cancelsOnQuit = true;
    }
    printl("Initializing Decoder...", LogType::warning);
    const bool inBackground = s_buildsInBackground;
    const int uiNice = threadNice(0);
    for (int n = 1; n <= kSlotCount; ++n) {
        if (stop.stop_requested())
            co_return;
        // Reading, deciphering and building a model takes long enough to freeze
        // the window: it runs on a worker, and only the finished model is put in
        // its slot here, on the UI thread.
        const std::string name = datasetName("first_dataset", n);
        const AssetCipher cipher = assetCipher();
        const fs::path path = DecodeBrain::assetFile(name);
        struct Built
        {
            // Shared so the result can be copied out of the future; moved into its slot.
            std::shared_ptr<std::unique_ptr<quillon::Classifier>> classifier;
            std::string error;
            bool cancelled = false;
        };
        const auto build = [cipher, path, n, stop, inBackground, uiNice]() -> Built {
            if (inBackground)
                yieldToTheWindow(uiNice);
            try {
                auto holder =
                    std::make_shared<std::unique_ptr<quillon::Classifier>>(classifierFrom(cipher, path, n, stop));
                releaseFreedMemory();
                return {std::move(holder), {}};
            } catch (const quillon::Cancelled &) {
                // Nothing of the half-built model is kept.
                releaseFreedMemory();
                return {nullptr, {}, true};
            } catch (const std::exception &error) {
                releaseFreedMemory();
                return {nullptr, error.what()};
            }
        };
        // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
        QFuture<Built> building = QtConcurrent::run(&modelBuilder(), build);
        const Built built = co_await building;
        if (built.cancelled || stop.stop_requested()) {
            // A model finished just as the stop came is not put in its slot
            // either: after a cancel the slots stay as they were.
            co_return;
        }
        if (!built.classifier) {
            // A model that cannot be built ends the sequence; the console says which file and why.
            printl("The decoder cannot use " + name + ": " + built.error, LogType::error);
            throw DecodeError(built.error);
        }
        filledSlots()[static_cast<std::size_t>(n - 1)] = std::move(*built.classifier);
    }
    printl("Model Initialization Complete ...", LogType::success);
}

std::unique_ptr<quillon::Classifier> DecodeBrain::buildClassifier(int n)
{
    if (n < 1 || n > kSlotCount)
        throw DecodeError("there is no model file " + std::to_string(n));
    auto classifier = classifierFrom(assetCipher(), assetFile(datasetName("first_dataset", n)), n);
    releaseFreedMemory();
    return classifier;
}

QCoro::Task<nlohmann::ordered_json> loadModel(int n)
{
    const std::string name = datasetName("first_dataset", n);
    const AssetCipher cipher = assetCipher();
    co_return modelFrom(cipher, decoder::readFile(DecodeBrain::assetFile(name)), name);
}

} // namespace korvo
