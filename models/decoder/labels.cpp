/*
 * Loads the label lists of the second dataset. cachedLabels names file n and lets the shared cache
 * read it again only when its stamp changed. readLabels streams the JSON through LabelReader,
 * deciphering each string as it arrives. A file must be one flat array of strings, or DecodeError
 * is thrown. loadLabel hands coroutine callers their own copy of the cached list.
 */
#include "models/decoder/labels.h"

#include "models/decode_brain.h"
#include "models/decoder/asset_files.h"

namespace korvo {

namespace {

// A label file needs one list (depth 1).
constexpr int kLabelDepth = 1;
// Labels of one file: the largest label file holds a few thousand.
constexpr std::size_t kMaxLabels = std::size_t(1) << 20;

// A label file: one flat JSON list of ciphertexts, deciphered as it is parsed.
class LabelReader final : public nlohmann::json_sax<nlohmann::json>
{
public:
    // The decoder and name are held by reference, so both must outlive the reader; readLabels
    // keeps them for the whole parse.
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
        // Depth is 1 only inside the top array. A bare top-level string has depth 0 and is
        // reported as not an array.
        if (m_depth != kLabelDepth)
            return notText();
        // Checked before adding, so a file yields at most 2^20 labels.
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
        // A nested array inside the list is refused, so the depth never exceeds 1.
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
        // Throwing instead of returning false ends the parse with a message naming which rule
        // failed.
        if (m_depth == 0)
            throw DecodeError(m_name + " is not a JSON array");
        throw DecodeError(m_name + " holds a label that is not a text");
    }

    const LabelDecoder &m_decode;
    const std::string &m_name;
    int m_depth = 0;
};

decoder::AssetCache<std::vector<std::string>> &labelCache()
{
    static decoder::AssetCache<std::vector<std::string>> cache;
    return cache;
}

} // namespace

namespace decoder {

std::shared_ptr<const std::vector<std::string>> cachedLabels(int n)
{
    const std::string name = datasetName("second_dataset", n);
    // The name is captured by reference; the parse lambda runs inside get() before cachedLabels
    // returns.
    return labelCache().get(name, [&name](const AssetCipher &cipher, const std::string &content) {
        return readLabels(content, name, [&cipher](const std::string &text) { return decipher(cipher, text); });
    });
}

void clearLabelCache()
{
    labelCache().clear();
}

} // namespace decoder

std::vector<std::string> readLabels(const std::string &content, const std::string &name, const LabelDecoder &decodeLabel)
{
    LabelReader reader(decodeLabel, name);
    nlohmann::json::sax_parse(content.begin(), content.end(), &reader);
    return std::move(reader.labels);
}

QCoro::Task<std::vector<std::string>> loadLabel(int n)
{
    // The list is copied, so callers keep their labels even when the cache later replaces its
    // entry.
    co_return *decoder::cachedLabels(n);
}

} // namespace korvo
