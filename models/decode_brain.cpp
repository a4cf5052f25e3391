#include "models/decode_brain.h"

#include "config/config.h"
#include "config/deployment.h"
#include "models/base_vin.h"
#include "predictors/model_reader.h"
#include "predictors/neighbors.h"
#include "predictors/tree.h"
#include "utils/helpers.h"

#include <QCoroFuture>
#include <QFutureInterface>
#include <QtConcurrentRun>

#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stop_token>
#include <unordered_map>

namespace korvo {

namespace fs = std::filesystem;

namespace {

// ---- asset cipher -------------------------------------------------------------

struct AssetCipher
{
    std::string key;
    std::string iv;
    std::string id; // the hex texts, so cached files follow a changed setting
};

AssetCipher assetCipher()
{
    const auto &json = DeploymentSettings::current().json();
    const auto section = json.find("asset_cipher");
    if (section == json.end() || !section->is_object())
        throw DecodeError("the deployment settings have no \"asset_cipher\"");
    const auto hexField = [&](const char *field) -> std::string {
        const auto value = section->find(field);
        if (value == section->end() || !value->is_string())
            throw DecodeError(std::string("\"asset_cipher\" has no \"") + field + "\"");
        return value->get<std::string>();
    };
    const std::string keyHex = hexField("key");
    const std::string ivHex = hexField("iv");
    const auto key = crypto::decodeHex(keyHex);
    const auto iv = crypto::decodeHex(ivHex);
    if (!key || key->size() != 16)
        throw DecodeError("the asset cipher key is not 16 bytes of hex");
    if (!iv || iv->size() != 16)
        throw DecodeError("the asset cipher IV is not 16 bytes of hex");
    return {*key, *iv, keyHex + "/" + ivHex};
}

std::string decipher(const AssetCipher &cipher, const std::string &text)
{
    const auto bytes = crypto::decodeBase64(text);
    if (!bytes)
        throw DecodeError("an asset value is not valid Base64 text");
    const auto plain = crypto::stripPkcs7(crypto::aesCtr(cipher.key, cipher.iv, *bytes));
    if (!plain)
        throw DecodeError("an asset value has wrong padding (wrong asset key or IV?)");
    return crypto::sanitizeUtf8(*plain);
}

// ---- asset files ----------------------------------------------------------------

fs::path &assetRootStore()
{
    static fs::path root;
    return root;
}

fs::path programDir()
{
    if (QCoreApplication::instance())
        return fs::path(QCoreApplication::applicationDirPath().toStdString());
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

// The largest shipped asset is a fraction of this; a larger file is damaged or
// hostile and is refused before any of it is read.
constexpr std::size_t kMaxAssetBytes = std::size_t(64) << 20;
// A label file needs one list (depth 1); a model map its lists and their rows (3).
constexpr int kLabelDepth = 1;
constexpr int kModelDepth = 3;
// Labels of one file: the largest label file holds a few thousand.
constexpr std::size_t kMaxLabels = std::size_t(1) << 20;

std::string readFile(const fs::path &path)
{
    const auto cannotRead = [&path] { return DecodeError("cannot read the asset file " + path.string()); };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw cannotRead();
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw cannotRead();
    if (std::uintmax_t(info.st_size) > kMaxAssetBytes)
        throw DecodeError("the asset file " + path.string() + " is larger than an asset file may be");
    // Read from the opened file itself: a file replaced meanwhile is read whole,
    // in its old or its new form, and never more than the limit.
    std::string content(std::size_t(info.st_size), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw cannotRead();
        done += std::size_t(got);
    }
    return content;
}

// What identifies one version of a file: a rewritten or replaced file differs in
// one of these, so the decoder reads it again.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    std::string cipher;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const fs::path &path, const std::string &cipherId)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw DecodeError("cannot read the asset file " + path.string());
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, cipherId};
}

// Tables and label lists are deciphered and parsed again only when their file
// changed: every decode looks at the files, and sees exactly what they hold, without
// deciphering megabytes each time. Nothing is held before the first decode.
template <typename T>
class AssetCache
{
public:
    template <typename Parse>
    std::shared_ptr<const T> get(const std::string &assetName, Parse &&parse)
    {
        const fs::path path = DecodeBrain::assetFile(assetName);
        const AssetCipher cipher = assetCipher();
        const FileStamp stamp = stampOf(path, cipher.id);
        auto found = m_entries.find(assetName);
        if (found != m_entries.end() && found->second.stamp == stamp)
            return found->second.value;
        auto value = std::make_shared<const T>(parse(cipher, readFile(path)));
        m_entries[assetName] = {stamp, value};
        return value;
    }
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        FileStamp stamp;
        std::shared_ptr<const T> value;
    };
    std::map<std::string, Entry> m_entries;
};

