// The program the user starts: hands a second launch to the running instance,
// otherwise opens the main window around the engine and runs the event loop.

#include "host/sardel_window.h"
#include "host/utils.h"
#include "plugins/deep_links/deep_links_plugin.h"
#include "sardel/platform/instance_channel.h"

#include <QApplication>
#include <QDir>

#include <iostream>
#include <thread>

#include <fontconfig/fontconfig.h>

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments = CommandLineArgumentsUtf8(argc, argv);

    // Single instance: hand the link to the running one, bring it to the front, stop.
    if (auto running = sardel::platform::InstanceConnection::find(Win32Window::WindowClassName(), "Korvo")) {
        korvo::deep_links::dispatchToRunningInstance(Win32Window::WindowClassName(), "Korvo", arguments);
        running->send(sardel::platform::kInstanceShowNormal, {});
        return 1;
    }

    if (!StartedFromConsole() && DebuggerPresent())
        AttachDebugConsole();

    // The font configuration (fontconfig's files and caches) is read on a worker
    // while Qt connects to the display: the first text laid out, the splash
    // screen's caption, would otherwise wait for it, and the first frame with it.
    // fontconfig takes the finished configuration from whichever thread is first.
    std::jthread fontConfiguration([] { FcInit(); });

    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(KORVO_VERSION));
    // Relative paths of the project description are relative to the program's folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    SardelWindow window(SardelProject::FromDataFolder(arguments));
    if (!window.Create("Korvo", Win32Window::Point{10, 10}, Win32Window::Size{1280, 900}))
        return 1;
    window.SetQuitWhenClosed(true);

    QApplication::exec();
    return 0;
}
