/*
 * Turns the widget's lifecycle and Qt events into window messages for the procedure given at
 * construction: creation first, then activation, font change, resize, close, DPI change on a
 * screen move, and theme changes once followDesktopTheme is called. Every message goes through
 * send, which passes the widget itself as the window. setPhysicalGeometry keeps the device-pixel
 * rectangle as given and sets the widget's own geometry to it divided by the pixel ratio.
 */
#include "host/platform/native_window.h"

#include "sardel/platform/desktop_theme.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace host::platform {

// kMessageNcCreate goes out before winId(), so the procedure sees the creation parameter before
// any other message; windowHandle() is only non-null once winId() has made the native window.
NativeWindow::NativeWindow(WindowProc procedure, void *creationParameter)
    : m_procedure(procedure)
{
    // Closing deletes the widget through deleteLater in closeEvent instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_procedure(this, kMessageNcCreate, 0, reinterpret_cast<intptr_t>(creationParameter));
    winId(); // the native window exists from here on, hidden
    if (QWindow *handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &NativeWindow::onScreenChanged);
}

NativeWindow::~NativeWindow() = default;

void NativeWindow::setPhysicalGeometry(const QRect &rect)
{
    m_physical = rect;
    // With ratio 1.5, (0, 0, 1280, 900) becomes the logical (0, 0, 853, 600), since 1280 / 1.5 =
    // 853.33 rounds to 853.
    const qreal ratio = devicePixelRatioF();
    setGeometry(QRect(int(std::lround(rect.x() / ratio)), int(std::lround(rect.y() / ratio)),
                      int(std::lround(rect.width() / ratio)), int(std::lround(rect.height() / ratio))));
}

void NativeWindow::followDesktopTheme()
{
    // Without this guard a second call would connect the signal again and send each change twice.
    if (m_followsTheme)
        return;
    m_followsTheme = true;
    connect(&sardel::platform::DesktopTheme::instance(), &sardel::platform::DesktopTheme::changed, this,
            [this] { send(SARDEL_WM_COLORIZATIONCHANGED); });
    send(SARDEL_WM_COLORIZATIONCHANGED);
}

void NativeWindow::showNormalAndForeground()
{
    // Only the minimized, maximized and full-screen bits are cleared; the others stay, and active
    // is added.
    setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

bool NativeWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        send(SARDEL_WM_ACTIVATE, 1);
        break;
    case QEvent::ApplicationFontChange:
        send(SARDEL_WM_FONTCHANGE);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void NativeWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // SARDEL_WM_DESTROY and deleteLater happen once, however many close events arrive.
    if (!m_destroyed) {
        m_destroyed = true;
        send(SARDEL_WM_DESTROY);
        // Closing destroys the native window, as the desktop would.
        deleteLater();
    }
}

void NativeWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    send(SARDEL_WM_SIZE);
}

void NativeWindow::onScreenChanged()
{
    // The window moved to a monitor of another DPI: suggest the same logical
    // rectangle in the new monitor's device pixels.
    const qreal ratio = devicePixelRatioF();
    const QRect g = geometry();
    // With ratio 2 and geometry (100, 50, 640, 450) this gives (200, 100, 1280, 900) and a dpi of
    // 192, put in both the high and the low 16 bits of wparam; lparam points at this local
    // rectangle, valid only during the call.
    QRect suggested(int(g.x() * ratio), int(g.y() * ratio), int(g.width() * ratio), int(g.height() * ratio));
    const unsigned dpi = unsigned(std::lround(96 * ratio));
    send(SARDEL_WM_DPICHANGED, (uintptr_t(dpi) << 16) | dpi, reinterpret_cast<intptr_t>(&suggested));
}

intptr_t NativeWindow::send(unsigned message, uintptr_t wparam, intptr_t lparam)
{
    return m_procedure(this, message, wparam, lparam);
}

} // namespace host::platform
