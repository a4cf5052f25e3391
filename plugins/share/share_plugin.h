#pragma once
// Sharing: channel "korvo/share" with "share" {text, subject}. This desktop has
// no share sheet, so the text goes to the clipboard and the answer says so.

#include "sardel/sardel_engine.h"

extern "C" void SharePluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar);
