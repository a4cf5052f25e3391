#include "sardel/messenger_internal.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include <dlfcn.h>

namespace {

// The view the app draws into. The engine draws a frame when the app says its
// content is in place and when the host forces a redraw.
class SardelViewWidget final : public QWidget
{
public:
    explicit SardelViewWidget(SardelEngineRef engine)
        : m_engine(engine)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    void frameDrawn();
    void contentReady();

private:
    SardelEngineRef m_engine;
};

std::string resolve(const char *path)
{
    if (!path || !*path)
        return {};
    const QString p = QString::fromUtf8(path);
    if (QDir::isAbsolutePath(p))
        return p.toStdString();
    // Relative paths of the project description are relative to the program's folder.
    return QDir(QCoreApplication::applicationDirPath()).filePath(p).toStdString();
}

} // namespace

struct SardelEngine
{
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::string entrypoint;
    std::vector<std::string> args;
    std::vector<const char *> argv;

    SardelMessenger messenger;
    std::map<std::string, std::unique_ptr<SardelPluginRegistrar>> registrars;
    struct Delegate
    {
        SardelWindowProcDelegate callback;
        void *userData;
    };
    std::vector<Delegate> windowProcDelegates;

    void (*nextFrameCallback)(void *) = nullptr;
    void *nextFrameUserData = nullptr;

    SardelViewControllerRef controller = nullptr;
    void *appLibrary = nullptr;
    SardelAppContext appContext{};
    bool contentReady = false;

    std::vector<std::pair<void (*)(void *), void *>> destructionHandlers;

    ~SardelEngine()
    {
        // Plug-ins let go of their channels while the messenger still exists.
        auto handlers = std::move(destructionHandlers);
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
            it->first(it->second);
        *messenger.alive = false;
        messenger.alive.reset();
    }
};

struct SardelView
{
    QPointer<SardelViewWidget> widget;
};

struct SardelViewController
{
    std::unique_ptr<SardelEngine> engine;
    SardelView view;
};

void SardelViewWidget::frameDrawn()
{
    if (!m_engine || !m_engine->contentReady)
        return;
    // Read by whoever waits for the first frame (the window manager's
    // ready-to-show, the app's after-first-frame steps).
    if (!property(kSardelFirstFrameProperty).toBool())
        setProperty(kSardelFirstFrameProperty, true);
    auto callback = m_engine->nextFrameCallback;
    auto *userData = m_engine->nextFrameUserData;
    m_engine->nextFrameCallback = nullptr;
    m_engine->nextFrameUserData = nullptr;
    if (callback)
        callback(userData);
}

namespace {
void drawFrame(SardelEngineRef engine);
}

void SardelViewWidget::contentReady()
{
    if (!m_engine || m_engine->contentReady)
        return;
    m_engine->contentReady = true;
    SardelEngine *engine = m_engine;
    QTimer::singleShot(0, this, [engine] { drawFrame(engine); });
}

namespace {

// Draws a frame even while the view's window is hidden, as the host keeps it
// hidden until the first frame exists.
void drawFrame(SardelEngineRef engine)
{
    if (!engine || !engine->controller || !engine->controller->view.widget)
        return;
    auto *widget = engine->controller->view.widget.data();
    // A visible view paints now. A hidden one (the host keeps its window hidden
    // until the first frame) is laid out and polished as for a frame, and only
    // its corner pixel is rendered: the host needs no more than its colour, and
    // the window paints the whole frame when it is shown.
    if (widget->isVisible()) {
        widget->repaint();
    } else {
        const QImage frame = widget->grab(QRect(0, 0, 1, 1)).toImage();
        // The host gives the window this colour as its own background, so the
        // window reads as its first frame from the moment it is mapped.
        if (!frame.isNull() && !widget->property(kSardelFirstFrameProperty).toBool())
            widget->setProperty(kSardelFirstFrameColorProperty, frame.pixelColor(0, 0));
    }
    widget->frameDrawn();
}

} // namespace

