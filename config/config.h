#pragma once
// The settings map and the routines that decipher its protected values.

#include "config/deployment.h"

#include <string>
#include <utility>
#include <vector>

namespace korvo {

// The ten keys of the settings map, in their fixed order.
inline constexpr const char *kConfigKeys[] = {
    "base_url",     "sample_report_url", "middleware", "sample_vin",       "auth_key",
    "auth_key_v1",  "freshdesk_url",     "fresh",      "support_mail_url", "trustpilot_url",
};

// Key to text in the fixed order. A key whose deployment value is missing is absent.
using ConfigMap = std::vector<std::pair<std::string, std::string>>;

// The settings map, built at its first use from the deployment settings.
const ConfigMap &config();
// The value of one key; SettingError (naming the key) when it has none.
std::string configValue(const std::string &key);
// Rebuilds the map and forgets the kept access key (tests change the deployment file).
void reloadConfig();

// Thrown when a protected value cannot be deciphered; the message names its key.
class DecipherError : public SettingError
{
public:
    using SettingError::SettingError;
};

// The four deciphering routines. decryptKey keeps its first good result for the run.
std::string decryptKey();
std::string decryptAuthKeyV1();
std::string decryptFreshdeskUrl();
std::string decryptFreshKey();

// The kept middleware key, deciphered at its first use.
const std::string &authKey();

namespace crypto {

enum class TextForm { Base64, Hex };

// Text to bytes; nothing when the text is not valid in that form.
std::optional<std::string> decodeBase64(const std::string &text);
std::optional<std::string> decodeHex(const std::string &text);
std::string encodeBase64(const std::string &bytes);
std::string encodeHex(const std::string &bytes);

// AES in counter mode over `data`. The counter block starts with the IV bytes
// (up to 16; the rest are zero) and counts as a 128-bit big-endian number.
// The key length picks AES-128, -192 or -256. Throws std::runtime_error on a bad key.
std::string aesCtr(const std::string &key, const std::string &iv, const std::string &data);

// Strips PKCS#7 padding of 16-byte blocks; nothing when the padding is wrong.
std::optional<std::string> stripPkcs7(const std::string &data);
std::string addPkcs7(const std::string &data);

// Malformed UTF-8 sequences become U+FFFD.
std::string sanitizeUtf8(const std::string &bytes);

// The whole routine: text form to bytes, AES-CTR, padding removal, UTF-8 text.
std::string decipherText(const std::string &cipherText, TextForm form, const std::string &key,
                         const std::string &iv, const std::string &settingName);
// The reverse, used by the encipher tool and the tests.
std::string encipherText(const std::string &plain, TextForm form, const std::string &key, const std::string &iv);

// How many times a protected setting was deciphered in this run.
int decipherCount();

} // namespace crypto
} // namespace korvo
