// korvo-encipher: enciphers a plain value for the deployment file, the reverse
// of what the program does when it reads a protected setting.
//
//   korvo-encipher --key <64 hex digits> --iv <30 or 32 hex digits> --form base64|hex [text]
//
// Without text the value is read from standard input (a final line end is dropped),
// which keeps it out of the shell's history.

#include "config/config.h"

#include <iostream>
#include <iterator>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: korvo-encipher --key <64 hex digits> --iv <30 or 32 hex digits> --form base64|hex [text]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string keyHex, ivHex, form, text;
    bool haveText = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--key" || arg == "--iv" || arg == "--form") && i + 1 < argc) {
            (arg == "--key" ? keyHex : arg == "--iv" ? ivHex : form) = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && !haveText) {
            text = arg;
            haveText = true;
        } else {
            return usage();
        }
    }
    const auto key = korvo::crypto::decodeHex(keyHex);
    const auto iv = korvo::crypto::decodeHex(ivHex);
    if (!key || key->size() != 32) {
        std::cerr << "korvo-encipher: the key must be 32 bytes as 64 hex digits\n";
        return 2;
    }
    if (!iv || (iv->size() != 15 && iv->size() != 16)) {
        std::cerr << "korvo-encipher: the IV must be 15 or 16 bytes of hex\n";
        return 2;
    }
    if (form != "base64" && form != "hex")
        return usage();
    if (!haveText) {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
    }
    std::cout << korvo::crypto::encipherText(text, form == "base64" ? korvo::crypto::TextForm::Base64
                                                                    : korvo::crypto::TextForm::Hex,
                                             *key, *iv)
              << "\n";
    return 0;
}