// A parsed table with what its scans need, found once when it is parsed: the
// first row of each key and the first row too short to be a record. A decode then
// gets the scan's answer without visiting the rows.
struct LookupTable
{
    LookupTable(CsvRows parsed, std::size_t keyCell)
        : rows(std::move(parsed))
    {
        firstOf.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            shortest = std::min(shortest, rows[i].size());
            if (keyCell < rows[i].size())
                firstOf.try_emplace(rows[i][keyCell], i);
        }
    }

    // Fails where a scan of every row would: on a row short of `cells`, wherever it stands.
    void requireCells(std::size_t cells, const char *record) const
    {
        if (shortest >= cells)
            return;
        for (const CsvRow &row : rows)
            korvo::requireCells(row, cells, record);
    }

    const CsvRow *first(const std::string &key) const
    {
        const auto found = firstOf.find(key);
        return found == firstOf.end() ? nullptr : &rows[found->second];
    }

    CsvRows rows;
    std::size_t shortest = std::numeric_limits<std::size_t>::max();
    std::unordered_map<std::string, std::size_t> firstOf;
};

AssetCache<LookupTable> &tableCache()
{
    static AssetCache<LookupTable> cache;
    return cache;
}

AssetCache<std::vector<std::string>> &labelCache()
{
    static AssetCache<std::vector<std::string>> cache;
    return cache;
}

std::string datasetName(const char *dataset, int n)
{
    return std::string("assets/") + dataset + "/" + std::to_string(n) + ".bin";
}

// A document nested deeper than its kind of file needs is refused while it is
// parsed: copying or comparing a deep one would overflow the stack.
nlohmann::ordered_json parseJson(const std::string &text, const std::string &assetName, int maxDepth)
{
    using Json = nlohmann::ordered_json;
    const Json::parser_callback_t limit = [&](int depth, Json::parse_event_t event, Json &) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            && depth >= maxDepth)
            throw DecodeError(assetName + " nests deeper than its data needs");
        return true;
    };
    try {
        return Json::parse(text, limit);
    } catch (const nlohmann::json::exception &error) {
        throw DecodeError(assetName + " is not JSON: " + error.what());
    }
}

nlohmann::ordered_json modelFrom(const AssetCipher &cipher, const std::string &content, const std::string &name)
{
    auto stored = parseJson(content, name, kModelDepth);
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
    return quillon::readModel(readFile(path), isTree ? quillon::ModelKind::tree : quillon::ModelKind::neighbors,
                              [&cipher](const std::string &key) { return decipher(cipher, key); }, {},
                              std::move(stop));
}

// A label file: one flat JSON list of ciphertexts, deciphered as it is parsed.
class LabelReader final : public nlohmann::json_sax<nlohmann::json>
{
public:
    LabelReader(const LabelDecoder &decode, const std::string &name)
        : m_decode(decode)
        , m_name(name)
    {
    }
    std::vector<std::string> labels;

