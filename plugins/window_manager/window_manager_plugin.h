#pragma once
// Window management of the main window: channel "korvo/window_manager".
// Methods: ensureInitialized, waitUntilReadyToShow, isFullScreen, setFullScreen
// {value}, isMaximized, maximize, unmaximize, isMinimized, minimize, restore,
// center, setMinimumSize {width, height} (device pixels), getMinimumSize
// (device pixels), getBounds (logical pixels), getDevicePixelRatio, isVisible,
// isFocused, show, focus.

#include "sardel/sardel_engine.h"

extern "C" void WindowManagerPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar);
