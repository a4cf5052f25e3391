#include "utils/data_protection.h"

#include "config/config.h"
#include "kelt/box.h"
#include "utils/crypto_library.h"
#include "utils/helpers.h"
#include "utils/user_notices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace korvo::dataprotection {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[4] = {'K', 'D', 'P', '1'};

// The crypto library, or the reason it is missing as a protection error.
const crypto::Library &cryptoLibrary()
{
    try {
        return crypto::library();
    } catch (const std::runtime_error &error) {
        throw DataProtectionError(error.what());
    }
}
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr char kSalt[] = "korvo per-user data protection v1";

using Key = std::array<unsigned char, kKeySize>;

struct State
{
    std::mutex mutex;
    std::string machineIdFile; // empty: the system's files
    std::optional<Key> user;   // the key of the file, as read or made
    std::optional<Key> derived;
};

State &state()
{
    static State s;
    return s;
}

std::string errnoText()
{
    return std::strerror(errno);
}

fs::path configFolder()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return fs::path(xdg) / "korvo";
    const char *home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".config" / "korvo";
}

// What the protection is bound to on a computer without a machine id (many
// containers): nothing beyond the user's own key, kept 0600 in the user's
// config folder. A copy of that folder then unprotects elsewhere too, but a
// sign-in is kept from one start to the next instead of lost at every one.
constexpr char kNoMachineId[] = "none";

std::optional<std::string> machineId(const std::string &overrideFile)
{
    const std::vector<std::string> files = overrideFile.empty()
        ? std::vector<std::string>{"/etc/machine-id", "/var/lib/dbus/machine-id"}
        : std::vector<std::string>{overrideFile};
    for (const auto &file : files) {
        std::ifstream in(file);
        std::string id;
        if (in && std::getline(in, id)) {
            while (!id.empty() && (id.back() == '\r' || id.back() == ' '))
                id.pop_back();
            if (!id.empty())
                return id;
        }
    }
    return std::nullopt;
}

bool readExactly(int fd, unsigned char *into, std::size_t n)
{
    while (n > 0) {
        const ssize_t r = ::read(fd, into, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        into += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Set once this run has told that nothing protected can be kept.
std::atomic<bool> s_toldUnavailable{false};

// Set when this run found the user's key unusable and put a new one in its
// place; what the old key protected can no longer be read.
std::atomic<bool> s_keyReplaced{false};

// The key file as it stands: the key, nothing when there is no file, or the
// reason it cannot be the key (wrong size, another user's, no plain file).
struct KeyFile
{
    std::optional<Key> key;
    bool present = false;
    std::string fault;
};

KeyFile readKeyFile(const fs::path &file)
{
    KeyFile result;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return result;
        // Only what says the file itself is wrong; a passing failure (no
        // descriptor left, an I/O error) must not cost the user a good key.
        if (err != EACCES && err != EPERM && err != ELOOP && err != ENXIO)
            throw DataProtectionError("cannot read " + file.string() + ": " + std::strerror(err));
        result.present = true;
        result.fault = std::strerror(err);
        return result;
    }
    result.present = true;
    struct stat st {};
    Key key{};
    if (::fstat(fd, &st) != 0) {
        const std::string reason = errnoText();
        ::close(fd);
        throw DataProtectionError("cannot read " + file.string() + ": " + reason);
    }
    if (!S_ISREG(st.st_mode))
        result.fault = "not a plain file";
    else if (st.st_uid != ::geteuid())
        result.fault = "owned by another user";
    else if (st.st_size != static_cast<off_t>(kKeySize) || !readExactly(fd, key.data(), kKeySize))
        result.fault = std::to_string(st.st_size) + " bytes, not " + std::to_string(kKeySize);
    if (result.fault.empty()) {
        if (st.st_mode & 077)
            ::fchmod(fd, 0600); // someone widened it: narrow it again
        result.key = key;
    }
    ::close(fd);
    return result;
}

// Moves an unusable key file aside, beside it and under a name of its own, so
// that a new key can take its place and the old one is still there to look at.
void keepAside(const fs::path &file, const std::string &fault)
{
    for (int n = 0; n < 1000; ++n) {
        fs::path aside = file;
        aside += n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n);
        // An earlier copy is never written over.
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0)
            continue;
        if (::rename(file.c_str(), aside.c_str()) == 0 || errno == ENOENT) {
            printl("The data-protection key " + file.string() + " could not be used (" + fault + "); it was kept as "
                       + aside.string() + " and a new key made",
                   LogType::warning);
            return;
        }
        throw DataProtectionError("the key file " + file.string() + " cannot be used (" + fault
                                  + ") nor moved aside: " + errnoText());
    }
    throw DataProtectionError("the key file " + file.string() + " cannot be used (" + fault + ") nor moved aside");
}

