#pragma once
// Reading the asset files: whole, bounded in size, and parsed again only when they change.

#include "models/decode_brain.h"
#include "models/decoder/asset_cipher.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace korvo::decoder {

// The whole file, read from the opened file itself; DecodeError when it cannot
// be read or is larger than an asset may be.
std::string readFile(const std::filesystem::path &path);

// An asset name such as "assets/first_dataset/3.bin".
std::string datasetName(const char *dataset, int n);

// A document nested deeper than its kind of file needs is refused while it is
// parsed: copying or comparing a deep one would overflow the stack.
nlohmann::ordered_json parseJson(const std::string &text, const std::string &assetName, int maxDepth);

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

FileStamp stampOf(const std::filesystem::path &path, const std::string &cipherId);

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
        const std::filesystem::path path = DecodeBrain::assetFile(assetName);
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

} // namespace korvo::decoder
