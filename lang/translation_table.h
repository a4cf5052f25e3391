#pragma once
// The translation tables: one per language, each a list of key and text.

#include <span>
#include <string_view>

namespace korvo::lang {

struct Entry
{
    std::string_view key;
    std::string_view text;
};

using Table = std::span<const Entry>;

extern const Table enUS;
extern const Table deGE;
extern const Table esES;
extern const Table frFR;
extern const Table arAR;
extern const Table chZH;
extern const Table ptPT;
extern const Table thTH;

} // namespace korvo::lang
