#pragma once
// The asset cipher: every shipped data file's values are Base64 ciphertexts.

#include <string>

namespace korvo::decoder {

struct AssetCipher
{
    std::string key;
    std::string iv;
    std::string id; // the hex texts, so cached files follow a changed setting
};

// The key and IV of the deployment setting "asset_cipher"; DecodeError when missing or malformed.
AssetCipher assetCipher();
std::string decipher(const AssetCipher &cipher, const std::string &text);

} // namespace korvo::decoder
