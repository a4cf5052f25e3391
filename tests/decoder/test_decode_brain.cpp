/*
 * Exercises the VIN decoder over a temporary asset tree that the fixture fills through enc under
 * the deployment file's asset cipher: model maps with enciphered keys, label lists with enciphered
 * entries, and CSV tables enciphered whole. DecodeBrain::initialize reads the twelve model files
 * in order into classifier slots, while decodeVIN reads the tables and label files afresh on every
 * call, answering from table rows where they match and from the slots otherwise. DecodeBrain keeps
 * static state, so SetUp and TearDown reset it along with the log sink. Its coroutines are driven
 * by run and captureVoid, which start a task and wait until it has ended.
 */
#include "models/decode_brain.h"

#include "config/config.h"
#include "models/base_vin.h"
#include "predictors/neighbors.h"
#include "predictors/tree.h"
#include "tests/support/test_support.h"
#include "utils/helpers.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using korvo::DecodeBrain;

namespace {

// Test cipher only; the shipped key lives in the deployment file.
const std::string kKeyHex = "000102030405060708090a0b0c0d0e0f";
// kKeyHex and kIvHex go both into the deployment file's asset_cipher and into enc, so every asset
// the tests write deciphers; a deployment with another IV makes deciphering fail.
const std::string kIvHex = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
// kVin contains KRBKD, the pattern of rows in tables 1 and 3, and begins with the 5GAKRBKD prefix
// of table 2; the tests expect year 2017 from it.
const std::string kVin = "5GAKRBKD0HJ216562";

// A function-local static that the plain function captureLine can reach; SetUp clears it and
// installs the sink before each test.
std::vector<std::string> &logLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void captureLine(const std::string &line)
{
    logLines().push_back(line);
}

// Every key, label and table the tests write passes through here.
std::string enc(const std::string &plain, const std::string &ivHex = kIvHex)
{
    return korvo::crypto::encipherText(plain, korvo::crypto::TextForm::Base64, *korvo::crypto::decodeHex(kKeyHex),
                                       *korvo::crypto::decodeHex(ivHex));
}

// What a task ended with: a value or an exception, with done set last.
template <typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// Started without being awaited, it runs until the task first suspends; writing done only after
// value or error means a reader that sees done sees a whole outcome.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template <typename T>
Outcome<T> run(QCoro::Task<T> task)
{
    // The coroutine holds its own share of the outcome, so it stays valid if the wait below gives
    // up and the task ends later.
    auto out = std::make_shared<Outcome<T>>();
    capture(std::move(task), out);
    EXPECT_TRUE(korvo::test::waitUntil([&] { return out->done; }));
    // After a timeout the copy has neither value nor error, and done is false.
    return *out;
}

QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    try {
        co_await task;
    } catch (...) {
        // initialize's failures reach nobody; the test looks at the slots.
    }
    *done = true;
}

void runInitialize()
{
    // The same shared ownership as in run, for a task with no value.
    auto done = std::make_shared<bool>(false);
    captureVoid(DecodeBrain::initialize(), done);
    ASSERT_TRUE(korvo::test::waitUntil([&] { return *done; }));
}

// A tree whose root is a leaf winning at `index`; without "classes_" its prediction
// fails with that index, which the decoder reads back as the class.
json leafTree(int index, bool withClasses = false)
{
    // One entry per class up to index, 1.0 at index and 0.0 before it: index 2 gives [0, 0, 1].
    json row = json::array();
    for (int i = 0; i <= index; ++i)
        row.push_back(i == index ? 1.0 : 0.0);
    // With a single node, the root is the leaf and its value row decides the class.
    json map = {{"children_left", {-1}}, {"children_right", {-1}}, {"threshold", {-2.0}},
                {"feature", {-2}},       {"value", {row}}};
    // With a class list the prediction succeeds instead of failing, and handlePredict reads the
    // same index either way, as its test shows.
    if (withClasses)
        map["classes_"] = {index};
    return map;
}

json constantKnn(int cls)
{
    // One fitted point with one label and a single neighbour, so every query finds that point.
    return {{"_fit_X", {json::array({0, 0, 0})}}, {"_y", {0}}, {"n_neighbors", 1}, {"p", 2}, {"classes_", {cls}}};
}

class DecodeBrainTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = fs::path(m_dir.path().toStdString());
        for (const char *d : {"first_dataset", "second_dataset", "third_dataset"})
            fs::create_directories(m_root / d);
        // base_url feeds the logo address in the vehicle tests; asset_cipher deciphers every asset
        // file.
        korvo::test::writeDeploymentFile(json{{"config", {{"base_url", "https://api.example.test/"}}},
                                              {"asset_cipher", {{"key", kKeyHex}, {"iv", kIvHex}}}}
                                             .dump());
        korvo::reloadConfig();
        // The slots are static, so resetting here and in TearDown keeps any slot from outliving a
        // test.
        DecodeBrain::resetForTests();
        DecodeBrain::setAssetRoot(m_root);
        logLines().clear();
        korvo::setLogSink(&captureLine);

        // Models: trees 1..10 answer class n % 3 (tree 3 with a class list), k-NN 11 and 12 answer 1.
        for (int n = 1; n <= 10; ++n)
            writeModel(n, leafTree(n % 3, n == 3));
        writeModel(11, constantKnn(1));
        writeModel(12, constantKnn(2));
        // Entry i of label file n reads "Ln-i", so a decoded value names its source: "L8-1" is
        // entry 1 of label file 8.
        for (int n = 1; n <= 12; ++n)
            writeLabels(n, {"L" + std::to_string(n) + "-0", "L" + std::to_string(n) + "-1", "L" + std::to_string(n) + "-2"});
        // Trim table: name, then pattern; kVin matches both KRBKD rows, and the first, Premium,
        // wins.
        writeTable(1, "EX,AAAAA\nPremium,KRBKD\nOther,KRBKD\n");
        // Make table: VIN prefix, make, model; 5GA would also match kVin but comes after 5GAKRBKD.
        writeTable(2, "1G1,Chevrolet,Malibu\n5GAKRBKD,Buick,Envision\n5GA,Buick,Enclave\n");
        // Engine table: displacement, then pattern; kVin gets "3.6 L".
        writeTable(3, "2.0,AAAAA\n3.6,KRBKD\n");
    }

    void TearDown() override
    {
        korvo::setLogSink(nullptr);
        DecodeBrain::resetForTests();
    }

    void writeFile(const fs::path &relative, const std::string &content)
    {
        // Written beside and renamed, as a replaced asset file would be.
        const fs::path path = m_root / relative;
        const fs::path temporary = path.string() + ".tmp";
        std::ofstream(temporary, std::ios::binary) << content;
        fs::rename(temporary, path);
    }
    void writeModel(int n, const json &map)
    {
        // Only keys are enciphered; values stay plain JSON, in the map's order.
        json stored = json::object();
        for (const auto &[key, value] : map.items())
            stored[enc(key)] = value;
        writeFile(fs::path("first_dataset") / (std::to_string(n) + ".bin"), stored.dump());
    }
    void writeLabels(int n, const std::vector<std::string> &labels)
    {
        // Each label is enciphered on its own, inside a JSON list.
        json stored = json::array();
        for (const auto &label : labels)
            stored.push_back(enc(label));
        writeFile(fs::path("second_dataset") / (std::to_string(n) + ".bin"), stored.dump());
    }
    void writeTable(int n, const std::string &csv)
    {
        // The whole CSV text becomes one cipher text.
        writeFile(fs::path("third_dataset") / (std::to_string(n) + ".bin"), enc(csv));
    }
    void removeLabels(int n) { fs::remove(m_root / "second_dataset" / (std::to_string(n) + ".bin")); }

    json decode(const std::string &vin)
    {
        auto outcome = run(DecodeBrain::decodeVIN(vin));
        // Rethrowing fails the test with the decoder's own exception.
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return *outcome.value;
    }
    bool decodeFails(const std::string &vin)
    {
        return run(DecodeBrain::decodeVIN(vin)).error != nullptr;
    }

    QTemporaryDir m_dir;
    fs::path m_root;
};

} // namespace

TEST_F(DecodeBrainTest, InitializeFillsTwelveSlotsInOrderWithTwoConsoleLines)
{
    for (int slot = 1; slot <= DecodeBrain::kSlotCount; ++slot)
        EXPECT_EQ(DecodeBrain::classifier(slot), nullptr);
    runInitialize();
    for (int slot = 1; slot <= 10; ++slot)
        EXPECT_NE(dynamic_cast<const quillon::DecisionTreeClassifier *>(DecodeBrain::classifier(slot)), nullptr) << slot;
    for (int slot = 11; slot <= 12; ++slot)
        EXPECT_NE(dynamic_cast<const quillon::KNeighborsClassifier *>(DecodeBrain::classifier(slot)), nullptr) << slot;
    ASSERT_EQ(logLines().size(), 2u);
    EXPECT_NE(logLines()[0].find("Initializing Decoder..."), std::string::npos);
    EXPECT_NE(logLines()[0].find(korvo::logSign(korvo::LogType::warning)), std::string::npos);
    EXPECT_NE(logLines()[1].find("Model Initialization Complete ..."), std::string::npos);
    EXPECT_NE(logLines()[1].find(korvo::logSign(korvo::LogType::success)), std::string::npos);
}

// The nice value of each thread of this process, read from /proc.
std::vector<int> threadNiceValues()
{
    std::vector<int> values;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The thread name sits in parentheses and may itself hold spaces or ')', so the last ')'
        // marks its end.
        const auto close = stat.rfind(')');
        // A thread that ends between listing and reading leaves no text to parse and is skipped.
        if (close == std::string::npos)
            continue;
        // Skipping ") " makes the first token field 3, the thread state.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        // Field 19 is the nice value; the text after the name starts at field 3.
        for (int i = 3; i <= 19 && fields >> field; ++i)
            if (i == 19)
                values.push_back(std::stoi(field));
    }
    return values;
}

