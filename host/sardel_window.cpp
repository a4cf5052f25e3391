/*
 * Builds the engine from the project description, wraps it in a view controller sized to the
 * client area in device pixels, registers the plug-ins and embeds the view as a child window,
 * keeping the window hidden until the engine's first frame. Top-level messages go first to the
 * view controller; those it does not claim fall through to Win32Window, after a font change
 * reloads the engine's fonts. The window owns the view controller, and whichever of OnDestroyed
 * and the destructor runs first destroys it and clears the pointer.
 */
#include "host/sardel_window.h"

#include "host/plugin_registrant.h"
#include "host/utils.h"
#include "sardel/platform/desktop_theme.h"

#include <QColor>
#include <QWidget>

#include <iostream>

// The paths are relative; main sets the current folder to the program's folder, so they resolve
// there. The entrypoint stays empty.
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
    : m_project(project)
{
}

SardelWindow::~SardelWindow()
{
    if (m_viewController) {
        SardelViewControllerDestroy(m_viewController);
        m_viewController = nullptr;
    }
}

bool SardelWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;

    const QRect frame = ClientRect();
    const qreal ratio = GetHandle() ? GetHandle()->devicePixelRatioF() : 1.0;

    std::vector<const char *> argv;
    for (const auto &argument : m_project.entrypointArguments)
        argv.push_back(argument.c_str());
    // The properties point into m_project's strings and into argv, which lives only for this call.
    SardelProjectProperties properties{};
    properties.assets_path = m_project.assetsPath.c_str();
    properties.icu_data_path = m_project.icuDataPath.c_str();
    properties.aot_library_path = m_project.appLibraryPath.c_str();
    properties.entrypoint = m_project.entrypoint.c_str();
    properties.entrypoint_argc = int(argv.size());
    properties.entrypoint_argv = argv.data();

    SardelEngineRef engine = SardelEngineCreate(&properties);
    // A second OnCreated replaces the earlier view controller instead of keeping two.
    if (m_viewController)
        SardelViewControllerDestroy(m_viewController);
    // With a client area of 1280 × 900 and ratio 1.5 the view gets 1920 × 1350 device pixels.
    m_viewController = SardelViewControllerCreate(int(frame.width() * ratio), int(frame.height() * ratio), engine);
    if (!m_viewController)
        std::cerr << "Failed to create view controller." << std::endl;
    if (!m_viewController || !SardelViewControllerGetEngine(m_viewController) || !SardelViewControllerGetView(m_viewController))
        return false;

    RegisterPlugins(SardelViewControllerGetEngine(m_viewController));
    AttachChildWindow(SardelViewGetNativeWindow(SardelViewControllerGetView(m_viewController)));

    // Hidden until the engine has drawn its first frame.
    SardelEngineSetNextFrameCallback(SardelViewControllerGetEngine(m_viewController), &SardelWindow::FirstFrameCallback,
                                     this);
    // The callback is set before the redraw is forced, so the frame that redraw produces can be
    // the one that calls it.
    SardelViewControllerForceRedraw(m_viewController);
    return true;
}

void SardelWindow::FirstFrameCallback(void *userData)
{
    auto *self = static_cast<SardelWindow *>(userData);
    if (self->m_viewController) {
        auto *view = static_cast<QWidget *>(SardelViewGetNativeWindow(SardelViewControllerGetView(self->m_viewController)));
        if (view && self->GetHandle())
            sardel::platform::setNativeBackground(self->GetHandle(),
                                                  view->property(kSardelFirstFrameColorProperty).value<QColor>());
    }
    // Show runs even when the view controller is gone, so the window never stays hidden.
    self->Show();
    if (auto *window = static_cast<host::platform::NativeWindow *>(self->GetHandle()))
        ReportFirstFrameForBenchmark(window->physicalGeometry(), window->geometry());
}

void SardelWindow::OnDestroyed()
{
    if (m_viewController) {
        auto *controller = m_viewController;
        // Clearing the pointer first keeps the destructor from destroying the controller again,
        // and makes HandleMessage skip it meanwhile.
        m_viewController = nullptr;
        SardelViewControllerDestroy(controller);
    }
    Win32Window::OnDestroyed();
}

intptr_t SardelWindow::HandleMessage(QWidget *window, unsigned message, uintptr_t wparam, intptr_t lparam)
{
    if (m_viewController) {
        intptr_t result = 0;
        // A message the controller handles returns its result here; neither the font reload nor
        // Win32Window sees it.
        if (SardelViewControllerHandleTopLevelWindowProc(m_viewController, window, message, wparam, lparam, &result))
            return result;
    }
    if (message == SARDEL_WM_FONTCHANGE && m_viewController)
        SardelEngineReloadSystemFonts(SardelViewControllerGetEngine(m_viewController));
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
