#pragma once
// Offline VIN decoder: structural facts from BaseVIN, trim, make, model and engine
// size from three lookup tables, the other facts from twelve classifier models
// whose class numbers index label lists. Every data file ships enciphered among
// the asset files (asset cipher key and IV: deployment setting "asset_cipher").
//
// Asset files (names relative to the asset folder's "assets/" root):
//   first_dataset/<n>.bin, n = 1..12   JSON object, keys Base64 ciphertexts of the
//                                      model-map keys, values plain JSON
//   second_dataset/<n>.bin, n = 1..12  JSON array of Base64 ciphertexts, one label each
//   third_dataset/<n>.bin, n = 1..3    one Base64 ciphertext of a whole CSV table

#include "models/encode/lookup_records.h"
#include "models/vehicle.h"
#include "predictors/base.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvo {

// The 17-key decode result, in its fixed key order ("year" first, "valid" last).
using DecodeMap = nlohmann::ordered_json;

class DecodeBrain
{
public:
    // Slot numbers; slot n is filled from model file n.
    enum Slot : int {
        makeClassifier = 1,
        modelClassifier,
        trimClassifier,
        engineTypeClassifier,
        fuelTypeClassifier,
        seatsClassifier,
        fuelCapacityClassifier,
        horsepowerClassifier,
        vehicleTypeClassifier,
        driveTypeClassifier,
        transmissionStyleClassifier,
        cylindersClassifier,
    };
    static constexpr int kSlotCount = 12;

    // Fills the twelve slots in file order: trees from files 1 to 10, k-nearest-
    // neighbour models from 11 and 12. A file that fails ends the sequence there; the
    // slots filled so far stay. Started once at start-up without being awaited.
    static QCoro::Task<void> initialize();
    // Gives up the running initialize() at once, inside the model being built:
    // the slots filled so far stay, the half-built model is dropped, and the
    // waiters of untilInitialized() go on. Quitting the application does this.
    static void cancelInitialization();
    // Whether initialize() is still filling the slots.
    static bool isInitializing();
    // The program's start builds the models behind everything else: their
    // worker yields the processor to the window, the requests and the services
    // answering them. Off (the usual priority) unless the start turns it on.
    static void setBuildsInBackground(bool background);
    // Completes once initialize() has ended (filled every slot or stopped at a
    // failure); at once when it is not running. A lookup that needs the models
    // waits here instead of decoding with empty slots.
    static QCoro::Task<void> untilInitialized();

    // The 17-key map for `vin`, or a failure (DecodeError, korvo::VinError, ...).
    // Sees whichever slots are filled at the moment of each prediction.
    static QCoro::Task<DecodeMap> decodeVIN(std::string vin);

    // A Vehicle with vin, year (text form), make, model, trim, logo address and the
    // caller's map itself as specifications. Fails when "make" is not a text or
    // "model" or "trim" hold something other than a text.
    static Vehicle decodeToVehicleModel(const std::string &vin, Vehicle::SharedMap map);

    // The predictor of model file n (1 to 12), read, deciphered and built on the
    // calling thread; what initialize() does for each slot. Fails on a file that
    // is missing, larger than an asset may be, or refused by the model reader.
    // For the tests and the decoder benchmark, which build the models one by one.
    static std::unique_ptr<quillon::Classifier> buildClassifier(int n);

    // The classifier of slot 1 to 12, or nullptr while it is empty.
    static const quillon::Classifier *classifier(int slot);

    // The folder that asset names resolve in: by default data/sardel_assets beside the program.
    // Only the tests, benchmarks and fuzz targets set another (empty restores the default).
    static void setAssetRoot(const std::filesystem::path &root);
    static std::filesystem::path assetRoot();
    // The file of an asset name such as "assets/third_dataset/1.bin".
    static std::filesystem::path assetFile(const std::string &assetName);

    // Empties the slots (tests only: the app never does).
    static void resetForTests();

private:
    static std::array<std::unique_ptr<quillon::Classifier>, kSlotCount> &filledSlots();
};

// The model map of model file n, keys deciphered, values as stored.
QCoro::Task<nlohmann::ordered_json> loadModel(int n);
// The labels of label file n; a label's index is its class number.
QCoro::Task<std::vector<std::string>> loadLabel(int n);
// The rows of an enciphered CSV table asset.
QCoro::Task<CsvRows> fromAssetCsv(std::string assetName);

// Turns a label as stored in a label file into the label.
using LabelDecoder = std::function<std::string(const std::string &)>;
// The labels of a label file's text (one flat JSON list of texts), each element
// turned into its label by `decodeLabel` as it is parsed: the asset decipher for
// the shipped files. DecodeError, naming `name`, for anything else.
std::vector<std::string> readLabels(const std::string &content, const std::string &name, const LabelDecoder &decodeLabel);

// Base64 ciphertext to plain text with the asset cipher (AES-128-CTR, PKCS#7,
// malformed UTF-8 replaced). DecodeError when the key is missing or the text is bad.
std::string decrypter(const std::string &text);

// CSV text: "," between cells, '"' quotes ("" inside is one quote), rows end with
// "\n" (one at the very end adds no row; an empty line inside is a row of one empty
// cell). Unquoted cells that read as numbers come back in the number's text form
// ("2.0" stays "2.0", "0123" becomes "123"). DecodeError on an unterminated quote.
CsvRows parseCsv(const std::string &text);

// One real per UTF-16 code unit of `text` ("A" is 65.0).
std::vector<double> stringToAscii(const std::string &text);

// The classifier's class; when it is missing -1, when it fails the integer that ends
// the failure's message (after the last ':'), else -1.
std::int64_t handlePredict(const quillon::Classifier *classifier, const std::vector<double> &features);

// The label at `index`, or "N/A" outside the list.
std::string getValue(const std::vector<std::string> &labels, std::int64_t index);

// First row whose 4th-to-8th characters equal `vds` exactly: its label / its
// displacement + " L"; the empty text when none. Every row must have its cells.
std::string matchTrim(const std::string &vds, const CsvRows &rows);
std::string matchEngineDisplacement(const std::string &vds, const CsvRows &rows);
// {"make", "model"} of the first row whose VIN prefix starts `vinPrefix` (an empty
// prefix matches every VIN); both empty when none.
nlohmann::ordered_json matchMakeModel(const std::string &vinPrefix, const CsvRows &rows);

} // namespace korvo
