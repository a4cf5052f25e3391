#pragma once
// The main window: hosts the engine's view and registers the plug-ins.

#include "host/win32_window.h"
#include "sardel/sardel_engine.h"

#include <string>
#include <vector>

// The project description handed to the engine, with owned strings.
struct SardelProject
{
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::string entrypoint;
    std::vector<std::string> entrypointArguments;

    static SardelProject FromDataFolder(std::vector<std::string> arguments);
};

class SardelWindow : public Win32Window
{
public:
    explicit SardelWindow(const SardelProject &project);
    ~SardelWindow() override;

    SardelViewControllerRef viewControllerForTests() const { return m_viewController; }

protected:
    intptr_t HandleMessage(QWidget *window, unsigned message, uintptr_t wparam, intptr_t lparam) override;
    bool OnCreated() override;
    void OnDestroyed() override;

private:
    static void FirstFrameCallback(void *userData);

    SardelProject m_project;
    SardelViewControllerRef m_viewController = nullptr;
};
