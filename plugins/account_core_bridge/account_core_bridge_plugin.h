#pragma once
// Bridge of the account provider's SDK. The app never calls it: it registers
// its channel so a call gets a clear "not available" answer instead of silence.

#include "sardel/sardel_engine.h"

extern "C" void AccountCoreBridgePluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar);
