#pragma once
// A top-level window wrapper: creates the native window, routes its messages to
// HandleMessage and hosts one child view.

#include "host/platform/native_window.h"

#include <QPoint>
#include <QSize>

#include <memory>
#include <string>

namespace sardel::platform {
class InstanceServer;
}

class Win32Window
{
public:
    struct Point
    {
        unsigned x;
        unsigned y;
    };
    struct Size
    {
        unsigned width;
        unsigned height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the hidden native window; origin and size in logical pixels.
    bool Create(const std::wstring &title, const Point &origin, const Size &size);
    bool Create(const std::string &title, const Point &origin, const Size &size);
    bool Show();
    void Destroy();
    void SetChildContent(SardelNativeWindow content) { AttachChildWindow(content); }
    void AttachChildWindow(SardelNativeWindow child);
    QWidget *GetHandle() const { return m_windowHandle; }
    void SetQuitWhenClosed(bool quitWhenClosed);
    QRect ClientRect() const;

    static intptr_t WindowProcedure(QWidget *window, unsigned message, uintptr_t wparam, intptr_t lparam);
    static void ApplySystemTheme(QWidget *window);
    // The program's icon on its windows (from the program's own resources), once.
    static void SetProgramIcon();
    static int ActiveWindowCount();
    static const char *WindowClassName();

protected:
    virtual intptr_t HandleMessage(QWidget *window, unsigned message, uintptr_t wparam, intptr_t lparam);
    virtual bool OnCreated();
    virtual void OnDestroyed();

private:
    bool m_quitWhenClosed = false;
    host::platform::NativeWindow *m_windowHandle = nullptr;
    QWidget *m_childWindow = nullptr;
    std::unique_ptr<sardel::platform::InstanceServer> m_instanceServer;
};