// The program's start builds the models on a worker that yields to the rest
// (ten steps nicer than the program, as far as that goes); otherwise they are
// built at the program's priority. Either way the slots fill.
TEST_F(DecodeBrainTest, TheStartBuildsTheModelsAtALowerPriority)
{
    // getpriority may rightly return -1, so only errno, cleared first, tells a failure.
    errno = 0;
    // On Linux, PRIO_PROCESS with a thread id reads that thread's nice value.
    const int program = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ASSERT_EQ(errno, 0);
    // Nice values stop at 19: a program at 0 yields at 10, one at 15 only at 19.
    const int yielding = std::min(19, program + 10);
    const auto at = [](int nice) {
        const auto values = threadNiceValues();
        return std::count(values.begin(), values.end(), nice);
    };
    runInitialize();
    EXPECT_NE(DecodeBrain::classifier(12), nullptr);
    const auto before = at(yielding);
    // When the program already runs at 19 there is no nicer value to tell apart, so the counts are
    // not checked.
    if (yielding != program) {
        EXPECT_EQ(before, 0);
    }
    DecodeBrain::setBuildsInBackground(true);
    // The guard restores foreground builds even when an assertion below leaves the test early.
    const auto usual = qScopeGuard([] { DecodeBrain::setBuildsInBackground(false); });
    runInitialize();
    EXPECT_NE(DecodeBrain::classifier(12), nullptr);
    if (yielding != program) {
        // Exactly one thread, the build worker, runs at the nicer value after the background run.
        EXPECT_EQ(at(yielding), 1);
    }
    // The UI thread keeps its priority.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), program);
}

TEST_F(DecodeBrainTest, ACancelStopsInsideTheModelBeingBuiltAndLeavesWholeSlots)
{
    // Model 2 carries a long list under a key no model reads: still a valid
    // model, but one whose build is under way when the cancel comes.
    json slow = leafTree(2);
    slow["padding"] = json(std::vector<int>(1000000, 0));
    writeModel(2, slow);

    auto done = std::make_shared<bool>(false);
    captureVoid(DecodeBrain::initialize(), done);
    // A filled slot 1 means the build has moved on to model 2.
    ASSERT_TRUE(korvo::test::waitUntil([] { return DecodeBrain::classifier(1) != nullptr; }, 30000));
    auto waited = std::make_shared<bool>(false);
    // A waiter started before the cancel must be released by it too.
    captureVoid(DecodeBrain::untilInitialized(), waited);
    DecodeBrain::cancelInitialization();

    // The bound only proves that it ends; how fast is the bench's business.
    ASSERT_TRUE(korvo::test::waitUntil([&] { return *done && *waited; }, 30000));
    EXPECT_FALSE(DecodeBrain::isInitializing());
    EXPECT_NE(DecodeBrain::classifier(1), nullptr);
    // No slot holds a half-built model: slot 1 stays filled and the rest stay empty.
    for (int slot = 2; slot <= DecodeBrain::kSlotCount; ++slot)
        EXPECT_EQ(DecodeBrain::classifier(slot), nullptr) << slot;
    // The second line reports the cancel in place of the completion line.
    ASSERT_EQ(logLines().size(), 2u);
    EXPECT_NE(logLines()[1].find("Decoder initialization cancelled"), std::string::npos) << logLines()[1];

    // Nothing was left behind that a later run would trip over.
    writeModel(2, leafTree(2));
    logLines().clear();
    runInitialize();
    for (int slot = 1; slot <= DecodeBrain::kSlotCount; ++slot)
        EXPECT_NE(DecodeBrain::classifier(slot), nullptr) << slot;
    ASSERT_EQ(logLines().size(), 2u);
    EXPECT_NE(logLines()[1].find("Model Initialization Complete ..."), std::string::npos);
    EXPECT_EQ(decode(kVin)["valid"], true);
}

TEST_F(DecodeBrainTest, ACancelWhenNothingIsLoadingChangesNothing)
{
    // A cancel with no build running is not kept for the next initialize, which fills every slot.
    DecodeBrain::cancelInitialization();
    runInitialize();
    for (int slot = 1; slot <= DecodeBrain::kSlotCount; ++slot)
        EXPECT_NE(DecodeBrain::classifier(slot), nullptr) << slot;
}

TEST_F(DecodeBrainTest, InitializeStopsAtTheFirstBadFile)
{
    // Model 5 holds a key that is not Base64 and so cannot be deciphered; the slots before it keep
    // their models and every later one stays empty, so loading stops there rather than skipping
    // the file.
    writeFile("first_dataset/5.bin", "{\"" + enc("children_left") + "\": [1], \"not base64!\": 1}");
    runInitialize();
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_NE(DecodeBrain::classifier(slot), nullptr) << slot;
    for (int slot = 5; slot <= 12; ++slot)
        EXPECT_EQ(DecodeBrain::classifier(slot), nullptr) << slot;
    // No completion line; an error line names the file.
    ASSERT_EQ(logLines().size(), 2u);
    EXPECT_NE(logLines()[0].find("Initializing Decoder..."), std::string::npos);
    EXPECT_NE(logLines()[1].find(korvo::logSign(korvo::LogType::error)), std::string::npos);
    EXPECT_NE(logLines()[1].find("first_dataset/5.bin"), std::string::npos);
}