// Writes `key` to a private temporary file, then links it into place, so that
// two processes starting at once agree on one key. False when a key file is
// there already.
bool keepKey(const fs::path &folder, const fs::path &file, const Key &key)
{
    std::string temp = (folder / "data-protection.key.XXXXXX").string();
    const int out = ::mkstemp(temp.data());
    if (out < 0)
        throw DataProtectionError("cannot create a key in " + folder.string() + ": " + errnoText());
    const bool written = ::fchmod(out, 0600) == 0 && ::write(out, key.data(), kKeySize) == static_cast<ssize_t>(kKeySize)
        && ::fsync(out) == 0;
    ::close(out);
    const bool linked = written && ::link(temp.c_str(), file.c_str()) == 0;
    const int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked)
        return true;
    if (!written || linkErrno != EEXIST)
        throw DataProtectionError("cannot keep a key in " + file.string() + ": " + std::strerror(linkErrno));
    return false;
}

// The user's random key: read from its file, or made and kept there. A file
// that cannot be the key (left by another user's run, cut short) is moved aside
// and replaced: what it protected cannot be read either way, and keeping it
// would lose every later sign-in too.
Key userKey()
{
    const fs::path folder = configFolder();
    const fs::path file = folder / "data-protection.key";
    try {
        kelt::createPrivateFolder(folder);
    } catch (const kelt::Error &error) {
        throw DataProtectionError(error.what());
    }
    ::chmod(folder.c_str(), 0700);

    for (int attempt = 0; attempt < 3; ++attempt) {
        KeyFile found = readKeyFile(file);
        if (found.key)
            return *found.key;
        if (found.present) {
            keepAside(file, found.fault);
            s_keyReplaced = true;
            continue;
        }

        const crypto::Library &ssl = cryptoLibrary();
        Key key{};
        if (ssl.RAND_bytes(key.data(), static_cast<int>(kKeySize)) != 1)
            throw DataProtectionError("no random bytes for the key");
        if (keepKey(folder, file, key))
            return key;
        // Another process made one first: read that one.
    }
    throw DataProtectionError("cannot read or make the key " + file.string());
}

// HKDF-SHA256 of the user's key, bound to this computer by the machine id.
Key derivedKey()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (s.derived && s.user) {
        // The file may have gone while the program ran (removed by hand, a
        // cleaned config folder): put the key back, or the next start makes
        // another and nothing protected now could be read then. A file that
        // holds another key now is the one the next start reads: use it.
        const fs::path file = configFolder() / "data-protection.key";
        const KeyFile found = readKeyFile(file);
        if (!found.present) {
            try {
                kelt::createPrivateFolder(configFolder());
            } catch (const kelt::Error &error) {
                throw DataProtectionError(error.what());
            }
            if (keepKey(configFolder(), file, *s.user))
                printl("The data-protection key " + file.string() + " had gone; it was written again", LogType::warning);
            s.derived.reset();
        } else if (!found.key || *found.key != *s.user) {
            s.derived.reset();
        }
        if (s.derived)
            return *s.derived;
    }
    const Key user = userKey();
    const std::optional<std::string> machine = machineId(s.machineIdFile);
    if (!machine)
        printl("No machine id (/etc/machine-id, /var/lib/dbus/machine-id): what is protected is bound to the "
               "user's key alone",
               LogType::warning);
    const std::string info = machine ? "machine-id:" + *machine : std::string("machine-id:") + kNoMachineId;
    const crypto::Library &ssl = cryptoLibrary();

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(ssl.EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                     ssl.EVP_PKEY_CTX_free);
    Key out{};
    std::size_t outLength = out.size();
    if (!ctx || ssl.EVP_PKEY_derive_init(ctx.get()) <= 0 || ssl.EVP_PKEY_CTX_set_hkdf_md(ctx.get(), ssl.EVP_sha256()) <= 0
        || ssl.EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), reinterpret_cast<const unsigned char *>(kSalt), sizeof kSalt - 1) <= 0
        || ssl.EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), user.data(), static_cast<int>(user.size())) <= 0
        || ssl.EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char *>(info.data()), static_cast<int>(info.size())) <= 0
        || ssl.EVP_PKEY_derive(ctx.get(), out.data(), &outLength) <= 0 || outLength != out.size())
        throw DataProtectionError("key derivation failed");
    s.user = user;
    s.derived = out;
    return out;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

