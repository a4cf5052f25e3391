#pragma once
// OpenSSL's crypto library, loaded at its first use instead of with the app:
// loading it (its symbols all bound at once, against every library of the
// process) took milliseconds the first frame waited for, and nothing before
// the first frame deciphers or protects anything.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

namespace korvo::crypto {

// The functions of the library the app calls, under their own names.
#define KORVO_CRYPTO_FUNCTIONS(X)                                                                                     \
    X(EVP_CIPHER_CTX_new)                                                                                             \
    X(EVP_CIPHER_CTX_free)                                                                                            \
    X(EVP_CIPHER_CTX_ctrl)                                                                                            \
    X(EVP_DecryptInit_ex)                                                                                             \
    X(EVP_DecryptUpdate)                                                                                              \
    X(EVP_DecryptFinal_ex)                                                                                            \
    X(EVP_EncryptInit_ex)                                                                                             \
    X(EVP_EncryptUpdate)                                                                                              \
    X(EVP_EncryptFinal_ex)                                                                                            \
    X(EVP_PKEY_CTX_new_id)                                                                                            \
    X(EVP_PKEY_CTX_free)                                                                                              \
    X(EVP_PKEY_derive_init)                                                                                           \
    X(EVP_PKEY_derive)                                                                                                \
    X(EVP_PKEY_CTX_set_hkdf_md)                                                                                       \
    X(EVP_PKEY_CTX_set1_hkdf_salt)                                                                                    \
    X(EVP_PKEY_CTX_set1_hkdf_key)                                                                                     \
    X(EVP_PKEY_CTX_add1_hkdf_info)                                                                                    \
    X(EVP_aes_128_ctr)                                                                                                \
    X(EVP_aes_192_ctr)                                                                                                \
    X(EVP_aes_256_ctr)                                                                                                \
    X(EVP_aes_256_gcm)                                                                                                \
    X(EVP_sha256)                                                                                                     \
    X(RAND_bytes)                                                                                                     \
    X(OPENSSL_cleanse)

struct Library
{
#define KORVO_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    KORVO_CRYPTO_FUNCTIONS(KORVO_CRYPTO_MEMBER)
#undef KORVO_CRYPTO_MEMBER
};

// The loaded library; loads it on the first call, from any thread. Throws
// std::runtime_error, saying why, when it cannot be loaded or lacks a function.
const Library &library();

// Loads the library and runs its one-time set-up (its default provider, the
// random generator, the ciphers and key derivation the app uses), so that the
// first decipher or protection finds them ready. For a worker thread: costs
// some 10 ms. A library that cannot be loaded is left for the first real use
// to report.
void prepare() noexcept;

} // namespace korvo::crypto