    bool null() override { return notText(); }
    bool boolean(bool) override { return notText(); }
    bool number_integer(number_integer_t) override { return notText(); }
    bool number_unsigned(number_unsigned_t) override { return notText(); }
    bool number_float(number_float_t, const string_t &) override { return notText(); }
    bool binary(binary_t &) override { return notText(); }
    bool string(string_t &text) override
    {
        if (m_depth != kLabelDepth)
            return notText();
        if (labels.size() >= kMaxLabels)
            throw DecodeError(m_name + " holds more labels than a label file needs");
        labels.push_back(m_decode(text));
        return true;
    }
    bool start_object(std::size_t) override { return notText(); }
    bool key(string_t &) override { return notText(); }
    bool end_object() override { return notText(); }
    bool start_array(std::size_t) override
    {
        if (m_depth != 0)
            return notText();
        ++m_depth;
        return true;
    }
    bool end_array() override
    {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        throw DecodeError(m_name + " is not JSON: " + error.what());
    }

private:
    bool notText() const
    {
        if (m_depth == 0)
            throw DecodeError(m_name + " is not a JSON array");
        throw DecodeError(m_name + " holds a label that is not a text");
    }

    const LabelDecoder &m_decode;
    const std::string &m_name;
    int m_depth = 0;
};

std::shared_ptr<const std::vector<std::string>> cachedLabels(int n)
{
    const std::string name = datasetName("second_dataset", n);
    return labelCache().get(name, [&name](const AssetCipher &cipher, const std::string &content) {
        return readLabels(content, name, [&cipher](const std::string &text) { return decipher(cipher, text); });
    });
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

// ---- numbers in CSV cells -------------------------------------------------------

bool isDigits(const std::string &s, std::size_t from, bool hex)
{
    if (from >= s.size())
        return false;
    for (std::size_t i = from; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c)))
            return false;
    }
    return true;
}

std::optional<std::int64_t> readInteger(const std::string &cell)
{
    std::size_t i = 0;
    bool negative = false;
    if (!cell.empty() && (cell[0] == '+' || cell[0] == '-')) {
        negative = cell[0] == '-';
        i = 1;
    }
    const bool hex = cell.size() > i + 1 && cell[i] == '0' && (cell[i + 1] == 'x' || cell[i + 1] == 'X');
    const std::size_t start = hex ? i + 2 : i;
    if (!isDigits(cell, start, hex))
        return std::nullopt;
    // Read with the sign so that the most negative value fits.
    std::string text = (negative ? "-" : "") + cell.substr(start);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, hex ? 16 : 10);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> readReal(const std::string &cell)
{
    std::size_t begin = 0;
    std::size_t end = cell.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(cell[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(cell[end - 1])))
        --end;
    std::string s = cell.substr(begin, end - begin);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    if (s == "NaN")
        return std::nan("");
    if (s == "Infinity")
        return negative ? -INFINITY : INFINITY;
    // Digits with an optional fraction and exponent; nothing else ("inf", hex floats).
    std::size_t i = 0;
    std::size_t whole = 0;
    std::size_t fraction = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++whole;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++fraction;
    }
    if (whole + fraction == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!isDigits(s.substr(i), 0, false))
            return std::nullopt;
        i = s.size();
    }
    if (i != s.size())
        return std::nullopt;
    double value = 0;
    const auto [stop, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero.
        const bool tiny = s.find_first_of("eE") != std::string::npos && s[s.find_first_of("eE") + 1] == '-';
        value = tiny ? 0.0 : INFINITY;
    } else if (error != std::errc() || stop != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// A real in its shortest round-trip text: "2.0", "3.6", "0.000001", "1e-7", "1e+21".
std::string realText(double x)
{
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x > 0 ? "Infinity" : "-Infinity";
    if (x == 0)
        return std::signbit(x) ? "-0.0" : "0.0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
    const std::string s(buffer, result.ptr);
    const auto e = s.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            digits.push_back(s[i]);
    const int exponent = std::atoi(s.c_str() + e + 1);
    std::string out = x < 0 ? "-" : "";
    const double magnitude = std::fabs(x);
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        const int point = exponent + 1;
        if (point <= 0)
            out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        else if (static_cast<std::size_t>(point) >= digits.size())
            out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
        else
            out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += std::string("e") + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
    }
    return out;
}

