// Data checks of the eight translation tables: which keys each holds, and that
// every translation keeps what the screens rely on in the English text
// (placeholders, line breaks, leading and trailing blanks, the product name).

#include "lang/translation_table.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using korvo::lang::Entry;
using korvo::lang::Table;

struct TableCase
{
    const char *name;
    const Table *table;
    std::size_t size;
};

// Names the table in test names and failure output instead of its bytes.
void PrintTo(const TableCase &c, std::ostream *os)
{
    *os << c.name;
}

// The sizes of the listed tables, without the texts the program adds, are
// written out here as well as in the fixture, so a fixture that was
// regenerated wrongly cannot silently move them.
const TableCase kTables[] = {
    {"en_US", &korvo::lang::enUS, 328}, {"de_GE", &korvo::lang::deGE, 417},
    {"es_ES", &korvo::lang::esES, 417}, {"fr_FR", &korvo::lang::frFR, 416},
    {"ar_AR", &korvo::lang::arAR, 416}, {"ch_ZH", &korvo::lang::chZH, 416},
    {"pt_PT", &korvo::lang::ptPT, 412}, {"th_TH", &korvo::lang::thTH, 378},
};

constexpr std::size_t kDistinctKeys = 431;

const nlohmann::json &fixture()
{
    static const nlohmann::json data = [] {
        auto path = korvo::test::fixturePath("lang/keys.json");
        // When the runner does not pass the source folder on, find the
        // fixture beside this file instead.
        if (!std::filesystem::exists(path))
            path = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "lang" / "keys.json";
        std::ifstream in(path);
        EXPECT_TRUE(in.good()) << "cannot read the key-list fixture";
        return nlohmann::json::parse(in);
    }();
    return data;
}

// The texts the program adds beyond the listed tables: each stands in all eight.
std::vector<std::string> addedKeys()
{
    return fixture().at("added").get<std::vector<std::string>>();
}

std::vector<std::string> fixtureKeys(const std::string &table)
{
    auto keys = fixture().at("tables").at(table).get<std::vector<std::string>>();
    const auto added = addedKeys();
    keys.insert(keys.end(), added.begin(), added.end());
    return keys;
}

std::optional<std::string_view> lookup(const Table &table, std::string_view key)
{
    const auto it = std::find_if(table.begin(), table.end(), [key](const Entry &e) { return e.key == key; });
    if (it == table.end())
        return std::nullopt;
    return it->text;
}

// snake_case identifiers ("payment_done", "mi") are names, not English wording.
bool isIdentifierKey(std::string_view key)
{
    return std::all_of(key.begin(), key.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The English a translation is measured against: the English table's text, or,
// for a sentence key the English table lacks, the key itself (which is what an
// English user sees through the fallback).
std::optional<std::string_view> englishReference(std::string_view key)
{
    if (auto text = lookup(korvo::lang::enUS, key))
        return text;
    if (!isIdentifierKey(key))
        return key;
    return std::nullopt;
}

std::multiset<std::string> placeholders(std::string_view text)
{
    std::multiset<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '@')
            continue;
        std::size_t end = i + 1;
        while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
                                     (text[end] >= '0' && text[end] <= '9') || text[end] == '_'))
            ++end;
        if (end > i + 1)
            found.insert(std::string(text.substr(i, end - i)));
        i = end - 1;
    }
    return found;
}