TEST_F(DecodeBrainTest, HostileModelFilesAreRefusedWithAConsoleError)
{
    // 200000 levels of nested lists, opened and then closed.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    json manyKeys = leafTree(0);
    for (int i = 0; i < 300; ++i)
        manyKeys["k" + std::to_string(i)] = i;
    // manyKeys adds 300 keys to a leaf tree; wideFeature splits on feature 1000, with an empty
    // value row at its root.
    json wideFeature = {{"children_left", {1, -1, -1}}, {"children_right", {2, -1, -1}},
                        {"threshold", {0.5, -2.0, -2.0}},  {"feature", {1000, -2, -2}},
                        {"value", {json::array(), {1.0}, {1.0}}}};
    struct Case
    {
        const char *what;
        std::string text; // the stored file, keys enciphered
        bool mapRefused;  // loadModel too refuses it (it builds no predictor)
    };
    // Enciphers the keys; rawValue, when given, is spliced in as text just before the closing
    // brace under the enciphered key "value", so a nesting too deep to build as json still lands
    // in the file.
    const auto stored = [](const json &map, const std::string &rawValue = {}) {
        json file = json::object();
        for (const auto &[key, value] : map.items())
            file[enc(key)] = value;
        std::string text = file.dump();
        if (!rawValue.empty())
            text.insert(text.size() - 1, ", \"" + enc("value") + "\": " + rawValue);
        return text;
    };
    for (const Case &c : {Case{"deeply nested value", stored(leafTree(0), deep), true},
                          Case{"deeply nested file", deep, true},
                          Case{"more keys than a model has", stored(manyKeys), true},
                          Case{"feature index beyond a byte", stored(wideFeature), false},
                          Case{"not an object", "[1, 2, 3]", true},
                          Case{"truncated", stored(leafTree(0)).substr(0, 40), true}}) {
        SCOPED_TRACE(c.what);
        // Reset on each pass so that slots filled in the previous pass do not hide a refusal.
        DecodeBrain::resetForTests();
        logLines().clear();
        writeFile("first_dataset/2.bin", c.text);
        runInitialize();
        EXPECT_NE(DecodeBrain::classifier(1), nullptr);
        EXPECT_EQ(DecodeBrain::classifier(2), nullptr);
        ASSERT_EQ(logLines().size(), 2u);
        EXPECT_NE(logLines()[1].find(korvo::logSign(korvo::LogType::error)), std::string::npos);
        EXPECT_NE(logLines()[1].find("first_dataset/2.bin"), std::string::npos);
        // The map reader refuses them too, without overflowing the stack.
        EXPECT_EQ(run(korvo::loadModel(2)).error != nullptr, c.mapRefused);
    }
}

TEST_F(DecodeBrainTest, AssetFilesBeyondTheSizeLimitAreNotRead)
{
    // Sparse: the size is there without the bytes being written.
    std::filesystem::resize_file(m_root / "first_dataset" / "3.bin", std::uintmax_t(65) << 20);
    runInitialize();
    EXPECT_NE(DecodeBrain::classifier(2), nullptr);
    EXPECT_EQ(DecodeBrain::classifier(3), nullptr);
    ASSERT_EQ(logLines().size(), 2u);
    EXPECT_NE(logLines()[1].find("larger than an asset file may be"), std::string::npos);

    // Tables are read at decode time, so an oversized table fails the decode rather than
    // initialize.
    std::filesystem::resize_file(m_root / "third_dataset" / "1.bin", std::uintmax_t(65) << 20);
    EXPECT_TRUE(decodeFails(kVin));
}

TEST_F(DecodeBrainTest, HostileLabelFilesFailTheDecode)
{
    runInitialize();
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // A deep nesting, a nested list, a map and a number entry, each unlike a list of enciphered
    // texts.
    for (const std::string &text : {deep, "[\"" + enc("a") + "\", [\"" + enc("b") + "\"]]", std::string("{}"),
                                    std::string("[1]")}) {
        // Label file 9 is read for kVin's decode and is written after initialize, so only the
        // decode meets it.
        writeFile("second_dataset/9.bin", text);
        EXPECT_TRUE(decodeFails(kVin)) << text.substr(0, 40);
        EXPECT_TRUE(run(korvo::loadLabel(9)).error) << text.substr(0, 40);
    }
}