std::string unquotedCell(const std::string &cell)
{
    if (const auto integer = readInteger(cell))
        return std::to_string(*integer);
    if (const auto real = readReal(cell))
        return realText(*real);
    return cell;
}

// The text form of a decode-map value: texts as they are, numbers as digits.
std::string textForm(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_float())
        return realText(value.get<double>());
    return value.dump();
}

std::u16string utf16(const std::string &text)
{
    const QString q = QString::fromStdString(text);
    return std::u16string(reinterpret_cast<const char16_t *>(q.utf16()), static_cast<std::size_t>(q.size()));
}

std::string utf8(const std::u16string &units)
{
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

// ---- CSV tables -------------------------------------------------------------------

// Calls `visit` with each row of CSV text in turn, reusing one row's storage.
template <typename Visit>
void forEachCsvRow(const std::string &text, Visit &&visit)
{
    CsvRow row;
    std::size_t cells = 0;
    std::string cell;
    bool quoted = false;
    std::size_t i = 0;
    const auto endCell = [&] {
        std::string value = quoted ? std::move(cell) : unquotedCell(cell);
        if (cells < row.size())
            row[cells] = std::move(value);
        else
            row.push_back(std::move(value));
        ++cells;
        cell.clear();
        quoted = false;
    };
    const auto endRow = [&] {
        row.resize(cells);
        visit(static_cast<const CsvRow &>(row));
        cells = 0;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' && cell.empty() && !quoted) {
            quoted = true;
            ++i;
            for (;;) {
                if (i >= text.size())
                    throw DecodeError("a table cell's quote is not closed");
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        cell.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell.push_back(text[i++]);
            }
        } else if (c == ',') {
            endCell();
            ++i;
        } else if (c == '\n') {
            endCell();
            endRow();
            ++i;
        } else {
            cell.push_back(c);
            ++i;
        }
    }
    // A line end at the very end adds no row.
    if (!text.empty() && text.back() != '\n') {
        endCell();
        endRow();
    }
}

// The first row that `matches`, once every row was found to hold `cells` cells: a
// short row anywhere fails, even past the match; one pass over the rows.
template <typename Rows, typename Match>
std::optional<CsvRow> firstMatch(Rows &&forEachRow, std::size_t cells, const char *record, Match &&matches)
{
    std::optional<CsvRow> found;
    forEachRow([&](const CsvRow &row) {
        requireCells(row, cells, record);
        if (!found && matches(row))
            found = row;
    });
    return found;
}

auto rowsOf(const CsvRows &rows)
{
    return [&rows](auto &&visit) {
        for (const CsvRow &row : rows)
            visit(row);
    };
}

template <typename Rows>
std::string trimIn(const std::string &vds, Rows &&rows)
{
    const auto row = firstMatch(rows, 2, "trim", [&vds](const CsvRow &r) { return r[1] == vds; });
    return row ? Trim::fromList(*row).label : std::string();
}

template <typename Rows>
std::string engineDisplacementIn(const std::string &vds, Rows &&rows)
{
    const auto row = firstMatch(rows, 2, "engine displacement", [&vds](const CsvRow &r) { return r[1] == vds; });
    return row ? EngineDisplacement::fromList(*row).displacement + " L" : std::string();
}

template <typename Rows>
nlohmann::ordered_json makeModelIn(const std::string &vinPrefix, Rows &&rows)
{
    const auto row =
        firstMatch(rows, 3, "make and model", [&vinPrefix](const CsvRow &r) { return vinPrefix.starts_with(r[0]); });
    return row ? MakeModel::fromList(*row).toJson() : nlohmann::ordered_json{{"make", ""}, {"model", ""}};
}

