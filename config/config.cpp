/*
 * Builds the settings map from the deployment file's "config" object and deciphers its protected
 * values. Each decrypt routine names a setting, its text form and its IV length, and
 * decipherSetting joins the enciphered text from configValue with the key and IV from the
 * "ciphers" object before calling crypto::decipherText. That routine turns the text into bytes,
 * runs AES-CTR, strips the PKCS#7 padding and repairs the UTF-8. The map, the kept access key and
 * the decipher counter live in function-local statics: config and authKey fill them lazily, and
 * reloadConfig clears the first two.
 */
#include "config/config.h"

#include "utils/helpers.h"
#include "utils/address_rules.h"
#include "utils/crypto_library.h"

#include <array>
#include <memory>
#include <optional>

namespace korvo {

namespace {

// Empty until config first builds it; reloadConfig empties it again so that the next config
// rereads the deployment settings.
std::optional<ConfigMap> &configStore()
{
    static std::optional<ConfigMap> map;
    return map;
}

// Filled only by a successful authKey call, and cleared by reloadConfig.
std::optional<std::string> &keptAuthKey()
{
    static std::optional<std::string> key;
    return key;
}

// Raised at the start of every decipherText call, before any check, so a call that fails still
// counts.
int &decipherCounter()
{
    static int count = 0;
    return count;
}

// The setting names both the entry in the settings map and the entry in the "ciphers" object;
// ivLength is the exact number of IV bytes required.
struct RoutineRow
{
    const char *setting;
    crypto::TextForm form;
    std::size_t ivLength;
};

// Key and IV of each protected value come from the deployment file's "ciphers"
// object: {"<setting>": {"key": "<64 hex digits>", "iv": "<hex>"}}.
std::string decipherSetting(const RoutineRow &row)
{
    // configValue runs first, so a missing setting throws its own SettingError before the key and
    // IV are looked at. DecipherError derives from SettingError, so the catch logs every failure
    // of this routine once and rethrows it unchanged.
    const auto &settings = DeploymentSettings::current();
    try {
        const std::string cipherText = configValue(row.setting);
        const auto keyHex = settings.text("ciphers", row.setting, "key");
        const auto ivHex = settings.text("ciphers", row.setting, "iv");
        if (!keyHex || !ivHex)
            throw DecipherError(row.setting, std::string("no key or IV for \"") + row.setting + "\" in the deployment file");
        const auto key = crypto::decodeHex(*keyHex);
        const auto iv = crypto::decodeHex(*ivHex);
        // Only 32-byte keys pass, which makes aesCtr pick AES-256; the 16- and 24-byte keys that
        // aesCtr also accepts are refused here.
        if (!key || key->size() != 32)
            throw DecipherError(row.setting, std::string("the key for \"") + row.setting + "\" is not 32 bytes of hex");
        // The length must match exactly. For example, ivLength 15 needs 30 hex digits, and aesCtr
        // then leaves the sixteenth counter byte zero.
        if (!iv || iv->size() != row.ivLength)
            throw DecipherError(row.setting, std::string("the IV for \"") + row.setting + "\" is not "
                                                 + std::to_string(row.ivLength) + " bytes of hex");
        return crypto::decipherText(cipherText, row.form, *key, *iv, row.setting);
    } catch (const SettingError &error) {
        printl(std::string("Cannot decipher \"") + row.setting + "\": " + error.what(), LogType::error);
        throw;
    }
}

} // namespace

// The map is built once and cached even when it is empty, so a file without a "config" object
// gives an empty map until reloadConfig. Keys follow the kConfigKeys order, and a key whose value
// is missing or is not a string is left out.
const ConfigMap &config()
{
    auto &map = configStore();
    if (!map) {
        ConfigMap built;
        const auto &json = DeploymentSettings::current().json();
        const auto section = json.find("config");
        for (const char *key : kConfigKeys) {
            // The check sits inside the loop, so a missing or non-object "config" ends the loop on
            // its first pass and nothing is added.
            if (section == json.end() || !section->is_object())
                break;
            const auto value = section->find(key);
            if (value != section->end() && value->is_string())
                built.emplace_back(key, value->get<std::string>());
        }
        map = std::move(built);
    }
    return *map;
}

// A linear scan is enough for at most ten entries; for an absent key, the SettingError carries
// that key.
std::string configValue(const std::string &key)
{
    for (const auto &[name, value] : config())
        if (name == key)
            return value;
    throw SettingError(key, "setting \"" + key + "\" is missing from the deployment file");
}

// Both caches are cleared after the deployment settings are reloaded, so the next config and
// authKey calls read the new file; a reference from an earlier authKey call must not be used
// afterwards.
void reloadConfig()
{
    DeploymentSettings::reload();
    configStore().reset();
    keptAuthKey().reset();
}

// Returns a copy of the kept key, so it deciphers at most once per run, as authKey does.
std::string decryptKey()
{
    return authKey();
}

// Only a success is kept: if decipherSetting throws, kept stays empty and the next call tries
// again.
const std::string &authKey()
{
    auto &kept = keptAuthKey();
    if (!kept)
        kept = decipherSetting({"auth_key", crypto::TextForm::Base64, 16});
    return *kept;
}

// Nothing is kept, so each call deciphers again and raises decipherCount.
std::string decryptAuthKeyV1()
{
    return decipherSetting({"auth_key_v1", crypto::TextForm::Base64, 15});
}

std::string decryptFreshdeskUrl()
{
    std::string url = decipherSetting({"freshdesk_url", crypto::TextForm::Hex, 15});
    // Enciphered, so the file's own check cannot see it: said once a run.
    static bool told = false;
    // The flag takes the check's result, so the check is repeated on each call until it returns
    // true.
    if (!told)
        told = net::refusesPlainHttpSetting("freshdesk_url", url);
    return url;
}

std::string decryptFreshKey()
{
    // Deciphered afresh on every call, like auth_key_v1, but the text is in hexadecimal.
    return decipherSetting({"fresh", crypto::TextForm::Hex, 15});
}

namespace crypto {

// Empty text gives an empty string, not nullopt. For example, "QUJD" becomes "ABC" and "QUI="
// becomes "AB".
std::optional<std::string> decodeBase64(const std::string &text)
{
    // Standard alphabet with "=" padding; length a multiple of four. Table-driven:
    // the offline decoder deciphers megabytes of tables on every decode.
    if (text.size() % 4 != 0)
        return std::nullopt;
    static const auto values = [] {
        std::array<signed char, 256> table{};
        table.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        return table;
    }();
    // Sized for three bytes per group; the resize at the end cuts one or two bytes when there is
    // padding.
    std::string out(text.size() / 4 * 3, '\0');
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Padding is looked for only in the final group. A last group such as "QU=A" has pad 0, so
        // its "=" reaches the table and the text is refused.
        const bool last = i + 4 == text.size();
        int pad = 0;
        if (last) {
            // "=" only at the end, in the last one or two places.
            if (in[i + 3] == '=')
                pad = in[i + 2] == '=' ? 2 : 1;
        }
        int v[4];
        for (int j = 0; j < 4 - pad; ++j) {
            v[j] = values[in[i + std::size_t(j)]];
            if (v[j] < 0)
                return std::nullopt;
        }
        for (int j = 4 - pad; j < 4; ++j)
            v[j] = 0;
        // Packs four 6-bit values into 24 bits. For "QUJD" the values 16, 20, 9 and 3 give
        // 4276803, whose three bytes are 65, 66 and 67.
        const unsigned triple = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        out[written++] = char((triple >> 16) & 0xFF);
        if (pad < 2)
            out[written++] = char((triple >> 8) & 0xFF);
        if (pad < 1)
            out[written++] = char(triple & 0xFF);
    }
    out.resize(written);
    return out;
}

// Odd lengths are refused; both cases of letters are accepted, so "4a" and "4A" both give the byte
// 0x4A, and empty text gives an empty string.
std::optional<std::string> decodeHex(const std::string &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]);
        const int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(char((hi << 4) | lo));
    }
    return out;
}

