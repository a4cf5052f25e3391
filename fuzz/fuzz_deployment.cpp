// Feeds arbitrary bytes as the deployment file and reads every setting the
// program takes from it: the settings map, the four protected values through
// their deciphering routines, and the other top-level and nested values. A
// setting may be refused only with korvo::SettingError (DecipherError is one);
// any other exception, a crash or a sanitizer report is a finding.

#include "config/config.h"
#include "config/deployment.h"
#include "utils/helpers.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace korvo;

namespace {

std::filesystem::path s_file;
volatile std::size_t g_sink = 0;

template <typename Read>
void attempt(Read read)
{
    try {
        g_sink = g_sink + read().size();
    } catch (const SettingError &error) {
        g_sink = g_sink + error.key().size();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    s_file = std::filesystem::temp_directory_path() / ("korvo-fuzz-deployment-" + std::to_string(::getpid()) + ".json");
    setenv("KORVO_DEPLOYMENT", s_file.c_str(), 1);
    // Console lines would drown libFuzzer's own.
    setLogSink([](const std::string &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The shipped file is about 2 kB; nesting far beyond any setting's costs
    // only the JSON library's own recursion.
    if (size > 65536)
        return 0;
    std::ofstream(s_file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    reloadConfig();
    const auto &settings = DeploymentSettings::current();
    for (const auto &[key, value] : config())
        g_sink = g_sink + key.size() + value.size();
    for (const char *key : kConfigKeys)
        attempt([key] { return configValue(key); });
    attempt([] { return decryptKey(); });
    attempt([] { return authKey(); });
    attempt([] { return decryptAuthKeyV1(); });
    attempt([] { return decryptFreshdeskUrl(); });
    attempt([] { return decryptFreshKey(); });
    for (const char *key : {"default_registration_password", "web_site_url", "ip_echo_url", "ip_location_url",
                            "card_token_url", "sample_report_image_host"})
        attempt([&settings, key] { return settings.requireText(key); });
    for (const char *setting : {"auth_key", "auth_key_v1", "freshdesk_url", "fresh"})
        for (const char *field : {"key", "iv"})
            g_sink = g_sink + settings.text("ciphers", setting, field).value_or(std::string()).size();
    return 0;
}