std::shared_ptr<const LookupTable> cachedTable(const std::string &assetName)
{
    // The cell a decode matches: the VIN prefix of the make/model table, the VDS of the others.
    const std::size_t keyCell = assetName == datasetName("third_dataset", 2) ? 0 : 1;
    return tableCache().get(assetName, [keyCell](const AssetCipher &cipher, const std::string &content) {
        return LookupTable(parseCsv(decipher(cipher, content)), keyCell);
    });
}

// The answers of trimIn, engineDisplacementIn and makeModelIn, from the index.
std::string indexedTrim(const std::string &vds, const LookupTable &table)
{
    table.requireCells(2, "trim");
    const CsvRow *row = table.first(vds);
    return row ? Trim::fromList(*row).label : std::string();
}

std::string indexedEngineDisplacement(const std::string &vds, const LookupTable &table)
{
    table.requireCells(2, "engine displacement");
    const CsvRow *row = table.first(vds);
    return row ? EngineDisplacement::fromList(*row).displacement + " L" : std::string();
}

nlohmann::ordered_json indexedMakeModel(const std::string &vinPrefix, const LookupTable &table)
{
    table.requireCells(3, "make and model");
    // The first row whose prefix begins the VIN: the earliest of the rows keyed
    // by each of the VIN's own prefixes, the empty one included.
    const CsvRow *best = nullptr;
    for (std::size_t length = 0; length <= vinPrefix.size(); ++length) {
        const CsvRow *row = table.first(vinPrefix.substr(0, length));
        if (row && (!best || row < best))
            best = row;
    }
    return best ? MakeModel::fromList(*best).toJson() : nlohmann::ordered_json{{"make", ""}, {"model", ""}};
}

// ---- the decode ------------------------------------------------------------------

DecodeMap decodeNow(const std::string &vin)
{
    const std::u16string units = utf16(vin);
    if (units.size() < 8)
        throw DecodeError("a VIN needs at least 8 characters to be decoded");
    const std::vector<double> full = stringToAscii(vin);
    const std::string vdsText = utf8(units.substr(3, 5));
    const std::vector<double> vds = stringToAscii(vdsText);

    const auto trims = cachedTable(datasetName("third_dataset", 1));
    const auto makeModels = cachedTable(datasetName("third_dataset", 2));
    const auto engines = cachedTable(datasetName("third_dataset", 3));

    const BaseVIN baseVin(vin);
    std::string trim = indexedTrim(vdsText, *trims);
    nlohmann::ordered_json makeModel = indexedMakeModel(utf8(units.substr(0, 8)), *makeModels);
    const std::string engineSize = indexedEngineDisplacement(vdsText, *engines);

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

    const auto labelAt = [](const std::vector<std::string> &labels, std::int64_t index, const char *what) {
        if (index < 0 || static_cast<std::uint64_t>(index) >= labels.size())
            throw DecodeError(std::string("the ") + what + " class lies outside its label list: " + std::to_string(index));
        return labels[static_cast<std::size_t>(index)];
    };
    std::string make = makeModel["make"].get<std::string>();
    std::string model = makeModel["model"].get<std::string>();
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

    std::array<std::shared_ptr<const std::vector<std::string>>, 13> labels;
    for (int n = 4; n <= 12; ++n)
        labels[static_cast<std::size_t>(n)] = cachedLabels(n);
    const auto value = [&labels](int file, std::int64_t index) {
        return getValue(*labels[static_cast<std::size_t>(file)], index);
    };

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
    result["valid"] = baseVin.checkDigit().matches;
    return result;
}

} // namespace

