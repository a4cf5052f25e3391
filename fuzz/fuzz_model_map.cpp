// Feeds arbitrary text as a model file after deciphering (its keys plain): the
// streaming reader the decoder builds its predictors with, for a tree and for a
// k-nearest-neighbour model, and fromMap over the parsed map, then predictions
// from both. A model may be refused, and a prediction may fail, only with the
// predictors' own errors (quillon::ModelError, quillon::IndexError); any other
// exception, a crash, a sanitizer report, a hang or running out of memory is a
// finding.

#include "predictors/model_reader.h"
#include "predictors/neighbors.h"
#include "predictors/tree.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

volatile std::int64_t g_sink = 0;

const std::vector<quillon::Features> &queries()
{
    static const std::vector<quillon::Features> features = [] {
        std::vector<quillon::Features> list;
        const std::string vin = "5GAKRBKD0HJ216562";
        list.emplace_back(vin.begin(), vin.end());              // a whole VIN
        list.emplace_back(vin.begin() + 3, vin.begin() + 8);    // its VDS
        list.emplace_back();                                    // nothing
        list.push_back({NAN, INFINITY, -INFINITY, 1e308, -0.0}); // what no VIN gives
        return list;
    }();
    return features;
}

void predictAll(const quillon::Classifier &classifier)
{
    for (const auto &features : queries()) {
        try {
            g_sink = g_sink + classifier.predict(features);
        } catch (const quillon::IndexError &error) {
            g_sink = g_sink + error.index();
        } catch (const quillon::ModelError &) {
        }
    }
    g_sink = g_sink + std::int64_t(classifier.memoryBytes());
}

template <typename Build>
void attempt(Build build)
{
    try {
        predictAll(*build());
    } catch (const quillon::ModelError &) {
        // the one clean way to refuse a model
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The shipped model files are up to some 20 MB; the fuzzer's inputs stay far
    // smaller, and the limits of quillon::Limits bound what a large one may cost.
    if (size > 262144)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const quillon::KeyDecoder plain = [](const std::string &key) { return key; };
    attempt([&] { return quillon::readModel(text, quillon::ModelKind::tree, plain); });
    attempt([&] { return quillon::readModel(text, quillon::ModelKind::neighbors, plain); });

    // The map form, as the decoder's loadModel gives it; nested no deeper than a
    // model map is, as the decoder's own parse allows.
    using Json = quillon::ModelMap;
    const Json::parser_callback_t shallow = [](int depth, Json::parse_event_t event, Json &) {
        return !((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= 3);
    };
    const Json map = Json::parse(text.begin(), text.end(), shallow, false);
    if (map.is_discarded())
        return 0;
    attempt([&] { return std::make_unique<quillon::DecisionTreeClassifier>(quillon::DecisionTreeClassifier::fromMap(map)); });
    attempt([&] { return std::make_unique<quillon::KNeighborsClassifier>(quillon::KNeighborsClassifier::fromMap(map)); });
    return 0;
}