std::size_t lineBreaks(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string_view leadingBlanks(std::string_view text)
{
    return text.substr(0, std::min(text.find_first_not_of(' '), text.size()));
}

std::string_view trailingBlanks(std::string_view text)
{
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? text : text.substr(last + 1);
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

class TranslationTable : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(TranslationTable, HoldsExactlyItsListedKeys)
{
    const auto &param = GetParam();
    const auto listed = fixtureKeys(param.name);
    const std::set<std::string> expected(listed.begin(), listed.end());
    std::set<std::string> actual;
    for (const Entry &e : *param.table)
        actual.emplace(e.key);

    std::vector<std::string> missing;
    std::vector<std::string> extra;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << param.name << " lacks " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << param.name << " holds unlisted " << ::testing::PrintToString(extra);
}

TEST_P(TranslationTable, HasNoDuplicateKeyAndTheListedSize)
{
    const auto &param = GetParam();
    std::map<std::string_view, int> seen;
    for (const Entry &e : *param.table)
        ++seen[e.key];
    for (const auto &[key, count] : seen)
        EXPECT_EQ(count, 1) << param.name << " holds \"" << key << "\" " << count << " times";

    EXPECT_EQ(param.table->size(), param.size + addedKeys().size()) << param.name;
    EXPECT_EQ(fixture().at("sizes").at(param.name).get<std::size_t>(), param.size) << param.name;
}

TEST_P(TranslationTable, TextsAreNonEmptyUtf8)
{
    const auto &param = GetParam();
    for (const Entry &e : *param.table) {
        EXPECT_FALSE(e.text.empty()) << param.name << " \"" << e.key << "\"";
        EXPECT_TRUE(isValidUtf8(e.text)) << param.name << " \"" << e.key << "\"";
        EXPECT_TRUE(isValidUtf8(e.key)) << param.name << " key \"" << e.key << "\"";
        EXPECT_EQ(e.text.find('\t'), std::string_view::npos) << param.name << " \"" << e.key << "\"";
    }
}

TEST_P(TranslationTable, KeepsPlaceholdersBreaksBlanksAndProductName)
{
    const auto &param = GetParam();
    for (const Entry &e : *param.table) {
        const auto english = englishReference(e.key);
        if (!english)
            continue;
        SCOPED_TRACE(std::string(param.name) + " \"" + std::string(e.key) + "\": \"" + std::string(e.text) + "\"");
        EXPECT_EQ(placeholders(e.text), placeholders(*english));
        EXPECT_EQ(lineBreaks(e.text), lineBreaks(*english));
        EXPECT_EQ(leadingBlanks(e.text), leadingBlanks(*english));
        EXPECT_EQ(trailingBlanks(e.text), trailingBlanks(*english));
        if (english->find("Korvo") != std::string_view::npos) {
            EXPECT_NE(e.text.find("Korvo"), std::string_view::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, TranslationTable, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase> &info) { return std::string(info.param.name); });

TEST(TranslationTables, TogetherHoldTheListedDistinctKeys)
{
    std::set<std::string_view> keys;
    for (const auto &c : kTables)
        for (const Entry &e : *c.table)
            keys.insert(e.key);
    const auto added = addedKeys();
    EXPECT_EQ(keys.size(), kDistinctKeys + added.size());
    EXPECT_EQ(fixture().at("distinct_keys").get<std::size_t>(), kDistinctKeys);
    // An added text is new: none of the listed keys.
    for (const std::string &key : added)
        for (const auto &c : kTables) {
            const auto listed = fixture().at("tables").at(c.name).get<std::vector<std::string>>();
            EXPECT_EQ(std::find(listed.begin(), listed.end(), key), listed.end()) << key << " is listed for " << c.name;
        }
}

TEST(TranslationTables, PlaceholderKeyKeepsCreditInEveryLanguage)
{
    for (const auto &c : kTables) {
        const auto text = lookup(*c.table, "Search vehicles");
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_NE(text->find("@credit"), std::string_view::npos) << c.name << ": " << *text;
    }
    EXPECT_EQ(lookup(korvo::lang::enUS, "Search vehicles"), std::optional<std::string_view>("Search @credit Vehicle(s)"));
}

// The checks above would pass on a table that kept its English texts, so no
// English text of some length may appear unchanged in another language.
TEST(TranslationTables, NonEnglishTablesAreTranslated)
{
    for (const auto &c : kTables) {
        if (std::string_view(c.name) == "en_US")
            continue;
        std::size_t same = 0;
        std::size_t compared = 0;
        for (const Entry &e : *c.table) {
            const auto english = lookup(korvo::lang::enUS, e.key);
            if (!english || english->size() < 12)
                continue;
            ++compared;
            if (*english == e.text)
                ++same;
        }
        ASSERT_GT(compared, 0u) << c.name;
        EXPECT_EQ(same, 0u) << c.name << " keeps " << same << " longer English texts unchanged";
    }
}

} // namespace