std::vector<std::string> readLabels(const std::string &content, const std::string &name, const LabelDecoder &decodeLabel)
{
    LabelReader reader(decodeLabel, name);
    nlohmann::json::sax_parse(content.begin(), content.end(), &reader);
    return std::move(reader.labels);
}

// ---- DecodeBrain -------------------------------------------------------------------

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

void DecodeBrain::setAssetRoot(const fs::path &root)
{
    assetRootStore() = root;
}

fs::path DecodeBrain::assetRoot()
{
    const fs::path &root = assetRootStore();
    return root.empty() ? programDir() / "data" / "sardel_assets" : root;
}

fs::path DecodeBrain::assetFile(const std::string &assetName)
{
    // The build copies the source tree's assets/ folder as the asset folder itself.
    static const std::string prefix = "assets/";
    const std::string relative =
        assetName.compare(0, prefix.size(), prefix) == 0 ? assetName.substr(prefix.size()) : assetName;
    return assetRoot() / relative;
}

void DecodeBrain::resetForTests()
{
    for (auto &slot : filledSlots())
        slot.reset();
    tableCache().clear();
    labelCache().clear();
}

namespace {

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

QCoro::Task<DecodeMap> DecodeBrain::decodeVIN(std::string vin)
{
    co_return decodeNow(vin);
}

Vehicle DecodeBrain::decodeToVehicleModel(const std::string &vin, Vehicle::SharedMap map)
{
    if (!map)
        throw DecodeError("no decode map");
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
    if (const auto year = map->find("year"); year != map->end() && !year->is_null())
        vehicle.year = textForm(*year);
    vehicle.make = make->get<std::string>();
    vehicle.model = optionalText("model");
    vehicle.trim = optionalText("trim");
    vehicle.logoUrl = Vehicle::logoUrlFor(*vehicle.make, '-');
    vehicle.decodeMap = std::move(map);
    return vehicle;
}

// ---- free functions ---------------------------------------------------------------

QCoro::Task<nlohmann::ordered_json> loadModel(int n)
{
    const std::string name = datasetName("first_dataset", n);
    const AssetCipher cipher = assetCipher();
    co_return modelFrom(cipher, readFile(DecodeBrain::assetFile(name)), name);
}

QCoro::Task<std::vector<std::string>> loadLabel(int n)
{
    co_return *cachedLabels(n);
}

QCoro::Task<CsvRows> fromAssetCsv(std::string assetName)
{
    co_return cachedTable(assetName)->rows;
}

std::string decrypter(const std::string &text)
{
    return decipher(assetCipher(), text);
}

CsvRows parseCsv(const std::string &text)
{
    CsvRows rows;
    forEachCsvRow(text, [&rows](const CsvRow &row) { rows.push_back(row); });
    return rows;
}

std::vector<double> stringToAscii(const std::string &text)
{
    const std::u16string units = utf16(text);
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
    std::string last = colon == std::string::npos ? message : message.substr(colon + 1);
    const auto first = last.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return -1;
    last = last.substr(first, last.find_last_not_of(" \t\r\n") - first + 1);
    if (!isDigits(last, last[0] == '+' || last[0] == '-' ? 1 : 0, false))
        return -1;
    if (last[0] == '+')
        last.erase(0, 1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
    return error == std::errc() && end == last.data() + last.size() ? value : -1;
}

std::string getValue(const std::vector<std::string> &labels, std::int64_t index)
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= labels.size())
        return "N/A";
    return labels[static_cast<std::size_t>(index)];
}

std::string matchTrim(const std::string &vds, const CsvRows &rows)
{
    return trimIn(vds, rowsOf(rows));
}

std::string matchEngineDisplacement(const std::string &vds, const CsvRows &rows)
{
    return engineDisplacementIn(vds, rowsOf(rows));
}

nlohmann::ordered_json matchMakeModel(const std::string &vinPrefix, const CsvRows &rows)
{
    return makeModelIn(vinPrefix, rowsOf(rows));
}

} // namespace korvo
