/*
 * Hands each plug-in's registration function the registrar the engine gives for that plug-in's
 * name, eight plug-ins in a fixed order.
 */
#include "host/plugin_registrant.h"

#include "plugins/account_auth_bridge/account_auth_bridge_plugin.h"
#include "plugins/account_core_bridge/account_core_bridge_plugin.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/deep_links/deep_links_plugin.h"
#include "plugins/screen_info/screen_info_plugin.h"
#include "plugins/share/share_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/window_manager/window_manager_plugin.h"

// Called from SardelWindow::OnCreated with the view controller's engine, once the controller has
// been checked to have both an engine and a view.
void RegisterPlugins(SardelEngineRef engine)
{
    // Each line pairs a registration function with the registrar fetched under its own plug-in
    // name; a new plug-in needs its include above and a line here.
    ConnectivityPluginRegisterWithRegistrar(SardelEngineGetPluginRegistrar(engine, "ConnectivityPlugin"));
    AccountAuthBridgePluginRegisterWithRegistrar(SardelEngineGetPluginRegistrar(engine, "AccountAuthBridgePlugin"));
    AccountCoreBridgePluginRegisterWithRegistrar(SardelEngineGetPluginRegistrar(engine, "AccountCoreBridgePlugin"));
    ScreenInfoPluginRegisterWithRegistrar(SardelEngineGetPluginRegistrar(engine, "ScreenInfoPlugin"));
    SharePluginRegisterWithRegistrar(SardelEngineGetPluginRegistrar(engine, "SharePlugin"));
    DeepLinksPluginRegisterWithRegistrar(SardelEngineGetPluginRegistrar(engine, "DeepLinksPlugin"));
    UrlLauncherPluginRegisterWithRegistrar(SardelEngineGetPluginRegistrar(engine, "UrlLauncherPlugin"));
    WindowManagerPluginRegisterWithRegistrar(SardelEngineGetPluginRegistrar(engine, "WindowManagerPlugin"));
}
