// Feeds arbitrary text as a decoder asset file after deciphering: a label file
// through the label reader, or one of the three lookup tables through the CSV
// reader, the row matchers, and a whole offline decode that reads the table from
// its enciphered asset file as the app does. A file may be refused, and a decode
// may fail, only with the decoder's own errors (DecodeError, VinError); any other
// exception, a crash, a sanitizer report, a hang or running out of memory is a
// finding.
//
// Input: "labels", "trim", "makemodel" or "engine" on the first line, the file's
// text after it: a label file as stored, its labels plain; a table's plain text.

#include "config/config.h"
#include "models/base_vin.h"
#include "models/decode_brain.h"
#include "utils/helpers.h"

#include <QCoroTask>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace korvo;

namespace {

namespace fs = std::filesystem;

volatile std::size_t g_sink = 0;
fs::path s_root;
std::string s_key;
std::string s_iv;

const std::string kVin = "5GAKRBKD0HJ216562";

std::string encipher(const std::string &plain)
{
    return crypto::encipherText(plain, crypto::TextForm::Base64, s_key, s_iv);
}

void writeAsset(const std::string &name, const std::string &content)
{
    std::ofstream(s_root / name, std::ios::binary | std::ios::trunc) << content;
}

// The decode as the lookup runs it; it never suspends, so it ends here.
QCoro::Task<> decode(bool &ended)
{
    try {
        const DecodeMap map = co_await DecodeBrain::decodeVIN(kVin);
        g_sink = g_sink + map.size();
    } catch (const DecodeError &) {
    } catch (const VinError &) {
    }
    ended = true;
}

template <typename Read>
void attempt(Read read)
{
    try {
        g_sink = g_sink + read().size();
    } catch (const DecodeError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The shipped deployment file holds the asset cipher.
    setenv("KORVO_DEPLOYMENT", KORVO_SOURCE_DIR "/deploy/deployment.json", 1);
    reloadConfig();
    setLogSink([](const std::string &) {});
    const auto &cipher = DeploymentSettings::current().json().at("asset_cipher");
    s_key = *crypto::decodeHex(cipher.at("key").get<std::string>());
    s_iv = *crypto::decodeHex(cipher.at("iv").get<std::string>());
    s_root = fs::temp_directory_path() / ("korvo-fuzz-decoder-" + std::to_string(::getpid()));
    fs::create_directories(s_root / "second_dataset");
    fs::create_directories(s_root / "third_dataset");
    DecodeBrain::setAssetRoot(s_root);
    // Small label files, so a decode that reaches them reads real ones.
    for (int n = 1; n <= 12; ++n)
        writeAsset("second_dataset/" + std::to_string(n) + ".bin",
                   "[\"" + encipher("label 0") + "\",\"" + encipher("label 1") + "\"]");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The shipped tables are megabytes; what a fuzzer's input can reach is all
    // in far less.
    if (size > 262144)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t cut = input.find('\n');
    if (cut == std::string::npos)
        return -1;
    const std::string kind = input.substr(0, cut);
    // Deciphering ends in well-formed UTF-8 (malformed sequences replaced): that
    // is what the readers get.
    const std::string text = crypto::sanitizeUtf8(input.substr(cut + 1));

    if (kind == "labels") {
        attempt([&] {
            const auto labels = readLabels(input.substr(cut + 1), "labels", [](const std::string &label) {
                return crypto::sanitizeUtf8(label);
            });
            std::size_t total = 0;
            for (std::int64_t index : {std::int64_t(-1), std::int64_t(0), std::int64_t(1), std::int64_t(labels.size())})
                total += getValue(labels, index).size();
            return std::string(total % 7, ' ');
        });
        return 0;
    }
    const int table = kind == "trim" ? 1 : kind == "makemodel" ? 2 : kind == "engine" ? 3 : 0;
    if (!table)
        return -1;

    CsvRows rows;
    try {
        rows = parseCsv(text);
    } catch (const DecodeError &) {
        return 0;
    }
    const std::string vds = kVin.substr(3, 5);
    attempt([&] { return matchTrim(vds, rows); });
    attempt([&] { return matchEngineDisplacement(vds, rows); });
    attempt([&] { return matchMakeModel(kVin.substr(0, 8), rows).dump(); });
    attempt([&] { return matchMakeModel("", rows).dump(); });

    // The same table in a whole decode, read from its enciphered file; the other
    // two hold one matching row each.
    const std::string standard[] = {"Leather,KRBKD\n", "5GAKRBKD,Buick,Enclave\n", "3.6,KRBKD\n"};
    for (int n = 1; n <= 3; ++n)
        writeAsset("third_dataset/" + std::to_string(n) + ".bin", encipher(n == table ? text : standard[n - 1]));
    DecodeBrain::resetForTests();
    bool ended = false;
    decode(ended);
    if (!ended)
        std::abort();
    return 0;
}
