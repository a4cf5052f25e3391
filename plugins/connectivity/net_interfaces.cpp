/*
 * Turns the interface folders of a sysfs-style network tree into the sorted set of connection
 * kinds in use. currentKinds walks each entry under the root, skips loopback and interfaces that
 * are not up, and hands the rest to kindOf. kindOf classifies an interface from its small
 * attribute files (type, the DEVTYPE in uevent, marker files) and from its name. Every read goes
 * through readLine or devType, which give an empty string for a missing file, so an absent
 * attribute matches no rule.
 */
#include "plugins/connectivity/net_interfaces.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace korvo::connectivity {

namespace fs = std::filesystem;

namespace {

// Only the first line counts. A trailing newline, space or carriage return is cut so that "up\n"
// compares equal to "up". A missing file leaves the stream failed and the result empty.
std::string readLine(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Returns what follows the first line starting with DEVTYPE=; for example, "DEVTYPE=wlan" gives
// "wlan". The result is empty when the file or the key is absent.
std::string devType(const fs::path &iface)
{
    std::ifstream in(iface / "uevent");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("DEVTYPE=", 0) == 0)
            return line.substr(8);
    return {};
}

bool isUp(const fs::path &iface)
{
    const std::string state = readLine(iface / "operstate");
    if (state == "up")
        return true;
    // Point-to-point and tunnel devices often report "unknown" while carrying traffic.
    if (state == "unknown")
        return readLine(iface / "carrier") == "1";
    return false;
}

// The checks run in a fixed order and the first match wins, so a device named "wwan0" that also
// has a tun_flags file is "mobile". rfind(prefix, 0) == 0 is a starts-with test on the name.
std::string kindOf(const fs::path &iface, const std::string &name)
{
    const std::string type = readLine(iface / "type");
    const std::string dev = devType(iface);
    // Passing ec stops fs::exists from throwing on an unreadable path; an error then counts as the
    // file being absent.
    std::error_code ec;
    if (fs::exists(iface / "wireless", ec) || fs::exists(iface / "phy80211", ec) || dev == "wlan")
        return "wifi";
    if (dev == "bluetooth" || name.rfind("bnep", 0) == 0)
        return "bluetooth";
    if (dev == "wwan" || name.rfind("wwan", 0) == 0 || name.rfind("rmnet", 0) == 0 || type == "519" /* rawip */)
        return "mobile";
    if (fs::exists(iface / "tun_flags", ec) || dev == "wireguard" || name.rfind("tun", 0) == 0
        || name.rfind("wg", 0) == 0 || type == "65534" /* none: tun */ || type == "512" /* ppp */
        || type == "768" /* ipip */ || type == "776" /* sit */ || type == "778" /* gre */)
        return "vpn";
    // A type "1" device counts as ethernet only with a bridge folder, a bridge DEVTYPE or a device
    // entry; otherwise it is "other".
    if (type == "1")
        return fs::exists(iface / "bridge", ec) || dev == "bridge" || fs::exists(iface / "device", ec) ? "ethernet"
                                                                                                    : "other";
    return "other";
}

} // namespace

std::vector<std::string> currentKinds()
{
    // An unset or empty KORVO_SYSFS_NET falls back to the real tree.
    const char *root = std::getenv("KORVO_SYSFS_NET");
    return currentKinds(root && *root ? root : "/sys/class/net");
}

std::vector<std::string> currentKinds(const std::string &sysfsNetRoot)
{
    // The set both sorts the kinds and drops duplicates: two Wi-Fi cards and one wired port, all
    // up, give ["ethernet", "wifi"].
    std::set<std::string> kinds;
    std::error_code ec;
    // With ec, a missing or unreadable root yields an empty loop instead of an exception, which
    // ends in ["none"].
    for (const auto &entry : fs::directory_iterator(sysfsNetRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "lo" || readLine(entry.path() / "type") == "772" /* loopback */)
            continue;
        if (!isUp(entry.path()))
            continue;
        kinds.insert(kindOf(entry.path(), name));
    }
    if (kinds.empty())
        return {"none"};
    return {kinds.begin(), kinds.end()};
}

} // namespace korvo::connectivity
