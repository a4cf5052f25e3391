#include "utils/crypto_library.h"

#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace korvo::crypto {

namespace {

#define KORVO_CRYPTO_TEXT(x) #x
#define KORVO_CRYPTO_SONAME(version) "libcrypto.so." KORVO_CRYPTO_TEXT(version)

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
    void *handle = ::dlopen(KORVO_CRYPTO_SONAME(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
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

} // namespace korvo::crypto
