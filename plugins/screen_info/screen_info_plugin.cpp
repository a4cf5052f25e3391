/*
 * Answers screen queries on a channel by turning each QScreen into a JSON object with its full and
 * available geometry, pixel ratio and DPI. The handler captures the main view as a QPointer. A
 * view deleted later then reads as null, and getCurrentScreen falls back to the primary screen
 * instead of touching a dangling widget.
 */
#include "plugins/screen_info/screen_info_plugin.h"

#include "sardel/plugin_channel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

sardel::Json describe(QScreen *screen)
{
    // A null screen, such as a missing primary screen, becomes JSON null.
    if (!screen)
        return nullptr;
    const QRect g = screen->geometry();
    // The available geometry leaves out areas the desktop reserves, such as panels.
    const QRect a = screen->availableGeometry();
    return {{"name", screen->name().toStdString()},
            {"x", g.x()}, {"y", g.y()}, {"width", g.width()}, {"height", g.height()},
            {"availableX", a.x()}, {"availableY", a.y()}, {"availableWidth", a.width()}, {"availableHeight", a.height()},
            {"devicePixelRatio", screen->devicePixelRatio()},
            {"dpi", SardelGetDpiForMonitor(screen)}};
}

} // namespace

extern "C" void ScreenInfoPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar)
{
    QPointer<QWidget> view = static_cast<QWidget *>(SardelViewGetNativeWindow(SardelPluginRegistrarGetView(registrar)));
    sardel::ownByEngine(registrar, std::make_unique<sardel::PlatformChannel>(
        SardelPluginRegistrarGetMessenger(registrar), "korvo/screen_info",
        [view](const std::string &method, const sardel::Json &, sardel::MethodResult result) {
            if (method == "getScreens") {
                sardel::Json list = sardel::Json::array();
                for (QScreen *screen : QGuiApplication::screens())
                    list.push_back(describe(screen));
                result.success(list);
            } else if (method == "getCurrentScreen") {
                // The screen of the view's top-level window is used, or the primary screen once
                // the view or its window is gone.
                QScreen *screen = view && view->window() ? view->window()->screen() : QGuiApplication::primaryScreen();
                result.success(describe(screen));
            } else {
                result.notImplemented();
            }
        }));
}
