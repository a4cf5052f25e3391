#pragma once
// Deep links: channel "korvo/deep_links" with "getInitialLink" (the link that
// started the program, or null) and the stream "korvo/deep_links/events" with
// every link that a second launch hands over while the program runs.

#include "sardel/sardel_engine.h"

#include <string>
#include <vector>

extern "C" void DeepLinksPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar);

namespace korvo::deep_links {

// The link among a program's arguments: the first one with a URL scheme.
std::string linkFromArguments(const std::vector<std::string> &arguments);

// Used by a second launch: hands this process's arguments (after the program
// path) to the running instance found by window class and title. False when
// no instance answers.
bool dispatchToRunningInstance(const std::string &windowClass, const std::string &title,
                               const std::vector<std::string> &arguments);

} // namespace korvo::deep_links
