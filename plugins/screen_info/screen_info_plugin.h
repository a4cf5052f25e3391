#pragma once
// Screen information: channel "korvo/screen_info" with "getScreens" and
// "getCurrentScreen" (the screen of the main window): geometry in logical
// pixels, device-pixel ratio and DPI.

#include "sardel/sardel_engine.h"

extern "C" void ScreenInfoPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar);
