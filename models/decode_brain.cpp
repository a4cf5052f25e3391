/*
 * Turns a VIN into the 17-key decode map. Structural facts come from BaseVIN, and trim, make with
 * model, and engine size come from three lookup tables. Everything else comes from classifier
 * predictions, whose class numbers index label lists. The make, model and trim classifiers are
 * consulted only where the tables leave a gap. decodeToVehicleModel folds a map into a Vehicle,
 * while handlePredict and getValue turn empty slots and out-of-range classes into -1 and "N/A".
 */
#include "models/decode_brain.h"

#include "models/base_vin.h"
#include "models/decoder/asset_files.h"
#include "models/decoder/labels.h"
#include "models/decoder/lookup_tables.h"
#include "models/decoder/cell_numbers.h"
#include "models/record_error.h"

#include <QString>

#include <charconv>

// The decode itself; the asset cipher, the asset files, the label files, the
// CSV reader, the lookup tables and the models' loader are in models/decoder/.

namespace korvo {

namespace {

using decoder::cachedLabels;
using decoder::cachedTable;
using decoder::datasetName;

// Converts through QString so that sizes and slices count UTF-16 code units, as BaseVIN does; a
// character outside the basic plane counts as two.
std::u16string utf16(const std::string &text)
{
    const QString q = QString::fromStdString(text);
    return std::u16string(reinterpret_cast<const char16_t *>(q.utf16()), static_cast<std::size_t>(q.size()));
}

std::string utf8(const std::u16string &units)
{
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

// ---- the decode ------------------------------------------------------------------

DecodeMap decodeNow(const std::string &vin)
{
    const std::u16string units = utf16(vin);
    // Eight units cover the manufacturer identifier and the five VDS units at 3 to 7 sliced below;
    // a 7-unit text such as "1HGCM82" is refused.
    if (units.size() < 8)
        throw DecodeError("a VIN needs at least 8 characters to be decoded");
    // There are two feature vectors: the whole VIN, and the VDS alone, which only the engine-type
    // and trim classifiers take.
    const std::vector<double> full = stringToAscii(vin);
    const std::string vdsText = utf8(units.substr(3, 5));
    const std::vector<double> vds = stringToAscii(vdsText);

    // Tables 1 to 3 of third_dataset hold trims, make and model rows, and engines; trims and
    // engines are matched on the VDS, and make and model on the first eight units.
    const auto trims = cachedTable(datasetName("third_dataset", 1));
    const auto makeModels = cachedTable(datasetName("third_dataset", 2));
    const auto engines = cachedTable(datasetName("third_dataset", 3));

    const BaseVIN baseVin(vin);
    std::string trim = decoder::indexedTrim(vdsText, *trims);
    nlohmann::ordered_json makeModel = decoder::indexedMakeModel(utf8(units.substr(0, 8)), *makeModels);
    const std::string engineSize = decoder::indexedEngineDisplacement(vdsText, *engines);

    // A slot that is still empty predicts -1 through handlePredict; getValue later turns that into
    // "N/A".
    const auto predict = [](int slot, const std::vector<double> &features) {
        return handlePredict(DecodeBrain::classifier(slot), features);
    };
    const std::int64_t engineType = predict(DecodeBrain::engineTypeClassifier, vds);
    const std::int64_t horsepower = predict(DecodeBrain::horsepowerClassifier, full);
    const std::int64_t seats = predict(DecodeBrain::seatsClassifier, full);
    const std::int64_t fuelType = predict(DecodeBrain::fuelTypeClassifier, full);
    const std::int64_t fuelCapacity = predict(DecodeBrain::fuelCapacityClassifier, full);
    const std::int64_t driveType = predict(DecodeBrain::driveTypeClassifier, full);
    const std::int64_t vehicleType = predict(DecodeBrain::vehicleTypeClassifier, full);
    const std::int64_t transmissionStyle = predict(DecodeBrain::transmissionStyleClassifier, full);
    const std::int64_t cylinders = predict(DecodeBrain::cylindersClassifier, full);

    // Unlike getValue, a make, model or trim class outside its list fails the whole decode instead
    // of reading "N/A".
    const auto labelAt = [](const std::vector<std::string> &labels, std::int64_t index, const char *what) {
        if (index < 0 || static_cast<std::uint64_t>(index) >= labels.size())
            throw DecodeError(std::string("the ") + what + " class lies outside its label list: " + std::to_string(index));
        return labels[static_cast<std::size_t>(index)];
    };
    std::string make = makeModel["make"].get<std::string>();
    std::string model = makeModel["model"].get<std::string>();
    // If either part is missing from the table, both are replaced by classifier picks, so make and
    // model always come from one source.
    if (make.empty() || model.empty()) {
        const auto makeLabels = cachedLabels(1);
        const auto modelLabels = cachedLabels(2);
        make = labelAt(*makeLabels, predict(DecodeBrain::makeClassifier, full), "make");
        model = labelAt(*modelLabels, predict(DecodeBrain::modelClassifier, full), "model");
    }
    if (trim.empty()) {
        const auto trimLabels = cachedLabels(3);
        trim = labelAt(*trimLabels, predict(DecodeBrain::trimClassifier, vds), "trim");
    }

    // Entries 0 to 3 stay empty so that the array index equals the label file number; files 4 to
    // 12 label the remaining classifiers.
    std::array<std::shared_ptr<const std::vector<std::string>>, 13> labels;
    for (int n = 4; n <= 12; ++n)
        labels[static_cast<std::size_t>(n)] = cachedLabels(n);
    const auto value = [&labels](int file, std::int64_t index) {
        return getValue(*labels[static_cast<std::size_t>(file)], index);
    };

    // ordered_json keeps insertion order, so keys appear exactly as assigned, year first and valid
    // last; baseVin.year() can throw VinError here and abort the decode.
    DecodeMap result = DecodeMap::object();
    result["year"] = baseVin.year();
    result["make"] = make;
    result["model"] = model;
    result["trim"] = trim;
    result["engine_size"] = engineSize;
    result["transmission_style"] = value(8, transmissionStyle);
    result["drive_type"] = value(11, driveType);
    result["vehicle_type"] = value(5, vehicleType);
    result["engine_type"] = value(7, engineType);
    result["fuel_type"] = value(4, fuelType);
    result["fuel_capacity"] = value(12, fuelCapacity);
    result["cylinders"] = value(9, cylinders);
    result["manufacturer"] = baseVin.manufacturer();
    result["region"] = baseVin.region();
    result["seats"] = value(10, seats);
    result["horsepower"] = value(6, horsepower);
    // Only the check digit decides "valid"; a mismatch still yields a full decode.
    result["valid"] = baseVin.checkDigit().matches;
    return result;
}

} // namespace

void DecodeBrain::resetForTests()
{
    // Models, tables and labels are all dropped, so each test starts with empty slots and empty
    // caches.
    for (auto &slot : filledSlots())
        slot.reset();
    decoder::clearTableCache();
    decoder::clearLabelCache();
}

QCoro::Task<DecodeMap> DecodeBrain::decodeVIN(std::string vin)
{
    // The decode runs to completion before the coroutine first suspends; any exception surfaces at
    // the caller's co_await.
    co_return decodeNow(vin);
}

Vehicle DecodeBrain::decodeToVehicleModel(const std::string &vin, Vehicle::SharedMap map)
{
    if (!map)
        throw DecodeError("no decode map");
    // An absent or null key gives an empty optional; any other non-text kind fails instead of
    // being converted.
    const auto optionalText = [&map](const char *key) -> Vehicle::Text {
        const auto found = map->find(key);
        if (found == map->end() || found->is_null())
            return std::nullopt;
        if (!found->is_string())
            throw DecodeError(std::string("the decode map's \"") + key + "\" is not a text");
        return found->get<std::string>();
    };
    const auto make = map->find("make");
    if (make == map->end() || !make->is_string())
        throw DecodeError("the decode map's \"make\" is not a text");

    Vehicle vehicle;
    vehicle.vin = vin;
    // Year may be a number or a text; a number such as 2012 is kept as its text form.
    if (const auto year = map->find("year"); year != map->end() && !year->is_null())
        vehicle.year = record::textForm(*year);
    vehicle.make = make->get<std::string>();
    vehicle.model = optionalText("model");
    vehicle.trim = optionalText("trim");
    vehicle.logoUrl = Vehicle::logoUrlFor(*vehicle.make, '-');
    // The caller's map itself, not a copy, becomes decodeMap, so the vehicle shares it with the
    // caller.
    vehicle.decodeMap = std::move(map);
    return vehicle;
}

std::vector<double> stringToAscii(const std::string &text)
{
    const std::u16string units = utf16(text);
    // Each UTF-16 unit widens to a double, so "A1" gives {65.0, 49.0}.
    return std::vector<double>(units.begin(), units.end());
}

std::int64_t handlePredict(const quillon::Classifier *classifier, const std::vector<double> &features)
{
    if (!classifier)
        return -1;
    std::string message;
    try {
        return classifier->predict(features);
    } catch (const std::exception &error) {
        message = error.what();
    } catch (...) {
        return -1;
    }
    // The trailing number of an index failure: a tree without a class list names its
    // winning value's index this way.
    const auto colon = message.rfind(':');
    // The text after the last colon, or the whole message when there is none, is trimmed; "class
    // index: 42 " leaves "42".
    std::string last = colon == std::string::npos ? message : message.substr(colon + 1);
    const auto first = last.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return -1;
    last = last.substr(first, last.find_last_not_of(" \t\r\n") - first + 1);
    // Only an optional sign followed by digits passes; "12a" gives -1.
    if (!decoder::isDigits(last, last[0] == '+' || last[0] == '-' ? 1 : 0, false))
        return -1;
    // from_chars rejects a leading '+', so it is dropped; a '-' is kept and the result stays
    // negative.
    if (last[0] == '+')
        last.erase(0, 1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
    // Overflow or leftover characters give -1.
    return error == std::errc() && end == last.data() + last.size() ? value : -1;
}

std::string getValue(const std::vector<std::string> &labels, std::int64_t index)
{
    // Negative indices, including -1 from handlePredict, read "N/A" just as indices past the end
    // do.
    if (index < 0 || static_cast<std::uint64_t>(index) >= labels.size())
        return "N/A";
    return labels[static_cast<std::size_t>(index)];
}

} // namespace korvo
