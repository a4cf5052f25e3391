#pragma once
// Command-line and console helpers of the host.

#include <QRect>

#include <string>
#include <vector>

// The arguments after the program path, each as UTF-8 text; an argument that is
// not valid UTF-8 becomes the empty text.
std::vector<std::string> CommandLineArgumentsUtf8(int argc, char **argv);
// The text when it is valid UTF-8, otherwise the empty text.
std::string ValidUtf8OrEmpty(const char *text);

// True when standard output or standard error is a terminal.
bool StartedFromConsole();
// True when a debugger traces this process.
bool DebuggerPresent();
// Sends standard output and error to the controlling terminal when there is one.
void AttachDebugConsole();

// With KORVO_BENCH_FIRST_FRAME set, prints the time since process start, the
// resident memory and the window's rectangles at the first frame, then ends the
// program (unless the variable is "stay").
void ReportFirstFrameForBenchmark(const QRect &physical, const QRect &logical);
