#pragma once
// URL opening: channel "korvo/url_launcher" with "canLaunch" {url} and "launch"
// {url}, both answering a boolean. A URL can be opened when it is well formed
// and its scheme is web or mail, or the desktop names a handler for it.

#include "sardel/sardel_engine.h"

#include <string>

extern "C" void UrlLauncherPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar);

namespace korvo::url_launcher {
bool canLaunch(const std::string &url);
// Where opened URLs go instead of the desktop, for tests; null restores the desktop.
using Opener = bool (*)(const std::string &url);
void setOpenerForTests(Opener opener);
} // namespace korvo::url_launcher