extern "C" {

SardelEngineRef SardelEngineCreate(const SardelProjectProperties *project)
{
    if (!project)
        return nullptr;
    auto engine = std::make_unique<SardelEngine>();
    engine->assetsPath = resolve(project->assets_path);
    engine->icuDataPath = resolve(project->icu_data_path);
    engine->appLibraryPath = resolve(project->aot_library_path);
    engine->entrypoint = project->entrypoint && *project->entrypoint ? project->entrypoint : "sardel_app_main";
    for (int i = 0; i < project->entrypoint_argc; ++i)
        engine->args.emplace_back(project->entrypoint_argv && project->entrypoint_argv[i] ? project->entrypoint_argv[i] : "");

    if (engine->assetsPath.empty() || !QFileInfo(QString::fromStdString(engine->assetsPath)).isDir()) {
        std::cerr << "The asset folder " << (engine->assetsPath.empty() ? "(none given)" : engine->assetsPath)
                  << " does not exist." << std::endl;
        return nullptr;
    }
    if (engine->appLibraryPath.empty() || !QFileInfo(QString::fromStdString(engine->appLibraryPath)).isFile()) {
        std::cerr << "The app library " << (engine->appLibraryPath.empty() ? "(none given)" : engine->appLibraryPath)
                  << " does not exist." << std::endl;
        return nullptr;
    }
    return engine.release();
}

void SardelEngineDestroy(SardelEngineRef engine)
{
    delete engine;
}

SardelMessengerRef SardelEngineGetMessenger(SardelEngineRef engine)
{
    return engine ? &engine->messenger : nullptr;
}

SardelPluginRegistrarRef SardelEngineGetPluginRegistrar(SardelEngineRef engine, const char *plugin_name)
{
    if (!engine || !plugin_name)
        return nullptr;
    auto &slot = engine->registrars[plugin_name];
    if (!slot)
        slot = std::make_unique<SardelPluginRegistrar>(SardelPluginRegistrar{engine, plugin_name});
    return slot.get();
}

void SardelEngineSetNextFrameCallback(SardelEngineRef engine, void (*callback)(void *), void *user_data)
{
    if (!engine)
        return;
    engine->nextFrameCallback = callback;
    engine->nextFrameUserData = user_data;
}

void SardelEngineReloadSystemFonts(SardelEngineRef engine)
{
    if (!engine || !engine->controller || !engine->controller->view.widget)
        return;
    // Re-resolving the application font makes every widget pick up changed fonts.
    QApplication::setFont(QApplication::font());
    engine->controller->view.widget->update();
}

SardelViewControllerRef SardelViewControllerCreate(int width, int height, SardelEngineRef engine)
{
    if (!engine)
        return nullptr;
    std::unique_ptr<SardelEngine> owned(engine);

    dlerror();
    // Lazy binding: the first frame waits for this load, and most of the
    // library's calls into Qt are first made well after it, or never. A library
    // whose dependencies are missing still fails here.
    void *library = dlopen(owned->appLibraryPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        std::cerr << "Cannot load the app library " << owned->appLibraryPath << ": " << (why ? why : "unknown error")
                  << std::endl;
        return nullptr;
    }
    auto entry = reinterpret_cast<SardelAppEntryPoint>(dlsym(library, owned->entrypoint.c_str()));
    if (!entry) {
        std::cerr << "The app library has no entry point " << owned->entrypoint << "." << std::endl;
        dlclose(library);
        return nullptr;
    }
    owned->appLibrary = library;

    auto controller = std::make_unique<SardelViewController>();
    controller->engine = std::move(owned);
    SardelEngine *eng = controller->engine.get();
    eng->controller = controller.get();

    auto *widget = new SardelViewWidget(eng);
    const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    widget->resize(int(std::lround(width / ratio)), int(std::lround(height / ratio)));
    controller->view.widget = widget;

    for (const auto &arg : eng->args)
        eng->argv.push_back(arg.c_str());
    eng->appContext.messenger = &eng->messenger;
    eng->appContext.view = widget;
    eng->appContext.assets_path = eng->assetsPath.c_str();
    eng->appContext.argc = int(eng->argv.size());
    eng->appContext.argv = eng->argv.data();

    // The app starts on the next turn of the loop, once the host has registered
    // the plug-ins it talks to.
    QTimer::singleShot(0, widget, [eng, entry] { entry(&eng->appContext); });
    return controller.release();
}

void SardelViewControllerDestroy(SardelViewControllerRef controller)
{
    if (!controller)
        return;
    if (controller->view.widget)
        delete controller->view.widget.data();
    void *library = controller->engine ? controller->engine->appLibrary : nullptr;
    controller->engine.reset();
    delete controller;
    // The app library stays mapped: objects it made (static state, queued events)
    // may still be cleaned up by Qt after this point.
    (void)library;
}

SardelEngineRef SardelViewControllerGetEngine(SardelViewControllerRef controller)
{
    return controller ? controller->engine.get() : nullptr;
}

SardelViewRef SardelViewControllerGetView(SardelViewControllerRef controller)
{
    return controller && controller->view.widget ? &controller->view : nullptr;
}

void SardelViewControllerForceRedraw(SardelViewControllerRef controller)
{
    if (!controller || !controller->engine)
        return;
    SardelEngine *engine = controller->engine.get();
    if (engine->contentReady)
        QTimer::singleShot(0, controller->view.widget.data(), [engine] { drawFrame(engine); });
}

int SardelViewControllerHandleTopLevelWindowProc(SardelViewControllerRef controller, SardelNativeWindow window,
                                                 unsigned message, uintptr_t wparam, intptr_t lparam,
                                                 intptr_t *result)
{
    if (!controller || !controller->engine)
        return 0;
    for (const auto &delegate : controller->engine->windowProcDelegates) {
        intptr_t answer = 0;
        if (delegate.callback(window, message, wparam, lparam, delegate.userData, &answer)) {
            if (result)
                *result = answer;
            return 1;
        }
    }
    return 0;
}

SardelNativeWindow SardelViewGetNativeWindow(SardelViewRef view)
{
    return view ? static_cast<QWidget *>(view->widget.data()) : nullptr;
}

unsigned SardelGetDpiForMonitor(SardelMonitor monitor)
{
    auto *screen = static_cast<QScreen *>(monitor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    return unsigned(std::lround(96.0 * ratio));
}

void SardelEngineResyncOutputStreams(void)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

SardelMessengerRef SardelPluginRegistrarGetMessenger(SardelPluginRegistrarRef registrar)
{
    return registrar && registrar->engine ? &registrar->engine->messenger : nullptr;
}

SardelViewRef SardelPluginRegistrarGetView(SardelPluginRegistrarRef registrar)
{
    if (!registrar || !registrar->engine || !registrar->engine->controller)
        return nullptr;
    return SardelViewControllerGetView(registrar->engine->controller);
}

void SardelPluginRegistrarRegisterTopLevelWindowProcDelegate(SardelPluginRegistrarRef registrar,
                                                             SardelWindowProcDelegate delegate, void *user_data)
{
    if (!registrar || !registrar->engine || !delegate)
        return;
    registrar->engine->windowProcDelegates.push_back({delegate, user_data});
}

void SardelPluginRegistrarAddDestructionHandler(SardelPluginRegistrarRef registrar, void (*handler)(void *),
                                                void *user_data)
{
    if (registrar && registrar->engine && handler)
        registrar->engine->destructionHandlers.emplace_back(handler, user_data);
}

void SardelAppContentReady(const SardelAppContext *context)
{
    if (!context || !context->view)
        return;
    auto *view = dynamic_cast<SardelViewWidget *>(static_cast<QWidget *>(context->view));
    if (view)
        view->contentReady();
}

} // extern "C"
