#pragma once

#include "sardel/sardel_engine.h"

// Registers the plug-ins with the engine, in the order the app expects them.
void RegisterPlugins(SardelEngineRef engine);
