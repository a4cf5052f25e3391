// Deciphering of the protected settings, against vectors made with OpenSSL's
// command-line tool (tools/test_vectors/make_cipher_vectors.sh).

#include "config/config.h"
#include "config/deployment.h"
#include "tests/support/test_support.h"
#include "utils/helpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace korvo;

namespace {

// Each vector is a map with name, form, plain_hex, cipher, key and iv; parse throws on a malformed
// fixture, which fails the whole test.
nlohmann::json vectors()
{
    std::ifstream in(test::fixturePath("crypto/vectors.json"));
    return nlohmann::json::parse(in);
}

// value() throws on text that is not hex, so a broken vector fails loudly instead of feeding empty
// bytes.
std::string bytes(const std::string &hex)
{
    return crypto::decodeHex(hex).value();
}

// A deployment file whose four protected values are the given cipher texts.
void deploy(const nlohmann::json &config, const nlohmann::json &ciphers)
{
    // The ciphers section gives, under each setting's name, its key and IV as hex; reloadConfig
    // makes the new file the current one before any routine reads it.
    test::writeDeploymentFile(nlohmann::json{{"config", config}, {"ciphers", ciphers}}.dump());
    reloadConfig();
}

// Lines the log sink receives in the settings test below.
std::vector<std::string> s_lines;
void captureLine(const std::string &line)
{
    s_lines.push_back(line);
}

} // namespace

TEST(Decipher, MatchesOpenSslVectors)
{
    for (const auto &v : vectors()) {
        SCOPED_TRACE(v["name"].get<std::string>());
        const auto form = v["form"] == "base64" ? crypto::TextForm::Base64 : crypto::TextForm::Hex;
        const std::string plain = bytes(v["plain_hex"]);
        // "x" is the setting name a failure would carry. The result is compared with the sanitized
        // plain bytes, since decipherText returns text with malformed UTF-8 replaced.
        const std::string text = crypto::decipherText(v["cipher"], form, bytes(v["key"]), bytes(v["iv"]), "x");
        EXPECT_EQ(text, crypto::sanitizeUtf8(plain));
        // And our own enciphering gives OpenSSL's bytes back.
        EXPECT_EQ(crypto::encipherText(plain, form, bytes(v["key"]), bytes(v["iv"])), v["cipher"].get<std::string>());
    }
}