TEST_F(DecodeBrainTest, InitializeStopsAtARefusedModelMap)
{
    json integerThreshold = leafTree(0);
    // An integer threshold, -2 in place of -2.0, is refused, and loading stops there, leaving slot
    // 12 empty too.
    integerThreshold["threshold"] = {-2};
    writeModel(2, integerThreshold);
    runInitialize();
    EXPECT_NE(DecodeBrain::classifier(1), nullptr);
    EXPECT_EQ(DecodeBrain::classifier(2), nullptr);
    EXPECT_EQ(DecodeBrain::classifier(12), nullptr);
}

TEST_F(DecodeBrainTest, LoadModelDeciphersKeysAndKeepsValuesAndOrder)
{
    // The ordered_json alias keeps keys in file order, so the list below checks order as well as
    // names.
    const auto outcome = run(korvo::loadModel(11));
    ASSERT_FALSE(outcome.error);
    std::vector<std::string> keys;
    for (const auto &[key, value] : outcome.value->items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"_fit_X", "_y", "n_neighbors", "p", "classes_"}));
    EXPECT_EQ((*outcome.value)["classes_"], json({1}));
}

TEST_F(DecodeBrainTest, VinFoundInAllTablesUsesTheTablesAndKeepsTheKeyOrder)
{
    runInitialize();
    // Label files 1 to 3 are not needed when the tables answer.
    removeLabels(1);
    removeLabels(2);
    removeLabels(3);
    const json result = decode(kVin);
    // Year from the VIN, make and model from table 2, trim from table 1, engine_size from table 3
    // with " L" added, and the other keys from the slots through their label files.
    const json expected = {{"year", 2017},
                           {"make", "Buick"},
                           {"model", "Envision"},
                           {"trim", "Premium"},
                           {"engine_size", "3.6 L"},
                           {"transmission_style", "L8-1"},
                           {"drive_type", "L11-1"},
                           {"vehicle_type", "L5-0"},
                           {"engine_type", "L7-1"},
                           {"fuel_type", "L4-2"},
                           {"fuel_capacity", "L12-1"},
                           {"cylinders", "L9-2"},
                           {"manufacturer", "Buick"},
                           {"region", "north_america"},
                           {"seats", "L10-0"},
                           {"horsepower", "L6-2"},
                           {"valid", true}};
    // ordered_json compares key order too.
    EXPECT_EQ(result, expected) << result.dump(1);
    EXPECT_EQ(result.begin().key(), "year");
    EXPECT_EQ((--result.end()).key(), "valid");
}

TEST_F(DecodeBrainTest, TheFirstMatchingRowAnswersWhateverItsLength)
{
    runInitialize();
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // table 2, the model it gives kVin (5GAKRBKD...), the trim of table 1
        {"5GA,Buick,Enclave\n5GAKRBKD,Buick,Envision\n", "Enclave", "Premium"},
        {"5GAKRBKD,Buick,Envision\n5GAKRBKD,Buick,Encore\n", "Envision", "Premium"},
        {"1G1,Chevrolet,Malibu\n,Any,Thing\n5GAKRBKD,Buick,Envision\n", "Thing", "Premium"},
        {"5GAKRBKDX,Buick,Longer\n5GAKRB,Buick,Shorter\n", "Shorter", "Premium"},
    };
    // The first matching row wins, not the longest: 5GA before 5GAKRBKD gives Enclave; an empty
    // prefix matches any VIN and gives Thing; 5GAKRBKDX fails at its ninth character, so the
    // shorter 5GAKRB answers.
    for (const auto &[table, model, trim] : cases) {
        writeTable(2, table);
        const json result = decode(kVin);
        EXPECT_EQ(result["model"], model) << table;
        EXPECT_EQ(result["trim"], trim) << table; // the first of two KRBKD rows
    }
}

TEST_F(DecodeBrainTest, EmptyModelCellReplacesBothMakeAndModel)
{
    // An empty model cell sends both make and model to the classifiers, slots 1 and 2; trim still
    // comes from table 1.
    writeTable(2, "5GAKRBKD,Buick,\n");
    runInitialize();
    const json result = decode(kVin);
    EXPECT_EQ(result["make"], "L1-1");
    EXPECT_EQ(result["model"], "L2-2");
    EXPECT_EQ(result["trim"], "Premium");
}

TEST_F(DecodeBrainTest, UnknownPatternFallsBackToTheClassifiers)
{
    runInitialize();
    // No table-2 prefix, trim pattern or engine pattern matches this VIN, so make, model and trim
    // come from slots 1 to 3 and engine_size stays empty.
    const json result = decode("1M8GDM9AXKP042788");
    EXPECT_EQ(result["year"], 1989);
    EXPECT_EQ(result["make"], "L1-1");
    EXPECT_EQ(result["model"], "L2-2");
    EXPECT_EQ(result["trim"], "L3-0");
    EXPECT_EQ(result["engine_size"], "");
    EXPECT_EQ(result["manufacturer"], "Unkown");
}

TEST_F(DecodeBrainTest, FallBackIndexOutsideTheLabelListFailsTheDecode)
{
    // Slot 2 answers index 2, as L2-2 shows elsewhere, which lies outside this one-entry list.
    writeLabels(2, {"only"});
    runInitialize();
    EXPECT_TRUE(decodeFails("1M8GDM9AXKP042788"));
    // The table still answers for the VIN it knows.
    EXPECT_FALSE(decodeFails(kVin));
}