std::string protect(std::string_view plain)
{
    if (plain.size() > static_cast<std::size_t>(INT32_MAX) - 64)
        throw DataProtectionError("too many bytes to protect");
    Key key;
    try {
        key = derivedKey();
    } catch (const DataProtectionError &) {
        // What needed protecting (the sign-in, an offline password) cannot be
        // kept for the next start: the user hears why, once a run.
        if (!s_toldUnavailable.exchange(true))
            usernotices::post("protection_unavailable");
        throw;
    }
    const crypto::Library &ssl = cryptoLibrary();
    std::string out(sizeof kMagic + kNonceSize + plain.size() + kTagSize, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    std::memcpy(bytes, kMagic, sizeof kMagic);
    unsigned char *nonce = bytes + sizeof kMagic;
    unsigned char *cipher = nonce + kNonceSize;
    unsigned char *tag = cipher + plain.size();
    if (ssl.RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1)
        throw DataProtectionError("no random bytes for the nonce");

    CipherCtx ctx(ssl.EVP_CIPHER_CTX_new(), ssl.EVP_CIPHER_CTX_free);
    int n = 0;
    const bool ok = ctx && ssl.EVP_EncryptInit_ex(ctx.get(), ssl.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1
        && ssl.EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1
        && ssl.EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes, sizeof kMagic) == 1
        && ssl.EVP_EncryptUpdate(ctx.get(), cipher, &n, reinterpret_cast<const unsigned char *>(plain.data()), static_cast<int>(plain.size())) == 1
        && ssl.EVP_EncryptFinal_ex(ctx.get(), cipher + n, &n) == 1
        && ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    if (!ok)
        throw DataProtectionError("encryption failed");
    return out;
}

std::optional<std::string> unprotect(std::string_view protectedBytes)
{
    if (protectedBytes.size() < sizeof kMagic + kNonceSize + kTagSize
        || std::memcmp(protectedBytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    Key key;
    const crypto::Library *library = nullptr;
    try {
        key = derivedKey();
        library = &cryptoLibrary();
    } catch (const DataProtectionError &) {
        return std::nullopt;
    }
    const crypto::Library &ssl = *library;
    const auto *bytes = reinterpret_cast<const unsigned char *>(protectedBytes.data());
    const unsigned char *nonce = bytes + sizeof kMagic;
    const unsigned char *cipher = nonce + kNonceSize;
    const std::size_t cipherLength = protectedBytes.size() - sizeof kMagic - kNonceSize - kTagSize;
    const unsigned char *tag = cipher + cipherLength;
    if (cipherLength > static_cast<std::size_t>(INT32_MAX))
        return std::nullopt;

    std::string plain(cipherLength, '\0');
    CipherCtx ctx(ssl.EVP_CIPHER_CTX_new(), ssl.EVP_CIPHER_CTX_free);
    int n = 0;
    const bool ok = ctx && ssl.EVP_DecryptInit_ex(ctx.get(), ssl.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1
        && ssl.EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1
        && ssl.EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes, sizeof kMagic) == 1
        && ssl.EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &n, cipher, static_cast<int>(cipherLength)) == 1
        && ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), const_cast<unsigned char *>(tag)) == 1
        && ssl.EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + n, &n) == 1;
    if (!ok) {
        ssl.OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

std::string protectToBase64(std::string_view plain)
{
    return crypto::encodeBase64(protect(plain));
}

std::optional<std::string> unprotectFromBase64(std::string_view base64)
{
    const auto bytes = crypto::decodeBase64(std::string(base64));
    if (!bytes)
        return std::nullopt;
    return unprotect(*bytes);
}

bool looksProtectedBase64(std::string_view base64)
{
    const auto bytes = crypto::decodeBase64(std::string(base64));
    return bytes && bytes->size() >= sizeof kMagic && std::memcmp(bytes->data(), kMagic, sizeof kMagic) == 0;
}

std::string protectUserId(std::string_view uid)
{
    return uid.empty() ? std::string() : protectToBase64(uid);
}

std::optional<std::string> unprotectUserId(std::string_view stored)
{
    if (stored.empty())
        return std::string();
    if (auto plain = unprotectFromBase64(stored))
        return plain;
    if (looksProtectedBase64(stored))
        return std::nullopt;
    // Only what is plainly an id, as an earlier build wrote it in the clear.
    const bool plainId = stored.size() <= 128 && std::all_of(stored.begin(), stored.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (!plainId)
        return std::nullopt;
    return std::string(stored);
}

bool takeKeyReplaced()
{
    return s_keyReplaced.exchange(false);
}

std::string keyFilePath()
{
    return (configFolder() / "data-protection.key").string();
}

namespace testing {

void setMachineIdFile(const std::string &path)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.machineIdFile = path;
    s.user.reset();
    s.derived.reset();
}

void forgetCachedKey()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.user.reset();
    s.derived.reset();
}

} // namespace testing

} // namespace korvo::dataprotection
