/*
 * Registers the account auth channel so that every call, whatever its method or arguments, gets an
 * "unavailable" error instead of going unanswered.
 */
#include "plugins/account_auth_bridge/account_auth_bridge_plugin.h"

#include "sardel/plugin_channel.h"

#include <memory>

extern "C" void AccountAuthBridgePluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar)
{
    sardel::ownByEngine(registrar, std::make_unique<sardel::PlatformChannel>(
        SardelPluginRegistrarGetMessenger(registrar), "korvo/account_auth",
        [](const std::string &, const sardel::Json &, sardel::MethodResult result) {
            // The method name and arguments are ignored, so every call ends here.
            result.error("unavailable", "the account provider is not available on this desktop");
        }));
}
