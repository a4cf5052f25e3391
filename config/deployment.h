#pragma once
// Deployment settings: addresses, enciphered values with their keys and IVs and the
// other values that differ per deployment. They come from a JSON file, never from code.
//
// Where the file is looked for, first hit wins:
//   1. the file named by the environment variable KORVO_DEPLOYMENT;
//   2. deployment.json in the user's config folder ($XDG_CONFIG_HOME/korvo);
//   3. deployment.json beside the running program.

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvo {

// A deployment value that is missing or malformed. The message names the key.
class SettingError : public std::runtime_error
{
public:
    SettingError(std::string key, const std::string &what);
    const std::string &key() const { return m_key; }

private:
    std::string m_key;
};

// Why the file found first was not used: no settings are in force then, and
// the user is told which file and what is wrong with it.
struct DeploymentProblem
{
    enum Kind
    {
        Refused,    // someone other than its owner could change it, or another user owns it
        Unreadable, // it cannot be read
        Invalid,    // it is no JSON object
    } kind;
    std::string path;
};

class DeploymentSettings
{
public:
    // The settings of this run, read at the first call.
    static const DeploymentSettings &current();
    // Reads the file again (tests point KORVO_DEPLOYMENT at their own file first).
    static void reload();

    // Where the settings came from; empty when no file was found or it was unreadable.
    const std::string &path() const { return m_path; }
    bool loaded() const { return !m_path.empty(); }
    // The problem with this run's file, once; nothing afterwards, nor when the file was taken.
    static std::optional<DeploymentProblem> takeProblem();

    // A top-level text value, or nothing when it is absent or not a text.
    std::optional<std::string> text(const std::string &key) const;
    // Like text(), but a missing value is a SettingError naming the key.
    std::string requireText(const std::string &key) const;
    // A value inside an object, such as ciphers.auth_key.key.
    std::optional<std::string> text(const std::string &object, const std::string &key,
                                    const std::string &field) const;
    const nlohmann::ordered_json &json() const { return m_json; }

private:
    void load();

    std::string m_path;
    std::optional<DeploymentProblem> m_problem;
    nlohmann::ordered_json m_json = nlohmann::ordered_json::object();
};

// The candidate files in the order they are tried.
std::vector<std::string> deploymentSearchPaths();

} // namespace korvo
