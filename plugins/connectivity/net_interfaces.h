#pragma once
// The connection kinds of this machine, read from the network interfaces under
// /sys/class/net (KORVO_SYSFS_NET names another folder, for tests).

#include <string>
#include <vector>

namespace korvo::connectivity {

// "wifi", "ethernet", "mobile", "bluetooth", "vpn", "other"; ["none"] when no
// interface other than loopback is up. Sorted, without duplicates.
std::vector<std::string> currentKinds();
std::vector<std::string> currentKinds(const std::string &sysfsNetRoot);

} // namespace korvo::connectivity