TEST_F(DecodeBrainTest, DecodeBeforeAnySlotIsFilled)
{
    // No initialize: every slot is empty, handlePredict gives -1 for each, and getValue turns -1
    // into "N/A" for the nine slot-only keys.
    const json result = decode(kVin);
    for (const char *key : {"transmission_style", "drive_type", "vehicle_type", "engine_type", "fuel_type",
                            "fuel_capacity", "cylinders", "seats", "horsepower"})
        EXPECT_EQ(result[key], "N/A") << key;
    EXPECT_EQ(result["make"], "Buick");
    // Not in table 2: the empty make slot gives -1, outside every label list.
    EXPECT_TRUE(decodeFails("1M8GDM9AXKP042788"));
}

TEST_F(DecodeBrainTest, VinsThatFailTheDecode)
{
    runInitialize();
    // Each is cut short, too long, or has I, O or Q somewhere, or 0 as its tenth character.
    for (const char *vin : {"5GAKRBKD0HJ21656I", "5GAKRBKDOHJ216562", "5GAKRBKD0QJ216562", "5GAKRBKD00J216562",
                            "5GAKRBK", "", "5GAKRBKD0HJ2165621", "5GAKRBKD0"}) {
        EXPECT_TRUE(decodeFails(vin)) << vin;
    }
}

TEST_F(DecodeBrainTest, WrongCheckDigitStillDecodes)
{
    // kVin with its ninth character changed from 0 to 1: the decode still answers but marks the
    // VIN not valid.
    const json result = decode("5GAKRBKD1HJ216562");
    EXPECT_EQ(result["valid"], false);
    EXPECT_EQ(result["make"], "Buick");
}

TEST_F(DecodeBrainTest, TableAndLabelFailuresFailTheDecode)
{
    writeTable(1, "EX,AAAAA\nshort\n");
    EXPECT_TRUE(decodeFails(kVin)) << "a short row fails even after another row";
    writeTable(1, "Premium,KRBKD\n");
    EXPECT_FALSE(decodeFails(kVin));
    writeFile("third_dataset/3.bin", "not Base64 text");
    EXPECT_TRUE(decodeFails(kVin));
    writeTable(3, "3.6,KRBKD\n");
    // Label file 9 is still needed when the tables answer everything else.
    fs::remove(m_root / "second_dataset" / "9.bin");
    EXPECT_TRUE(decodeFails(kVin));
}

TEST_F(DecodeBrainTest, EachDecodeSeesTheCurrentFiles)
{
    // Without initialize the tables still answer: each decode reads table 3 as it is now, and a
    // pattern that matches nothing gives an empty engine size.
    EXPECT_EQ(decode(kVin)["engine_size"], "3.6 L");
    writeTable(3, "2.4,KRBKD\n");
    EXPECT_EQ(decode(kVin)["engine_size"], "2.4 L");
    writeTable(3, "1.0,ZZZZZ\n");
    EXPECT_EQ(decode(kVin)["engine_size"], "");
    // Labels are read at decode time too; initialize fills slot 4, whose index 2 now names
    // "Gasoline".
    writeLabels(4, {"X", "Y", "Gasoline"});
    runInitialize();
    EXPECT_EQ(decode(kVin)["fuel_type"], "Gasoline");
}

TEST_F(DecodeBrainTest, WrongOrMissingAssetKeyFails)
{
    // An IV other than the one the assets were written with; deciphering then throws DecodeError.
    korvo::test::writeDeploymentFile(json{{"asset_cipher", {{"key", kKeyHex}, {"iv", "00000000000000000000000000000000"}}}}.dump());
    korvo::reloadConfig();
    EXPECT_THROW(korvo::decrypter(enc("children_left")), korvo::DecodeError);
    EXPECT_TRUE(decodeFails(kVin));
    // A deployment file without asset_cipher leaves nothing to decipher with.
    korvo::test::writeDeploymentFile("{}");
    korvo::reloadConfig();
    EXPECT_THROW(korvo::decrypter(enc("children_left")), korvo::DecodeError);
}

TEST_F(DecodeBrainTest, DecrypterReplacesMalformedUtf8)
{
    EXPECT_EQ(korvo::decrypter(enc("Citro\xC3\xABn")), "Citro\xC3\xABn");
    // A stray 0xFF byte comes back as the UTF-8 replacement character.
    EXPECT_EQ(korvo::decrypter(enc("a\xFF")), "a\xEF\xBF\xBD");
}

TEST_F(DecodeBrainTest, FromAssetCsvReadsEveryRow)
{
    // The "assets/" prefix resolves against the asset root set in SetUp; the missing file 9 fails.
    const auto outcome = run(korvo::fromAssetCsv("assets/third_dataset/2.bin"));
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(outcome.value->size(), 3u);
    EXPECT_EQ((*outcome.value)[1], (korvo::CsvRow{"5GAKRBKD", "Buick", "Envision"}));
    EXPECT_TRUE(run(korvo::fromAssetCsv("assets/third_dataset/9.bin")).error);
}

