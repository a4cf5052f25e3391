// The texts the program's code shows: every key it looks up is held by a
// translation table, and every text it shows without looking it up is one of
// the few that read the same in every language. A key no table holds would
// show its English wording in every language.

#include "lang/translation_table.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Keys the screens look up that no table holds, so they read as written in
// every language.
const std::set<std::string> kKeysNoTableHolds = {
    "Email validation error ocurred.",
    "Environment error: Plan doesn't found on environment.",
    "Error processing your purhcase, please try again later. If the issue persists contact us through live chat.",
    "If the vehicle is from Europe or overseas or\nIf the vehicle is older than 1981 (classic)",
    "No Internet connection.",
    "Report already exists",
    "Select language",
    "Something went wrong, try again",
    "VIN",
    "error_occured",
};

// Texts shown without a lookup, the same in every language.
const std::set<std::string> kTextsNotLookedUp = {
    "Email copied successfully", "Fetching products...", "Korvo ", "Loading", "No orders yet!", "Not connected",
    "OK", "The store is ", "Trying to connect...",
};

// The folders whose code makes what the user sees.
const char *const kShowingFolders[] = {"app", "pages", "widgets", "stripe", "providers", "services", "utils", "host"};

struct Found
{
    std::string text;
    std::string file;
};

// The text of the call's argument list that starts at `from` (just after its
// opening parenthesis), up to its closing one.
std::string_view argumentsAt(std::string_view code, std::size_t from)
{
    int depth = 1;
    std::size_t i = from;
    for (; i < code.size() && depth > 0; ++i) {
        const char c = code[i];
        if (c == '"') {
            for (++i; i < code.size() && code[i] != '"'; ++i)
                if (code[i] == '\\')
                    ++i;
        } else if (c == '\'') {
            for (++i; i < code.size() && code[i] != '\''; ++i)
                if (code[i] == '\\')
                    ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
    }
    return code.substr(from, i - from - 1);
}

// The first argument of an argument list.
std::string_view firstArgument(std::string_view arguments)
{
    int depth = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const char c = arguments[i];
        if (c == '"') {
            for (++i; i < arguments.size() && arguments[i] != '"'; ++i)
                if (arguments[i] == '\\')
                    ++i;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            return arguments.substr(0, i);
        }
    }
    return arguments;
}

// The string literals of `code`, adjacent ones joined as the compiler joins
// them, with their escapes read.
std::vector<std::string> literals(std::string_view code)
{
    std::vector<std::string> found;
    bool joining = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c != '"') {
            if (c != ' ' && c != '\n' && c != '\t')
                joining = false;
            continue;
        }
        std::string text;
        for (++i; i < code.size() && code[i] != '"'; ++i) {
            if (code[i] == '\\' && i + 1 < code.size()) {
                ++i;
                text += code[i] == 'n' ? '\n' : code[i];
            } else {
                text += code[i];
            }
        }
        if (joining)
            found.back() += text;
        else
            found.push_back(text);
        joining = true;
    }
    return found;
}

std::string read(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The keys `code` looks up with tr(...): the literals of each call's first argument.
std::vector<std::string> lookedUpKeys(const std::string &code)
{
    static const std::regex lookup(R"((^|[^A-Za-z0-9_])tr\()");
    std::vector<std::string> keys;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), lookup); it != std::sregex_iterator(); ++it)
        for (std::string &key : literals(firstArgument(argumentsAt(code, std::size_t(it->position() + it->length())))))
            keys.push_back(std::move(key));
    return keys;
}

struct Scan
{
    std::vector<Found> lookedUp;
    std::vector<Found> shownAsWritten;
};

Scan scanSources()
{
    // A text handed straight to something that shows it.
    static const std::regex shown(R"((showToast|InterText|QPushButton|setText|setPlaceholderText|setWindowTitle)\((QStringLiteral\()?")");
    Scan scan;
    for (const char *folder : kShowingFolders) {
        const fs::path root = korvo::test::sourceDir() / folder;
        if (!fs::exists(root))
            continue;
        for (const auto &entry : fs::recursive_directory_iterator(root)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string code = read(entry.path());
            const std::string file = fs::relative(entry.path(), korvo::test::sourceDir()).string();
            for (std::string &key : lookedUpKeys(code))
                scan.lookedUp.push_back({std::move(key), file});
            for (auto it = std::sregex_iterator(code.begin(), code.end(), shown); it != std::sregex_iterator(); ++it) {
                const std::size_t quote = std::size_t(it->position() + it->length() - 1);
                const auto texts = literals(std::string_view(code).substr(quote, code.find('"', quote + 1) - quote + 1));
                if (!texts.empty())
                    scan.shownAsWritten.push_back({texts.front(), file});
            }
        }
    }
    return scan;
}

bool anyTableHolds(const std::string &key)
{
    for (const korvo::lang::Table *table : {&korvo::lang::enUS, &korvo::lang::deGE, &korvo::lang::esES,
                                            &korvo::lang::frFR, &korvo::lang::arAR, &korvo::lang::chZH,
                                            &korvo::lang::ptPT, &korvo::lang::thTH})
        for (const korvo::lang::Entry &entry : *table)
            if (entry.key == key)
                return true;
    return false;
}

bool hasLetters(const std::string &text)
{
    int letters = 0;
    for (const char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            ++letters;
    return letters >= 2;
}

TEST(ShownTexts, EveryKeyTheCodeLooksUpIsInATable)
{
    const Scan scan = scanSources();
    // The scan finds the lookups at all: the screens make hundreds.
    ASSERT_GT(scan.lookedUp.size(), 200u);
    std::set<std::string> unknown;
    for (const Found &found : scan.lookedUp)
        if (!anyTableHolds(found.text) && !kKeysNoTableHolds.count(found.text))
            unknown.insert(found.file + ": " + found.text);
    EXPECT_TRUE(unknown.empty()) << ::testing::PrintToString(unknown);
}

TEST(ShownTexts, TextsShownWithoutALookupAreTheFewThatReadTheSameEverywhere)
{
    const Scan scan = scanSources();
    std::set<std::string> unknown;
    for (const Found &found : scan.shownAsWritten)
        if (hasLetters(found.text) && !kTextsNotLookedUp.count(found.text))
            unknown.insert(found.file + ": " + found.text);
    EXPECT_TRUE(unknown.empty()) << ::testing::PrintToString(unknown);
}

TEST(ShownTexts, TheScanReadsLookupsAsTheCompilerDoes)
{
    const std::string code = R"(a = sardel::tr(QStringLiteral("first")); b = tr(on ? "yes" : "no");)"
                             R"( c = sardel::tr("Search vehicles", {{"credit", n}}); d = tr("split " "line\n");)";
    EXPECT_EQ(lookedUpKeys(code), (std::vector<std::string>{"first", "yes", "no", "Search vehicles", "split line\n"}));
}

} // namespace
