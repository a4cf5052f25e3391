// The app's entry point, called by the engine once the host has registered its plug-ins.

#include "app/main.h"

#include "app/my_app.h"
#include "app/register_protocol.h"
#include "providers/app_provider.h"
#include "providers/captured_image_provider.h"
#include "providers/db_provider.h"
#include "providers/notification_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/channels.h"
#include "sardel/ui/providers.h"
#include "utils/helpers.h"
#include "utils/preload_initializations.h"

#include <QCoroTask>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace korvo {

namespace {

bool truthy(const sardel::Json &value)
{
    // Only a JSON boolean true counts, so a null, numeric or missing reply from a window-manager
    // call leaves that state alone.
    return value.is_boolean() && value.get<bool>();
}

} // namespace

// Each call waits for the previous reply. The first call that throws skips all later steps, so the
// window may never be centred, sized or shown, and the error is only logged.
QCoro::Task<> prepareWindow()
{
    const sardel::MethodChannel windowManager("korvo/window_manager");
    try {
        co_await windowManager.invoke("waitUntilReadyToShow");
        if (truthy(co_await windowManager.invoke("isFullScreen"))) {
            sardel::Json leave = sardel::Json::object();
            leave["value"] = false;
            co_await windowManager.invoke("setFullScreen", std::move(leave));
        }
        if (truthy(co_await windowManager.invoke("isMaximized")))
            co_await windowManager.invoke("unmaximize");
        if (truthy(co_await windowManager.invoke("isMinimized")))
            co_await windowManager.invoke("restore");
        co_await windowManager.invoke("center");
        const sardel::Json ratio = co_await windowManager.invoke("getDevicePixelRatio");
        // A missing or non-numeric ratio falls back to 1.0.
        const double r = ratio.is_number() ? ratio.get<double>() : 1.0;
        // The window manager takes device pixels.
        sardel::Json minimum = sardel::Json::object();
        // With a ratio of 2 this asks for 2400 by 1300 device pixels, so the window is 1200 by 650
        // logical pixels at any ratio.
        minimum["width"] = 1200 * r;
        minimum["height"] = 650 * r;
        co_await windowManager.invoke("setMinimumSize", std::move(minimum));
        // Shown only after it has been restored, centred and given its minimum size.
        co_await windowManager.invoke("show");
        co_await windowManager.invoke("focus");
    } catch (const std::exception &error) {
        printl(std::string("Window set-up failed: ") + error.what(), LogType::error);
    }
}

void registerProviders()
{
    auto &providers = sardel::Providers::instance();
    providers.add<AppProvider>("AppProvider", [] { return std::make_unique<AppProvider>(); });
    providers.add<DBProvider>("DBProvider", [] { return std::make_unique<DBProvider>(); });
    providers.add<CapturedImageProvider>("CapturedImageProvider", [] { return std::make_unique<CapturedImageProvider>(); });
    providers.add<NotificationProvider>("NotificationProvider", [] { return std::make_unique<NotificationProvider>(); });
}

// A failed ensureInitialized is only logged and start-up goes on. Any other exception skips the
// remaining steps, so no root view is built.
QCoro::Task<> main()
{
    try {
        co_await preloadInitilizations();
        const sardel::MethodChannel windowManager("korvo/window_manager");
        try {
            co_await windowManager.invoke("ensureInitialized");
        } catch (const std::exception &error) {
            printl(std::string("Window manager unavailable: ") + error.what(), LogType::error);
        }
        // The task starts here but is not awaited, so providers are registered and the view is
        // built while the window-manager calls are still pending.
        prepareWindow();
        // Started without waiting; a failure does not stop the start.
        QTimer::singleShot(0, [] { registerProtocol(); });
        // Registered before runApp, so views built there find the providers when they look them
        // up.
        registerProviders();
        runApp();
    } catch (const std::exception &error) {
        printl(std::string("Start-up failed: ") + error.what(), LogType::error);
    }
}

void runApp()
{
    QWidget *view = sardel::AppHost::view();
    // Without a host view it logs and returns without calling contentReady.
    if (!view) {
        printl("No view to show the app in", LogType::error);
        return;
    }
    // Parented to the host view, which then owns it.
    auto *app = new MyApp(view);
    view->layout()->addWidget(app);
    app->show();
    // Called last, once the root view is in the layout and shown.
    sardel::AppHost::contentReady();
}

} // namespace korvo

// C linkage and default visibility keep the symbol's plain name exported, so the engine can look
// it up. The host context is set before main() starts.
extern "C" __attribute__((visibility("default"))) void sardel_app_main(const SardelAppContext *context)
{
    sardel::AppHost::init(context);
    korvo::main();
}
