#pragma once
// Figures about the running process for the start-up measurements: the time
// since the kernel started it and its resident memory. Header-only, so the host
// program and the app library each use them without linking the other.

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

namespace korvo::process {

// Seconds since this process started. The kernel keeps the start in clock
// ticks (10 ms), so the figure is that coarse; -1 when it cannot be read.
inline double secondsSinceStart()
{
    // Field 22 of /proc/self/stat is the start time in clock ticks after boot.
    std::ifstream in("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long start = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            start = std::strtoull(field.c_str(), nullptr, 10);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - double(start) / ticks;
}

// The resident memory (VmRSS) of the process whose status file is `statusPath`,
// in KiB; -1 when it cannot be read.
inline long residentKilobytes(const char *statusPath = "/proc/self/status")
{
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace korvo::process
