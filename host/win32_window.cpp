#include "host/win32_window.h"

#include "plugins/window_manager/window_fit.h"
#include "sardel/platform/desktop_theme.h"
#include "sardel/platform/instance_channel.h"
#include "sardel/ui/image_file.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {

constexpr const char kWindowClassName[] = "SARDEL_RUNNER_WIN32_WINDOW";
// Decoding the icon's pictures and handing them to the display takes 4 to 6 ms
// of the UI thread. Right after the first frame that time came out of the start
// the user waits for (it held up the answer to its first request); a second
// later the start has shown its first page.
constexpr int kProgramIconDelayMs = 1000;

int activeWindowCount = 0;
// The "class" here is the instance channel's name and the window properties:
// set up by the first window of the process and forgotten with the last one.
bool classRegistered = false;
std::string registeredTitle;

std::string toUtf8(const std::wstring &text)
{
    std::string out;
    for (const wchar_t wc : text) {
        const auto c = char32_t(wc);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

Win32Window::Win32Window()
{
    ++activeWindowCount;
}

Win32Window::~Win32Window()
{
    --activeWindowCount;
    Destroy();
}

int Win32Window::ActiveWindowCount()
{
    return activeWindowCount;
}

const char *Win32Window::WindowClassName()
{
    return kWindowClassName;
}

bool Win32Window::Create(const std::wstring &title, const Point &origin, const Size &size)
{
    return Create(toUtf8(title), origin, size);
}

bool Win32Window::Create(const std::string &title, const Point &origin, const Size &size)
{
    Destroy();

    if (!classRegistered) {
        QCoreApplication::setApplicationName(QStringLiteral("korvo"));
        classRegistered = true;
    }

    QScreen *monitor = QGuiApplication::screenAt(QPoint(int(origin.x), int(origin.y)));
    if (!monitor)
        monitor = QGuiApplication::primaryScreen();
    const unsigned dpi = SardelGetDpiForMonitor(monitor);
    const double scale = dpi / 96.0;

    auto *window = new host::platform::NativeWindow(&Win32Window::WindowProcedure, this);
    window->setWindowTitle(QString::fromStdString(title));
    window->setObjectName(QString::fromLatin1(kWindowClassName));
    window->setProperty("sardelWindowClass", QString::fromLatin1(kWindowClassName));
    if (monitor)
        window->setScreen(monitor);
    QRect physical(int(origin.x * scale), int(origin.y * scale), int(size.width * scale), int(size.height * scale));
    if (monitor) {
        // On the monitor's available area, and no larger: a laptop screen or a
        // large scale cannot show the whole of the asked size.
        const QRect area = monitor->availableGeometry();
        const QRect physicalArea(int(area.x() * scale), int(area.y() * scale), int(area.width() * scale),
                                 int(area.height() * scale));
        if (!physicalArea.isEmpty())
            physical = korvo::window_fit::keptInside(physical, physicalArea);
    }
    window->setPhysicalGeometry(physical);
    if (!m_windowHandle) {
        delete window;
        return false;
    }

    // While this window exists a second launch finds it by class and title.
    registeredTitle = title;
    m_instanceServer = std::make_unique<sardel::platform::InstanceServer>(kWindowClassName, title);
    QObject::connect(m_instanceServer.get(), &sardel::platform::InstanceServer::messageReceived, window,
                     [this](quint32 kind, const QByteArray &payload) {
                         if (!m_windowHandle)
                             return;
                         if (kind == sardel::platform::kInstanceShowNormal) {
                             m_windowHandle->showNormalAndForeground();
                             return;
                         }
                         SardelCopyData data{kind, size_t(payload.size()), payload.constData()};
                         WindowProcedure(m_windowHandle, SARDEL_WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
                     });

    return OnCreated();
}

intptr_t Win32Window::WindowProcedure(QWidget *window, unsigned message, uintptr_t wparam, intptr_t lparam)
{
    auto *native = static_cast<host::platform::NativeWindow *>(window);
    if (message == host::platform::kMessageNcCreate) {
        auto *self = reinterpret_cast<Win32Window *>(lparam);
        native->setUserData(self);
        self->m_windowHandle = native;
        return 0;
    }
    if (auto *self = static_cast<Win32Window *>(native->userData()))
        return self->HandleMessage(window, message, wparam, lparam);
    return 0;
}

intptr_t Win32Window::HandleMessage(QWidget *, unsigned message, uintptr_t, intptr_t lparam)
{
    switch (message) {
    case SARDEL_WM_DESTROY:
        m_windowHandle = nullptr;
        Destroy();
        if (m_quitWhenClosed)
            QCoreApplication::exit(0);
        return 0;
    case SARDEL_WM_SIZE:
        if (m_childWindow)
            m_childWindow->setGeometry(ClientRect());
        return 0;
    case SARDEL_WM_ACTIVATE:
        if (m_childWindow)
            m_childWindow->setFocus(Qt::ActiveWindowFocusReason);
        return 0;
    case SARDEL_WM_DPICHANGED:
        if (m_windowHandle && lparam)
            m_windowHandle->setPhysicalGeometry(*reinterpret_cast<const QRect *>(lparam));
        return 0;
    case SARDEL_WM_COLORIZATIONCHANGED:
        if (m_windowHandle)
            ApplySystemTheme(m_windowHandle);
        return 0;
    default:
        return 0;
    }
}

void Win32Window::Destroy()
{
    OnDestroyed();
    // The content went with the engine's view; a message that still arrives
    // for the closed window (an activation) must not reach it.
    m_childWindow = nullptr;
    m_instanceServer.reset();
    if (m_windowHandle) {
        auto *window = m_windowHandle;
        m_windowHandle = nullptr;
        window->setUserData(nullptr);
        window->deleteLater();
    }
    if (activeWindowCount == 0)
        classRegistered = false;
}

void Win32Window::AttachChildWindow(SardelNativeWindow content)
{
    auto *child = static_cast<QWidget *>(content);
    m_childWindow = child;
    if (!child || !m_windowHandle)
        return;
    child->setParent(m_windowHandle);
    child->setGeometry(ClientRect());
    child->show();
    child->update();
    child->setFocus(Qt::OtherFocusReason);
}

QRect Win32Window::ClientRect() const
{
    return m_windowHandle ? m_windowHandle->rect() : QRect();
}

bool Win32Window::Show()
{
    if (!m_windowHandle)
        return false;
    m_windowHandle->setWindowState(m_windowHandle->windowState()
                                 & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    m_windowHandle->show();
    // The theme hint goes on once the window is mapped (its first frame is what
    // the user waits for), the program's icon once the start is over; a window
    // manager takes either at any time.
    QTimer::singleShot(0, m_windowHandle, [window = m_windowHandle] { window->followDesktopTheme(); });
    QTimer::singleShot(kProgramIconDelayMs, m_windowHandle, [] { SetProgramIcon(); });
    return true;
}

void Win32Window::SetQuitWhenClosed(bool value)
{
    m_quitWhenClosed = value;
}

bool Win32Window::OnCreated()
{
    return true;
}

void Win32Window::OnDestroyed()
{
}

void Win32Window::SetProgramIcon()
{
    static bool set = false;
    if (set)
        return;
    set = true;
    // Every size a dock, a switcher or a title bar asks for: the drawn 48 and
    // 256 pictures, and the others scaled down from the 256 one, so none is
    // blown up from a small picture.
    QIcon icon;
    const QImage large = sardel::readImageFile(QStringLiteral(":/korvo/app_icon_256.png"));
    icon.addPixmap(sardel::readPixmapFile(QStringLiteral(":/korvo/app_icon.png")));
    if (!large.isNull()) {
        icon.addPixmap(QPixmap::fromImage(large));
        for (const int side : {16, 24, 32, 64, 128})
            icon.addPixmap(QPixmap::fromImage(large.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // For every window of the program, as the window class's icon is.
    QApplication::setWindowIcon(icon);
}

void Win32Window::ApplySystemTheme(QWidget *window)
{
    // No preference, or none that can be read, means light: a window that was
    // dark must not stay dark once the desktop stops asking for it.
    const auto dark = sardel::platform::DesktopTheme::instance().prefersDark();
    sardel::platform::setDarkVariantHint(window, dark.value_or(false));
}