TEST(Decipher, MalformedUtf8BecomesReplacementCharacters)
{
    // 41 | c3 28 (bad continuation) | 42 | 80 (lone continuation) | e2 82 (cut) | ff | 43
    EXPECT_EQ(crypto::sanitizeUtf8(bytes("41c3284280e282ff43")), "A\xEF\xBF\xBD(B\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "C");
    // Each byte of an encoded surrogate becomes its own replacement character, three in all.
    EXPECT_EQ(crypto::sanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // surrogate
    // Well-formed two- and four-byte sequences pass unchanged.
    EXPECT_EQ(crypto::sanitizeUtf8("caf\xC3\xA9 \xF0\x9F\x9A\x97"), "caf\xC3\xA9 \xF0\x9F\x9A\x97");
}

TEST(Decipher, RejectsBadInput)
{
    // A 32-byte key and a 16-byte IV; good is a valid cipher text that some cases below spoil one
    // way each.
    const std::string key(32, 'k');
    const std::string iv(16, 'i');
    const std::string good = crypto::encipherText("secret value", crypto::TextForm::Base64, key, iv);
    struct Case
    {
        const char *name;
        std::string text;
        crypto::TextForm form;
        std::string key;
    };
    // Dropping the first character leaves base64 of the wrong length; 15 bytes is not a whole
    // 16-byte block; a wrong key still deciphers but leaves padding that fails the check.
    const Case cases[] = {
        {"not base64", "@@@@", crypto::TextForm::Base64, key},
        {"base64 of the wrong length", good.substr(1), crypto::TextForm::Base64, key},
        {"odd hex", "abc", crypto::TextForm::Hex, key},
        {"not hex", "zz00", crypto::TextForm::Hex, key},
        {"not whole blocks", crypto::encodeHex(std::string(15, 'x')), crypto::TextForm::Hex, key},
        {"wrong key spoils the padding", good, crypto::TextForm::Base64, std::string(32, 'K')},
        {"empty", "", crypto::TextForm::Base64, key},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Every failure must carry the setting name passed in; an exception of another type
            // escapes the catch and fails the test.
            crypto::decipherText(c.text, c.form, c.key, iv, "auth_key");
            ADD_FAILURE() << "deciphered";
        } catch (const DecipherError &error) {
            EXPECT_EQ(error.key(), "auth_key");
        }
    }
}

TEST(Decipher, PaddingRules)
{
    // Under PKCS#7 the last byte n says how many bytes to strip, and all n must equal n; here one
    // 0x01 is stripped, leaving 15 bytes.
    EXPECT_EQ(crypto::stripPkcs7(std::string(15, 'a') + "\x01").value(), std::string(15, 'a'));
    // A whole block of 0x10 is all padding, leaving an empty string.
    EXPECT_EQ(crypto::stripPkcs7(std::string(16, '\x10')).value(), "");
    EXPECT_FALSE(crypto::stripPkcs7(std::string(15, 'a') + "\x00"));
    // 0x11 is 17, more than a 16-byte block can pad.
    EXPECT_FALSE(crypto::stripPkcs7(std::string(15, 'a') + "\x11"));
    // The last byte asks for two bytes of 0x02, but the byte before it is 0x01.
    EXPECT_FALSE(crypto::stripPkcs7(std::string(14, 'a') + "\x01\x02"));
}

TEST(Decipher, RoutinesReadTheirSettingsAndKeepOnlyTheMiddlewareKey)
{
    const std::string k1(32, '1'), k2(32, '2'), k3(32, '3'), k4(32, '4');
    const std::string i16(16, 'a'), i15(15, 'b');
    const nlohmann::json config = {
        {"base_url", "https://b.test/"},
        {"auth_key", crypto::encipherText("middleware key of thirty-eight chars!!", crypto::TextForm::Base64, k1, i16)},
        {"auth_key_v1", crypto::encipherText("backend key 1234567890", crypto::TextForm::Base64, k2, i15)},
        {"freshdesk_url", crypto::encipherText("https://desk.test/api/v2/tickets/with/a/longer/path", crypto::TextForm::Hex, k3, i15)},
        {"fresh", crypto::encipherText("Basic authorisation value 123456", crypto::TextForm::Hex, k4, i15)},
    };
    // Sizes after PKCS#7: 38 bytes pad to 48, which is 64 base64 characters; 22 pad to 32, 44
    // base64 characters; 51 pad to 64, 128 hex digits; 32 bytes are whole blocks and gain a full
    // block, 48 bytes or 96 hex digits.
    EXPECT_EQ(config["auth_key"].get<std::string>().size(), 64u);
    EXPECT_EQ(config["auth_key_v1"].get<std::string>().size(), 44u);
    EXPECT_EQ(config["freshdesk_url"].get<std::string>().size(), 128u);
    EXPECT_EQ(config["fresh"].get<std::string>().size(), 96u);
    const nlohmann::json ciphers = {
        {"auth_key", {{"key", crypto::encodeHex(k1)}, {"iv", crypto::encodeHex(i16)}}},
        {"auth_key_v1", {{"key", crypto::encodeHex(k2)}, {"iv", crypto::encodeHex(i15)}}},
        {"freshdesk_url", {{"key", crypto::encodeHex(k3)}, {"iv", crypto::encodeHex(i15)}}},
        {"fresh", {{"key", crypto::encodeHex(k4)}, {"iv", crypto::encodeHex(i15)}}},
    };
    deploy(config, ciphers);

    // decipherCount counts decipherings, so differences show caching: two reads of the middleware
    // key cost one.
    const int before = crypto::decipherCount();
    EXPECT_EQ(decryptKey(), "middleware key of thirty-eight chars!!");
    EXPECT_EQ(decryptKey(), "middleware key of thirty-eight chars!!");
    EXPECT_EQ(crypto::decipherCount() - before, 1);

    EXPECT_EQ(decryptAuthKeyV1(), "backend key 1234567890");
    EXPECT_EQ(decryptAuthKeyV1(), "backend key 1234567890");
    // The backend key is deciphered anew on each read, two more, three in all.
    EXPECT_EQ(crypto::decipherCount() - before, 3);

    EXPECT_EQ(decryptFreshdeskUrl(), "https://desk.test/api/v2/tickets/with/a/longer/path");
    EXPECT_EQ(decryptFreshKey(), "Basic authorisation value 123456");
    // base_url is not enciphered and comes back as written.
    EXPECT_EQ(configValue("base_url"), "https://b.test/");
}

TEST(Decipher, MissingOrMalformedSettingsFailWithTheKeyNamed)
{
    // The sink catches what the failing routines log; each must write one line naming its setting,
    // in the order the routines ran.
    setLogSink(&captureLine);
    s_lines.clear();
    deploy({{"auth_key", "not-base64!"}, {"fresh", "00"}},
           {{"auth_key", {{"key", std::string(64, '0')}, {"iv", std::string(32, '0')}}},
            {"fresh", {{"key", std::string(64, '0')}, {"iv", std::string(32, '0')}}}});

    struct Case
    {
        const char *key;
        std::function<std::string()> routine;
    };
    const Case cases[] = {
        {"auth_key", [] { return decryptKey(); }},               // malformed value
        {"auth_key_v1", [] { return decryptAuthKeyV1(); }},      // missing value
        {"freshdesk_url", [] { return decryptFreshdeskUrl(); }}, // missing value and key
        {"fresh", [] { return decryptFreshKey(); }},             // IV of the wrong length
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        try {
            c.routine();
            ADD_FAILURE() << "deciphered";
        } catch (const SettingError &error) {
            EXPECT_EQ(error.key(), c.key);
        }
    }
    ASSERT_EQ(s_lines.size(), 4u);
    for (std::size_t i = 0; i < s_lines.size(); ++i)
        EXPECT_NE(s_lines[i].find(cases[i].key), std::string::npos) << s_lines[i];
    // The sink is removed before the next deployment, so nothing after the four failures is
    // captured.
    setLogSink(nullptr);

    // A failed middleware key is tried again at the next use.
    const std::string key(32, 'q'), iv(16, 'w');
    deploy({{"auth_key", crypto::encipherText("now it works", crypto::TextForm::Base64, key, iv)}},
           {{"auth_key", {{"key", crypto::encodeHex(key)}, {"iv", crypto::encodeHex(iv)}}}});
    EXPECT_EQ(decryptKey(), "now it works");
}

TEST(Config, KeepsTheFixedKeyOrderAndSkipsMissingValues)
{
    // base_url, sample_vin and trustpilot_url come back in the code's fixed order, not the file's;
    // "extra" and the numeric middleware value are left out.
    test::writeDeploymentFile(R"({"config": {"trustpilot_url": "t", "base_url": "b", "sample_vin": "5GAKRBKD0HJ216562", "extra": "x", "middleware": 3}})");
    reloadConfig();
    const auto &map = config();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].first, "base_url");
    EXPECT_EQ(map[1].first, "sample_vin");
    EXPECT_EQ(map[2].first, "trustpilot_url");
    // A setting absent from the map throws rather than giving empty text.
    EXPECT_THROW(configValue("middleware"), SettingError);
}

