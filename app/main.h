#pragma once

#include "sardel/sardel_engine.h"

#include <QCoroFwd>

namespace korvo {

// Runs the start-up steps, then the root view.
QCoro::Task<void> main();
// Brings a window left full screen, maximised or minimised back to normal,
// centres it, sets its minimum size and shows and focuses it.
QCoro::Task<void> prepareWindow();
// Registers the four shared state objects, each made at its first lookup.
void registerProviders();
// Puts the root view into the engine's view.
void runApp();

} // namespace korvo

extern "C" void sardel_app_main(const SardelAppContext *context);
