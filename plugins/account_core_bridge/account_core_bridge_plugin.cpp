/*
 * Registers the account core channel with a handler that answers every call, whatever its method
 * or arguments, with the same "unavailable" error.
 */
#include "plugins/account_core_bridge/account_core_bridge_plugin.h"

#include "sardel/plugin_channel.h"

#include <memory>

extern "C" void AccountCoreBridgePluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar)
{
    sardel::ownByEngine(registrar, std::make_unique<sardel::PlatformChannel>(
        SardelPluginRegistrarGetMessenger(registrar), "korvo/account_core",
        [](const std::string &, const sardel::Json &, sardel::MethodResult result) {
            // No other handler is registered on this channel, so this error is its only reply.
            result.error("unavailable", "the account provider is not available on this desktop");
        }));
}