TEST_F(DecodeBrainTest, VehicleFromTheDecodeSharesTheMap)
{
    auto map = std::make_shared<json>(decode(kVin));
    // The vehicle shares the map rather than copying it: erasing "valid" from it below is seen
    // through the vehicle.
    const korvo::Vehicle vehicle = DecodeBrain::decodeToVehicleModel(kVin, map);
    EXPECT_EQ(vehicle.vin, kVin);
    // The numeric year becomes text; the logo address is base_url plus public/logos/ and the
    // lower-cased make.
    EXPECT_EQ(vehicle.year, "2017");
    EXPECT_EQ(vehicle.make, "Buick");
    EXPECT_EQ(vehicle.model, "Envision");
    EXPECT_EQ(vehicle.trim, "Premium");
    EXPECT_EQ(vehicle.logoUrl, "https://api.example.test/public/logos/buick.png");
    ASSERT_TRUE(vehicle.decodeMap->contains("valid"));
    map->erase("valid");
    EXPECT_FALSE(vehicle.decodeMap->contains("valid"));
}

TEST(DecodeToVehicleModel, KindsOfTheMapsValues)
{
    korvo::test::writeDeploymentFile(R"({"config": {"base_url": "https://api.example.test/"}})");
    korvo::reloadConfig();
    const auto vehicleOf = [](json map) {
        return DecodeBrain::decodeToVehicleModel("V", std::make_shared<json>(std::move(map)));
    };
    // For the logo the make is lower-cased and its space becomes a hyphen; missing model and trim
    // stay empty optionals.
    const auto twoWords = vehicleOf({{"year", 2001}, {"make", "Land Rover"}});
    EXPECT_EQ(twoWords.logoUrl, "https://api.example.test/public/logos/land-rover.png");
    EXPECT_EQ(twoWords.year, "2001");
    EXPECT_FALSE(twoWords.model.has_value());
    EXPECT_FALSE(twoWords.trim.has_value());
    // A missing make, or a make, model or trim of the wrong kind, throws DecodeError.
    EXPECT_THROW(vehicleOf({{"year", 2001}}), korvo::DecodeError);
    EXPECT_THROW(vehicleOf({{"make", 5}}), korvo::DecodeError);
    EXPECT_THROW(vehicleOf({{"make", "Kia"}, {"model", 3}}), korvo::DecodeError);
    EXPECT_THROW(vehicleOf({{"make", "Kia"}, {"trim", true}}), korvo::DecodeError);
}

TEST(HandlePredict, ReadsTheTrailingIndexOfAFailure)
{
    struct Failing : quillon::Classifier
    {
        std::string message;
        std::int64_t predict(const quillon::Features &) const override { throw std::runtime_error(message); }
    };
    // With no classifier there is nothing to predict, and -1 comes back.
    EXPECT_EQ(korvo::handlePredict(nullptr, {1.0}), -1);
    struct Case
    {
        const char *message;
        std::int64_t result;
    };
    // On a failure the message's text after its last colon, or the whole message without one, must
    // be a signed or unsigned decimal integer, spaces around it allowed; anything else, such as
    // 1.5, 0x1F or +-4, gives -1.
    for (const Case &c : {Case{"index out of range: 7", 7}, Case{"a: b: 12 ", 12}, Case{"x: -3", -3}, Case{"x:+4", 4},
                          Case{"no number", -1}, Case{"x: 1.5", -1}, Case{"x: ", -1}, Case{"42", 42}, Case{"x: 0x1F", -1}, Case{"x: +-4", -1}}) {
        Failing failing;
        failing.message = c.message;
        EXPECT_EQ(korvo::handlePredict(&failing, {}), c.result) << c.message;
    }
    const auto tree = quillon::DecisionTreeClassifier::fromMap(leafTree(4));
    // A leaf tree answers its index with or without a class list.
    EXPECT_EQ(korvo::handlePredict(&tree, {}), 4);
    const auto withClasses = quillon::DecisionTreeClassifier::fromMap(leafTree(4, true));
    EXPECT_EQ(korvo::handlePredict(&withClasses, {}), 4);
}

TEST(GetValue, OutsideTheListIsNotAvailable)
{
    const std::vector<std::string> labels = {"a", "b"};
    // Indices 0 to size-1 read the list; -1 and size give "N/A".
    EXPECT_EQ(korvo::getValue(labels, 1), "b");
    EXPECT_EQ(korvo::getValue(labels, -1), "N/A");
    EXPECT_EQ(korvo::getValue(labels, 2), "N/A");
}

TEST(StringToAscii, OneRealPerUtf16Unit)
{
    // One value per UTF-16 unit: a two-byte UTF-8 character gives one, a four-byte one a surrogate
    // pair of two.
    EXPECT_EQ(korvo::stringToAscii("A1"), (std::vector<double>{65.0, 49.0}));
    EXPECT_EQ(korvo::stringToAscii("\xC3\x84"), (std::vector<double>{196.0}));
    EXPECT_EQ(korvo::stringToAscii("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(Matches, FirstExactMatch)
{
    const korvo::CsvRows trims = {{"EX", "AAAAA", "extra"}, {"LX", "KRBKD"}, {"SE", "KRBKD"}};
    // Matching is exact and case-sensitive; of two KRBKD rows the first wins, and extra cells are
    // ignored.
    EXPECT_EQ(korvo::matchTrim("KRBKD", trims), "LX");
    EXPECT_EQ(korvo::matchTrim("krbkd", trims), "");
    EXPECT_EQ(korvo::matchEngineDisplacement("KRBKD", {{"3.6", "KRBKD"}}), "3.6 L");
    EXPECT_EQ(korvo::matchEngineDisplacement("KRBKD", {{"3.6", "AAAAA"}}), "");
    // A one-cell row throws even after a matching row.
    EXPECT_THROW(korvo::matchEngineDisplacement("KRBKD", {{"3.6", "KRBKD"}, {"x"}}), korvo::DecodeError);

    const korvo::CsvRows makes = {{"5GAX", "Buick", "A"}, {"5GA", "Buick", "Enclave"}, {"", "Any", "Thing"}};
    // Prefix match, first row wins: 5GAX fails at its fourth character and 5GA matches; an empty
    // prefix matches any VIN; no match gives empty make and model; a row without a model cell
    // throws.
    EXPECT_EQ(korvo::matchMakeModel("5GAKRBKD", makes), (json{{"make", "Buick"}, {"model", "Enclave"}}));
    EXPECT_EQ(korvo::matchMakeModel("1G1ZT538", makes), (json{{"make", "Any"}, {"model", "Thing"}}));
    EXPECT_EQ(korvo::matchMakeModel("1G1ZT538", {{"5GA", "Buick", "Enclave"}}), (json{{"make", ""}, {"model", ""}}));
    EXPECT_THROW(korvo::matchMakeModel("5GAKRBKD", {{"5GA", "Buick"}}), korvo::DecodeError);
}

TEST(ParseCsv, QuotesNumbersAndLines)
{
    using korvo::CsvRows;
    EXPECT_EQ(korvo::parseCsv(""), CsvRows{});
    EXPECT_EQ(korvo::parseCsv("a,b\n"), (CsvRows{{"a", "b"}}));
    EXPECT_EQ(korvo::parseCsv("a,b"), (CsvRows{{"a", "b"}}));
    // A blank line gives a row with one empty cell; a trailing newline adds no row.
    EXPECT_EQ(korvo::parseCsv("a\n\nb\n"), (CsvRows{{"a"}, {""}, {"b"}}));
    EXPECT_EQ(korvo::parseCsv("a,\n"), (CsvRows{{"a", ""}}));
    // Inside quotes, commas and newlines are kept and a doubled quote stands for one.
    EXPECT_EQ(korvo::parseCsv("\"x, \"\"y\"\"\n z\",w\n"), (CsvRows{{"x, \"y\"\n z", "w"}}));
    EXPECT_THROW(korvo::parseCsv("\"open,a\n"), korvo::DecodeError);

    struct Case
    {
        const char *cell;
        const char *text;
    };
    // Unquoted cells that read as numbers are rewritten: 3.60 gives 3.6, 0123 gives 123 and 0x1F
    // gives 31, while reals keep a ".0" (1e3 gives 1000.0) and integers past the 64-bit range
    // become reals, so 123456789012345678901 is rounded to 123456789012345680000.0; quoted cells
    // and text such as inf, NaN or 1a stay as written.
    for (const Case &c : {Case{"2.0", "2.0"}, Case{"3.6", "3.6"}, Case{"3.60", "3.6"}, Case{"0123", "123"},
                          Case{"\"0123\"", "0123"}, Case{"\"2.0\"", "2.0"}, Case{"-0", "0"}, Case{"+5", "5"},
                          Case{"1e3", "1000.0"}, Case{".5", "0.5"}, Case{"0x1F", "31"}, Case{"1e-7", "1e-7"},
                          Case{"0.000001", "0.000001"}, Case{"1e21", "1e+21"}, Case{"100000000000000000000", "100000000000000000000.0"},
                          Case{"123456789012345678901", "123456789012345680000.0"}, Case{"12345", "12345"},
                          Case{"KRBKD", "KRBKD"}, Case{"1a", "1a"}, Case{"inf", "inf"}, Case{"NaN", "NaN"},
                          Case{"5GAKRBKD", "5GAKRBKD"}, Case{"1E5", "100000.0"}}) {
        const auto rows = korvo::parseCsv(std::string(c.cell) + ",x\n");
        ASSERT_EQ(rows.size(), 1u) << c.cell;
        EXPECT_EQ(rows[0][0], c.text) << c.cell;
    }
}
