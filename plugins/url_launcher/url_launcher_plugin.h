#pragma once
// URL opening: channel "korvo/url_launcher" with "canLaunch" {url} and "launch"
// {url}, both answering a boolean. A URL can be opened when it is well formed
// and the desktop names a program for its scheme (for a web page, the browser
// its opener falls back to counts too). "launch" answers false when the
// desktop's opener reports that it could not open the URL.

#include "sardel/sardel_engine.h"

#include <QObject>

#include <memory>

extern "C" void UrlLauncherPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar);

namespace korvo::url_launcher {

// The channel on a messenger, as the plug-in registers it (tests register it
// on a messenger of their own); it answers until the object is deleted.
std::unique_ptr<QObject> registerOn(SardelMessengerRef messenger);

} // namespace korvo::url_launcher