// Each group of up to three bytes gives four characters, and a short last group is filled with
// "=". For example, "AB" gives "QUI=", the inverse of decodeBase64.
std::string encodeBase64(const std::string &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned triple = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) triple |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) triple |= unsigned(static_cast<unsigned char>(bytes[i + 2]));
        out.push_back(alphabet[(triple >> 18) & 63]);
        out.push_back(alphabet[(triple >> 12) & 63]);
        out.push_back(n > 1 ? alphabet[(triple >> 6) & 63] : '=');
        out.push_back(n > 2 ? alphabet[triple & 63] : '=');
    }
    return out;
}

// Writes two lowercase digits per byte, high nibble first, which decodeHex reads back.
std::string encodeHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The cipher calls go through the table that crypto::library returns. In counter mode, decrypting
// and encrypting apply the same keystream, so encipherText also uses this routine.
std::string aesCtr(const std::string &key, const std::string &iv, const std::string &data)
{
    const crypto::Library &ssl = crypto::library();
    const EVP_CIPHER *cipher = nullptr;
    switch (key.size()) {
    case 16: cipher = ssl.EVP_aes_128_ctr(); break;
    case 24: cipher = ssl.EVP_aes_192_ctr(); break;
    case 32: cipher = ssl.EVP_aes_256_ctr(); break;
    default: throw std::runtime_error("AES key of " + std::to_string(key.size()) + " bytes");
    }
    if (iv.size() > 16)
        throw std::runtime_error("IV longer than one block");
    // The IV fills the front of a zeroed block: a 15-byte IV leaves the last counter byte zero.
    unsigned char counter[16] = {};
    std::copy(iv.begin(), iv.end(), counter);

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(ssl.EVP_CIPHER_CTX_new(), ssl.EVP_CIPHER_CTX_free);
    if (!ctx || ssl.EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char *>(key.data()), counter) != 1)
        throw std::runtime_error("AES-CTR set-up failed");
    std::string out(data.size(), '\0');
    int written = 0;
    // For empty data the update is skipped, and the output stays empty.
    if (!data.empty()
        && ssl.EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                                 reinterpret_cast<const unsigned char *>(data.data()), int(data.size())) != 1)
        throw std::runtime_error("AES-CTR failed");
    // Counter mode does no padding of its own, so the final call adds nothing in practice; its
    // length is still added to keep the resize exact.
    int tail = 0;
    ssl.EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &tail);
    out.resize(std::size_t(written + tail));
    return out;
}

