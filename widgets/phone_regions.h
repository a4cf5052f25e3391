#pragma once
// The regions and dial codes of the phone-number library, which sits in a
// module of its own (data/phone_regions.so) opened on first use: the library
// brings a protocol-buffer runtime and its helpers, and loading them with the
// program cost every start about 15 ms before the first frame, for a list that
// only the support form shows.

extern "C" {
// Calls `each` once per region the library knows, with its two-letter code and
// its dial code (0 for a region without one). Returns how many it listed, or
// -1 when the library failed.
using KorvoEachPhoneRegion = void (*)(void *context, const char *region, int dialCode);
int korvo_phone_regions(KorvoEachPhoneRegion each, void *context);
}

namespace korvo {
inline constexpr const char *kPhoneRegionsModule = "phone_regions.so";
inline constexpr const char *kPhoneRegionsSymbol = "korvo_phone_regions";
} // namespace korvo
