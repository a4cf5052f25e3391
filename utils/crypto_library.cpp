#include "utils/crypto_library.h"

#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace korvo::crypto {

namespace {

#define KORVO_CRYPTO_TEXT(x) #x
#define KORVO_CRYPTO_SONAME(version) "libcrypto.so." KORVO_CRYPTO_TEXT(version)

// The library binds all its symbols when it loads, most of them its own
// functions, each looked up through every library of the process before
// itself (a few milliseconds on the UI thread). Bound to itself first, it
// finds them at once. The sanitizers' allocator must stay in front of every
// library, so their builds bind it the usual way.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCryptoBinding = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kCryptoBinding = 0;
#else
constexpr int kCryptoBinding = RTLD_DEEPBIND;
#endif
#else
constexpr int kCryptoBinding = RTLD_DEEPBIND;
#endif

struct Loaded
{
    Library functions;
    std::string why; // empty once every function is there
};

Loaded load()
{
    Loaded loaded;
    // The library the headers were built against; local, so that nothing else
    // in the process binds to it through this handle. Never closed.
    void *handle = ::dlopen(KORVO_CRYPTO_SONAME(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL | kCryptoBinding);
    if (!handle) {
        const char *error = ::dlerror();
        loaded.why = std::string("OpenSSL's crypto library cannot be loaded: ") + (error ? error : "unknown error");
        return loaded;
    }
#define KORVO_CRYPTO_RESOLVE(name)                                                                                    \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                              \
    if (!loaded.functions.name && loaded.why.empty())                                                                 \
        loaded.why = "OpenSSL's crypto library has no " #name;
    KORVO_CRYPTO_FUNCTIONS(KORVO_CRYPTO_RESOLVE)
#undef KORVO_CRYPTO_RESOLVE
    return loaded;
}

#undef KORVO_CRYPTO_SONAME
#undef KORVO_CRYPTO_TEXT

} // namespace

const Library &library()
{
    static const Loaded loaded = load();
    if (!loaded.why.empty())
        throw std::runtime_error(loaded.why);
    return loaded.functions;
}

void prepare() noexcept
{
    try {
        const Library &ssl = library();
        // Nothing secret goes through here: a zero key, one random byte.
        const unsigned char zeros[32] = {};
        if (EVP_CIPHER_CTX *ctx = ssl.EVP_CIPHER_CTX_new()) {
            ssl.EVP_DecryptInit_ex(ctx, ssl.EVP_aes_256_ctr(), nullptr, zeros, zeros);
            ssl.EVP_DecryptInit_ex(ctx, ssl.EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
            ssl.EVP_CIPHER_CTX_free(ctx);
        }
        unsigned char byte = 0;
        ssl.RAND_bytes(&byte, 1);
        if (EVP_PKEY_CTX *kdf = ssl.EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr)) {
            ssl.EVP_PKEY_derive_init(kdf);
            ssl.EVP_PKEY_CTX_free(kdf);
        }
    } catch (const std::exception &) {
        // library() throws the same again where the app needs it.
    }
}

} // namespace korvo::crypto