TEST(Config, AMalformedDeploymentFileLeavesNoSettings)
{
    // Text that is not JSON, a JSON list instead of a map, and an empty file.
    for (const char *body : {"{ not json", "[1, 2]", ""}) {
        SCOPED_TRACE(body);
        test::writeDeploymentFile(body);
        reloadConfig();
        EXPECT_TRUE(config().empty());
        EXPECT_FALSE(DeploymentSettings::current().loaded());
        // With nothing loaded, the routine fails for want of its setting.
        EXPECT_THROW(decryptAuthKeyV1(), SettingError);
    }
}

namespace {
std::vector<std::string> s_logged;
void logLine(const std::string &line)
{
    s_logged.push_back(line);
}
} // namespace

// The file then receives passwords, user ids and card data: one that someone
// else could have written is refused as a whole.
TEST(Config, ADeploymentFileOthersCouldHaveWrittenIsRefused)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char *what;
        fs::perms mode;
        unsigned owner; // 0: the tests' own user (root)
        bool taken;
    };
    // Read and write for the owner only, the mode the first case keeps.
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        {"the owner's alone", ownerOnly, 0, true},
        {"readable by all", ownerOnly | fs::perms::group_read | fs::perms::others_read, 0, true},
        {"group writable", ownerOnly | fs::perms::group_write, 0, false},
        {"world writable", ownerOnly | fs::perms::others_write, 0, false},
        {"another user's", ownerOnly, 4242, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = test::writeDeploymentFile(R"({"config": {"base_url": "https://b.example/"}})");
        fs::permissions(path, c.mode);
        // User and group are both set to the case's owner; chown needs root, as the message says.
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0) << "the tests run as root";
        s_logged.clear();
        // The sink is set only around the reload, so only its lines are counted.
        setLogSink(&logLine);
        reloadConfig();
        setLogSink(nullptr);
        EXPECT_EQ(DeploymentSettings::current().loaded(), c.taken);
        EXPECT_EQ(config().empty(), !c.taken);
        // The refusal names the file's path; it must be logged once for each refused file and
        // never for a taken one.
        const std::string refusal = "The deployment file " + path.string() + " can be changed by another user";
        EXPECT_EQ(std::count_if(s_logged.begin(), s_logged.end(),
                                [&](const std::string &line) { return line.find(refusal) != std::string::npos; }),
                  c.taken ? 0 : 1);
    }
}