// Needs whole 16-byte blocks and a last byte n from 1 to 16, with the last n bytes all equal to n.
// Counter mode itself needs no padding, so this check is what catches a wrong key, IV or value.
std::optional<std::string> stripPkcs7(const std::string &data)
{
    if (data.empty() || data.size() % 16 != 0)
        return std::nullopt;
    const unsigned pad = static_cast<unsigned char>(data.back());
    if (pad == 0 || pad > 16)
        return std::nullopt;
    for (std::size_t i = data.size() - pad; i < data.size(); ++i)
        if (static_cast<unsigned char>(data[i]) != pad)
            return std::nullopt;
    return data.substr(0, data.size() - pad);
}

// Always adds 1 to 16 bytes: 20 bytes get twelve bytes of 0x0C, and 32 bytes get a whole block of
// 0x10, so stripPkcs7 always finds padding.
std::string addPkcs7(const std::string &data)
{
    const std::size_t pad = 16 - data.size() % 16;
    return data + std::string(pad, char(pad));
}

// The length of each sequence is chosen by its lead byte. E0, ED, F0 and F4 narrow the range of
// the second byte, which shuts out overlong forms, surrogates and code points above U+10FFFF. C0,
// C1, F5 to FF and stray continuation bytes are each replaced on their own.
std::string sanitizeUtf8(const std::string &bytes)
{
    // Decodes by the rules of the Unicode standard's "maximal subpart" practice:
    // each maximal ill-formed subsequence becomes one U+FFFD.
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            // A run of ASCII at once: most texts are nothing else.
            std::size_t end = i + 1;
            while (end < n && s[end] < 0x80)
                ++end;
            out.append(bytes, i, end - i);
            i = end;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) { len = 3; lo = 0xA0; }
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) len = 3;
        else if (c == 0xED) { len = 3; hi = 0x9F; }
        else if (c == 0xF0) { len = 4; lo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) { len = 4; hi = 0x8F; }
        if (len == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // j counts the lead byte plus the continuation bytes that fit, and stops at the first byte
        // out of range or at the end of the input.
        std::size_t j = 1;
        while (j < len && i + j < n) {
            const unsigned char b = s[i + j];
            const unsigned char low = j == 1 ? lo : 0x80;
            const unsigned char high = j == 1 ? hi : 0xBF;
            if (b < low || b > high)
                break;
            ++j;
        }
        if (j == len) {
            out.append(bytes, i, len);
        } else {
            out += replacement;
        }
        // On failure, i moves only past the bytes accepted so far, so the offending byte is
        // scanned again as a new start. For example, E2 82 41 gives one U+FFFD and then "A".
        i += j;
    }
    return out;
}

// Every failure becomes a DecipherError naming the setting: bad text, and aesCtr's runtime_error
// for a key length it does not take or an IV over 16 bytes.
std::string decipherText(const std::string &cipherText, TextForm form, const std::string &key, const std::string &iv,
                         const std::string &settingName)
{
    ++decipherCounter();
    const auto bytes = form == TextForm::Base64 ? decodeBase64(cipherText) : decodeHex(cipherText);
    if (!bytes)
        throw DecipherError(settingName, "\"" + settingName + "\" is not valid "
                                             + (form == TextForm::Base64 ? "Base64" : "hexadecimal") + " text");
    std::string plain;
    try {
        plain = aesCtr(key, iv, *bytes);
    } catch (const std::exception &e) {
        throw DecipherError(settingName, "\"" + settingName + "\": " + e.what());
    }
    const auto unpadded = stripPkcs7(plain);
    if (!unpadded)
        throw DecipherError(settingName, "\"" + settingName + "\" has wrong padding (wrong key, IV or value)");
    return sanitizeUtf8(*unpadded);
}

// Pads, enciphers and then writes in the chosen form. decipherText gives the plain text back
// unchanged only if it is valid UTF-8, because sanitizeUtf8 replaces any other bytes.
std::string encipherText(const std::string &plain, TextForm form, const std::string &key, const std::string &iv)
{
    const std::string cipher = aesCtr(key, iv, addPkcs7(plain));
    return form == TextForm::Base64 ? encodeBase64(cipher) : encodeHex(cipher);
}

// Reports the counter raised by decipherText; nothing in the code shown resets it.
int decipherCount()
{
    return decipherCounter();
}

} // namespace crypto
} // namespace korvo
