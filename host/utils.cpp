/*
 * Command-line, console and start-up helpers for the host on a POSIX system. Arguments are checked
 * as UTF-8 one by one. Whether a terminal or a debugger is present is read from the standard
 * streams and from /proc. A benchmark hook reports the first frame on standard error.
 */
#include "host/utils.h"

#include "sardel/sardel_engine.h"
#include "utils/process_stats.h"

#include <QCoreApplication>
#include <QRect>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

std::string ValidUtf8OrEmpty(const char *text)
{
    if (!text)
        return {};
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    const size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        size_t len = 0;
        // lo and hi bound only the second byte. They narrow it for E0 (no overlong three-byte
        // forms), ED (no surrogates), F0 (no overlong four-byte forms) and F4 (nothing above
        // U+10FFFF); ED A0 80 fails because A0 is above 9F.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80) len = 1;
        else if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) { len = 3; lo = 0xA0; }
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) len = 3;
        else if (c == 0xED) { len = 3; hi = 0x9F; }
        else if (c == 0xF0) { len = 4; lo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) { len = 4; hi = 0x8F; }
        else return {};
        // A sequence cut off by the end of the text makes the whole text invalid.
        if (i + len > n)
            return {};
        for (size_t j = 1; j < len; ++j) {
            const unsigned char b = s[i + j];
            if (b < (j == 1 ? lo : 0x80) || b > (j == 1 ? hi : 0xBF))
                return {};
        }
        i += len;
    }
    return std::string(text, n);
}

std::vector<std::string> CommandLineArgumentsUtf8(int argc, char **argv)
{
    std::vector<std::string> arguments;
    // argv[0], the program path, is always skipped; an invalid argument keeps its position as an
    // empty string rather than being dropped.
    if (argc <= 1 || !argv)
        return arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(ValidUtf8OrEmpty(argv[i]));
    return arguments;
}

bool StartedFromConsole()
{
    return ::isatty(STDOUT_FILENO) || ::isatty(STDERR_FILENO);
}

bool DebuggerPresent()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    return false;
}

void AttachDebugConsole()
{
    const int tty = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (tty < 0)
        return;
    // Flushing first sends text already buffered to the old destination before the descriptors
    // change.
    std::fflush(stdout);
    std::fflush(stderr);
    if (::dup2(tty, STDOUT_FILENO) < 0)
        ::dup2(STDOUT_FILENO, STDOUT_FILENO);
    if (::dup2(tty, STDERR_FILENO) < 0)
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
    ::close(tty);
    std::ios::sync_with_stdio(true);
    SardelEngineResyncOutputStreams();
}

void ReportFirstFrameForBenchmark(const QRect &physical, const QRect &logical)
{
    const char *mode = std::getenv("KORVO_BENCH_FIRST_FRAME");
    if (!mode)
        return;
    std::fprintf(stderr, "korvo-first-frame seconds=%.4f rss_kb=%ld physical=%d,%d,%dx%d logical=%d,%d,%dx%d\n",
                 korvo::process::secondsSinceStart(), korvo::process::residentKilobytes(), physical.x(), physical.y(),
                 physical.width(), physical.height(), logical.x(), logical.y(), logical.width(), logical.height());
    std::fflush(stderr);
    // "stay" keeps the program running (tests drive it further).
    if (std::strcmp(mode, "stay") != 0)
        QCoreApplication::exit(0);
}
