#pragma once
// The host's native window on this platform: a top-level widget that turns the
// events the host cares about into window messages for its window procedure.

#include "sardel/sardel_engine.h"

#include <QRect>
#include <QWidget>

namespace host::platform {

using WindowProc = intptr_t (*)(QWidget *window, unsigned message, uintptr_t wparam, intptr_t lparam);

// Sent once, first, with lparam pointing at the creation parameter.
inline constexpr unsigned kMessageNcCreate = 100;

class NativeWindow final : public QWidget
{
public:
    NativeWindow(WindowProc procedure, void *creationParameter);
    ~NativeWindow() override;

    void *userData() const { return m_userData; }
    void setUserData(void *data) { m_userData = data; }

    // The rectangle the window was created with, in device pixels.
    QRect physicalGeometry() const { return m_physical; }
    void setPhysicalGeometry(const QRect &rect);

    // Brings the window to the front in its normal state.
    void showNormalAndForeground();

    // From now on the window hears of the desktop's light or dark preference, and
    // hears of it once now. Reading it asks the desktop over D-Bus, so the host
    // does this once the window is on the screen, not before its first frame.
    void followDesktopTheme();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onScreenChanged();
    intptr_t send(unsigned message, uintptr_t wparam = 0, intptr_t lparam = 0);

    WindowProc m_procedure;
    void *m_userData = nullptr;
    QRect m_physical;
    bool m_destroyed = false;
    bool m_followsTheme = false;
};

} // namespace host::platform
