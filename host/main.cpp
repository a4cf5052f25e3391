// The program the user starts: hands a second launch to the running instance,
// otherwise opens the main window around the engine and runs the event loop.

#include "host/sardel_window.h"
#include "host/utils.h"
#include "plugins/deep_links/deep_links_plugin.h"
#include "sardel/platform/desktop_entry.h"
#include "sardel/platform/instance_channel.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <iostream>
#include <thread>

#include <fontconfig/fontconfig.h>

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments = CommandLineArgumentsUtf8(argc, argv);

    // Single instance: the lock decides which launch goes on. One that does not
    // get it hands its link to the holder, brings it to the front and stops; the
    // holder may still be starting, so its socket is waited for.
    sardel::platform::InstanceLock instanceLock(Win32Window::WindowClassName(), "Korvo");
    if (!instanceLock.take() && !instanceLock.unavailable()) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!instanceLock.take()) {
            if (auto running = sardel::platform::InstanceConnection::find(Win32Window::WindowClassName(), "Korvo")) {
                korvo::deep_links::dispatchToRunningInstance(Win32Window::WindowClassName(), "Korvo", arguments);
                running->send(sardel::platform::kInstanceShowNormal, {});
                return 1;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                std::cerr << "Single instance: another instance is starting and does not answer; not starting a second one."
                          << std::endl;
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The holder ended before it answered: this launch is the instance now.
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
    // The window names its desktop entry, so a dock pins and groups it with the menu's.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(sardel::platform::kDesktopId));
    // Relative paths of the project description are relative to the program's folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    SardelWindow window(SardelProject::FromDataFolder(arguments));
    if (!window.Create("Korvo", Win32Window::Point{10, 10}, Win32Window::Size{1280, 900}))
        return 1;
    window.SetQuitWhenClosed(true);

    QApplication::exec();
    return 0;
}
