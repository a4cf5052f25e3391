/*
 * Reads the deployment's cipher setting and turns Base64 asset values into text. assetCipher()
 * checks and hex-decodes "key" and "iv". decipher() decodes Base64, runs AES in CTR mode, strips
 * PKCS#7 padding and sanitizes UTF-8. decrypter() chains both for one value.
 */
#include "models/decoder/asset_cipher.h"

#include "config/config.h"
#include "config/deployment.h"
#include "models/decode_brain.h"

namespace korvo {
namespace decoder {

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
    // Each must decode to exactly 16 bytes; bad hex or another length throws before anything is
    // deciphered.
    if (!key || key->size() != 16)
        throw DecodeError("the asset cipher key is not 16 bytes of hex");
    if (!iv || iv->size() != 16)
        throw DecodeError("the asset cipher IV is not 16 bytes of hex");
    // The id joins both hex texts with "/", so changing either gives a new id and stale cache
    // stamps.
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

} // namespace decoder

// The settings are read again on each call, so every value uses the current key and IV.
std::string decrypter(const std::string &text)
{
    return decoder::decipher(decoder::assetCipher(), text);
}

} // namespace korvo
