#pragma once
// What the engine handed the app: its messenger, the view it draws into and the
// asset folder. Set once by the app's entry point. The messenger and the asset
// folder need no widgets (app_host.cpp, in sardel_base); the view does
// (app_host_view.cpp, in sardel_ui).

#include "sardel/sardel_engine.h"

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace sardel {

class AppHost
{
public:
    static void init(const SardelAppContext *context);
    // Tests run the app layer without an engine: a messenger may then be absent.
    static void initForTests(SardelMessengerRef messenger, QWidget *view, const QString &assetsPath);

    static SardelMessengerRef messenger();
    static QWidget *view();
    static QString assetsPath();
    // Resolves an asset name such as "images/splash.png" inside the asset folder.
    static QString assetPath(const QString &name);
    // Tells the engine the root content is in place so it can draw the first frame.
    static void contentReady();
    // Runs `step` once the view has drawn its first frame (on the next turn of the
    // loop when it already has, or when there is no engine), unless `context` is
    // gone by then.
    static void afterFirstFrame(QObject *context, std::function<void()> step);

private:
    // The view's half (app_host_view.cpp, with the widgets) keeps the engine's
    // side here, in the half that needs none.
    static void setEngine(const SardelAppContext *context, SardelMessengerRef messenger, const QString &assetsPath);
    static void forgetEngine();
};

} // namespace sardel
