// Feeds arbitrary bytes as the preferences file: it is opened as the program
// opens it at start, every entry is read the ways the program reads them (texts,
// whole numbers, the protected user id), then one value is written back, which
// keeps the entries of other kinds. Nothing here may throw; a crash, a
// sanitizer report or a leak is a finding.

#include "utils/data_protection.h"
#include "utils/helpers.h"
#include "utils/preferences.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace korvo;

namespace {

std::filesystem::path s_file;
volatile std::size_t g_sink = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const auto home = std::filesystem::temp_directory_path() / ("korvo-fuzz-preferences-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    // The protection key of the user id lives in the config folder.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    s_file = home / "preferences.json";
    // Console lines would drown libFuzzer's own.
    setLogSink([](const std::string &) {});
    // A protected id as the program writes it, so the corpus can carry real ones.
    g_sink = g_sink + dataprotection::protectToBase64("uid-7").size();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 65536)
        return 0;
    std::ofstream(s_file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    Preferences preferences(QString::fromStdString(s_file.string()));
    const QStringList keys = preferences.keys();
    for (const QString &key : keys) {
        g_sink = g_sink + preferences.getString(key).value_or(QString()).size();
        g_sink = g_sink + std::size_t(preferences.getInt(key).value_or(0) & 0xFF);
        g_sink = g_sink + preferences.contains(key);
    }
    if (const auto uid = preferences.getString(QStringLiteral("firebase_uid"))) {
        const std::string stored = uid->toStdString();
        g_sink = g_sink + dataprotection::unprotectFromBase64(stored).value_or(std::string()).size();
        g_sink = g_sink + dataprotection::looksProtectedBase64(stored);
    }
    preferences.setString(QStringLiteral("email"), QStringLiteral("user@example.test"));
    preferences.setInt(QStringLiteral("user@example.test-limit"), 3);
    preferences.flush();
    return 0;
}
