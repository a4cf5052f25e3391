#include "host/sardel_window.h"

#include "host/plugin_registrant.h"
#include "host/utils.h"
#include "sardel/platform/desktop_theme.h"

#include <QColor>
#include <QWidget>

#include <iostream>

SardelProject SardelProject::FromDataFolder(std::vector<std::string> arguments)
{
    SardelProject project;
    project.assetsPath = std::string("data") + "/sardel_assets";
    project.icuDataPath = std::string("data") + "/icudtl.dat";
    project.appLibraryPath = std::string("data") + "/app.so";
    project.entrypointArguments = std::move(arguments);
    return project;
}

SardelWindow::SardelWindow(const SardelProject &project)
    : project(project)
{
}

SardelWindow::~SardelWindow()
{
    if (viewController) {
        SardelViewControllerDestroy(viewController);
        viewController = nullptr;
    }
}

bool SardelWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;

    const QRect frame = ClientRect();
    const qreal ratio = GetHandle() ? GetHandle()->devicePixelRatioF() : 1.0;

    std::vector<const char *> argv;
    for (const auto &argument : project.entrypointArguments)
        argv.push_back(argument.c_str());
    SardelProjectProperties properties{};
    properties.assets_path = project.assetsPath.c_str();
    properties.icu_data_path = project.icuDataPath.c_str();
    properties.aot_library_path = project.appLibraryPath.c_str();
    properties.entrypoint = project.entrypoint.c_str();
    properties.entrypoint_argc = int(argv.size());
    properties.entrypoint_argv = argv.data();

    SardelEngineRef engine = SardelEngineCreate(&properties);
    if (viewController)
        SardelViewControllerDestroy(viewController);
    viewController = SardelViewControllerCreate(int(frame.width() * ratio), int(frame.height() * ratio), engine);
    if (!viewController)
        std::cerr << "Failed to create view controller." << std::endl;
    if (!viewController || !SardelViewControllerGetEngine(viewController) || !SardelViewControllerGetView(viewController))
        return false;

    RegisterPlugins(SardelViewControllerGetEngine(viewController));
    AttachChildWindow(SardelViewGetNativeWindow(SardelViewControllerGetView(viewController)));

    // Hidden until the engine has drawn its first frame.
    SardelEngineSetNextFrameCallback(SardelViewControllerGetEngine(viewController), &SardelWindow::FirstFrameCallback,
                                     this);
    SardelViewControllerForceRedraw(viewController);
    return true;
}

void SardelWindow::FirstFrameCallback(void *userData)
{
    auto *self = static_cast<SardelWindow *>(userData);
    if (self->viewController) {
        auto *view = static_cast<QWidget *>(SardelViewGetNativeWindow(SardelViewControllerGetView(self->viewController)));
        if (view && self->GetHandle())
            sardel::platform::setNativeBackground(self->GetHandle(),
                                                  view->property(kSardelFirstFrameColorProperty).value<QColor>());
    }
    self->Show();
    if (auto *window = static_cast<host::platform::NativeWindow *>(self->GetHandle()))
        ReportFirstFrameForBenchmark(window->physicalGeometry(), window->geometry());
}

void SardelWindow::OnDestroyed()
{
    if (viewController) {
        auto *controller = viewController;
        viewController = nullptr;
        SardelViewControllerDestroy(controller);
    }
    Win32Window::OnDestroyed();
}

intptr_t SardelWindow::HandleMessage(QWidget *window, unsigned message, uintptr_t wparam, intptr_t lparam)
{
    if (viewController) {
        intptr_t result = 0;
        if (SardelViewControllerHandleTopLevelWindowProc(viewController, window, message, wparam, lparam, &result))
            return result;
    }
    if (message == SARDEL_WM_FONTCHANGE && viewController)
        SardelEngineReloadSystemFonts(SardelViewControllerGetEngine(viewController));
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
