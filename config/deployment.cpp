/*
 * Finds the deployment JSON file, loads it into one process-wide DeploymentSettings created at
 * first use, and answers lookups into it. Candidates are tried in a fixed order: the
 * KORVO_DEPLOYMENT variable, the per-user config folder, then the executable's own folder. load
 * stops at the first candidate that is a regular file, whether it is accepted or not, and records
 * any refusal as a DeploymentProblem that takeProblem hands out once. reload drops the instance
 * and loads again, and every text lookup returns nothing rather than throwing when a level is
 * missing or has the wrong JSON type.
 */
#include "config/deployment.h"

#include "utils/helpers.h"
#include "utils/address_rules.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvo {

namespace fs = std::filesystem;

// The key is moved into m_key, so callers can hand over a temporary at no cost; what becomes the
// runtime_error message.
SettingError::SettingError(std::string key, const std::string &what)
    : std::runtime_error(what)
    , m_key(std::move(key))
{
}

namespace {

// Holds the single instance: current creates it, and reload destroys it so that the next current
// builds a new one.
std::unique_ptr<DeploymentSettings> &instance()
{
    static std::unique_ptr<DeploymentSettings> settings;
    return settings;
}

// Uses the Linux /proc link to the running binary; if that link cannot be read, the result is an
// empty path and deploymentSearchPaths adds no candidate for it.
fs::path executableDir()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

} // namespace

// Order is precedence, because load takes the first regular file. HOME is used only when
// XDG_CONFIG_HOME is unset or empty; with both missing there is no per-user candidate, and with
// nothing found the list can be empty.
std::vector<std::string> deploymentSearchPaths()
{
    std::vector<std::string> paths;
    if (const char *env = std::getenv("KORVO_DEPLOYMENT"); env && *env)
        paths.emplace_back(env);
    fs::path config;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        config = fs::path(home) / ".config";
    if (!config.empty())
        paths.push_back((config / "korvo" / "deployment.json").string());
    if (const fs::path dir = executableDir(); !dir.empty())
        paths.push_back((dir / "deployment.json").string());
    return paths;
}

// load runs once per instance, so repeated calls cost one pointer check; the returned reference
// stays valid only until reload destroys the instance.
const DeploymentSettings &DeploymentSettings::current()
{
    auto &settings = instance();
    if (!settings) {
        settings = std::make_unique<DeploymentSettings>();
        settings->load();
    }
    return *settings;
}

// Resetting before current makes the new file be read at once, so a missing or refused file is
// logged here rather than at some later lookup; references taken from an earlier current must not
// be used afterwards.
void DeploymentSettings::reload()
{
    instance().reset();
    current();
}

namespace {

// Addresses are checked once, when the file is read: plain http would carry
// user ids, passwords and keys in the clear.
void checkAddresses(const nlohmann::ordered_json &json)
{
    // Only top-level strings and the strings directly inside "config" are passed to the check;
    // other objects such as "ciphers" are not walked. The check's result is not used, and the file
    // stays loaded either way.
    for (const auto &[key, value] : json.items()) {
        if (value.is_string())
            net::refusesPlainHttpSetting(key, value.get_ref<const std::string &>());
        else if (key == "config" && value.is_object())
            checkAddresses(value);
    }
}

} // namespace

void DeploymentSettings::load()
{
    // The first candidate that is a regular file decides: if it is unreadable, refused or not a
    // JSON object, load returns without trying the later ones.
    const auto candidates = deploymentSearchPaths();
    for (const auto &candidate : candidates) {
        std::error_code ec;
        // The error_code overload keeps a missing or inaccessible path from throwing, so that path
        // is simply skipped.
        if (!fs::is_regular_file(candidate, ec))
            continue;
        // The owner and mode are taken with fstat on the open descriptor, so the file that is
        // checked is the same one that is then read.
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            printl("Cannot read the deployment file " + candidate, LogType::error);
            m_problem = DeploymentProblem{DeploymentProblem::Unreadable, candidate};
            return;
        }
        // The file then receives passwords, user ids and card data: one that
        // someone else could have written is not taken (root's is, as a
        // system-wide install's is).
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_uid != ::geteuid() && st.st_uid != 0)) {
            ::close(fd);
            printl("The deployment file " + candidate + " can be changed by another user than its owner or is owned by "
                       "another user: refused, no deployment settings are in force until it is this user's and writable "
                       "by its owner alone",
                   LogType::error);
            m_problem = DeploymentProblem{DeploymentProblem::Refused, candidate};
            return;
        }
        std::string body;
        bool readWhole = true;
        // A read interrupted by a signal is retried. A return of zero marks a complete read, and a
        // negative one (any other error) marks the file as unreadable.
        for (char chunk[16384];;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                readWhole = n == 0;
                break;
            }
            body.append(chunk, std::size_t(n));
        }
        ::close(fd);
        if (!readWhole) {
            printl("Cannot read the deployment file " + candidate, LogType::error);
            m_problem = DeploymentProblem{DeploymentProblem::Unreadable, candidate};
            return;
        }
        // Parsing with exceptions turned off yields a discarded value on malformed text instead of
        // throwing; ordered_json keeps the keys in file order.
        auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            printl("The deployment file " + candidate + " is not a JSON object; no deployment settings are in force",
                   LogType::error);
            m_problem = DeploymentProblem{DeploymentProblem::Invalid, candidate};
            return;
        }
        // m_json and m_path are set only after every check has passed, so a refused or invalid
        // file leaves the settings empty and every lookup returns nothing.
        m_json = std::move(parsed);
        m_path = candidate;
        checkAddresses(m_json);
        return;
    }
    // With no file found, no problem is recorded, only a warning, and lookups then return nothing.
    std::string tried;
    for (const auto &candidate : candidates)
        tried += (tried.empty() ? "" : ", ") + candidate;
    printl("No deployment file found (tried " + tried + "); requests that need a setting will fail",
           LogType::warning);
}

// current makes sure an instance exists; exchange clears the stored problem, so each problem is
// returned once and later calls give nullopt until the next reload.
std::optional<DeploymentProblem> DeploymentSettings::takeProblem()
{
    current();
    return std::exchange(instance()->m_problem, std::nullopt);
}

// Only a JSON string counts: a number, boolean, object or null under the key gives nullopt, just
// as a missing key does.
std::optional<std::string> DeploymentSettings::text(const std::string &key) const
{
    const auto it = m_json.find(key);
    if (it == m_json.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Turns the optional lookup into an exception: a SettingError that names the key.
std::string DeploymentSettings::requireText(const std::string &key) const
{
    if (auto value = text(key))
        return *value;
    throw SettingError(key, "deployment setting \"" + key + "\" is missing or not a text");
}

// Walks three levels; for example, text("ciphers", "auth_key", "key") reads
// json["ciphers"]["auth_key"]["key"]. A missing level, or one that is not an object, ends the walk
// with nullopt.
std::optional<std::string> DeploymentSettings::text(const std::string &object, const std::string &key,
                                                    const std::string &field) const
{
    const auto outer = m_json.find(object);
    if (outer == m_json.end() || !outer->is_object())
        return std::nullopt;
    const auto inner = outer->find(key);
    if (inner == outer->end() || !inner->is_object())
        return std::nullopt;
    const auto value = inner->find(field);
    if (value == inner->end() || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

} // namespace korvo
