#include "models/decoder/asset_files.h"

#include <QCoreApplication>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvo {

namespace fs = std::filesystem;

namespace {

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

} // namespace

namespace decoder {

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

FileStamp stampOf(const fs::path &path, const std::string &cipherId)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw DecodeError("cannot read the asset file " + path.string());
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, cipherId};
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

} // namespace decoder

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

} // namespace korvo
