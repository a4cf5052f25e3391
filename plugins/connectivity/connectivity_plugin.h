#pragma once
// Connectivity: channel "korvo/connectivity" with "check" (the list of current
// connection kinds) and the stream "korvo/connectivity/events", which sends the
// list whenever it changes. Changes come from the kernel's link and address events.

#include "sardel/sardel_engine.h"

extern "C" void ConnectivityPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar);

namespace korvo::connectivity {
// Reads the interfaces again now and sends an event when the kinds changed.
void recheckNow();
} // namespace korvo::connectivity
