/*
 * Exposes the main window on a channel: WindowManager looks up the top-level widget of the
 * engine's view on each call and maps method names to Qt state, geometry and focus calls.
 * FirstFrameWaiter holds waitUntilReadyToShow results until the view's first-frame property turns
 * true, then answers them all. setMinimumSize and getMinimumSize convert between device and
 * logical pixels with the window's pixel ratio. center and setMinimumSize go through window_fit so
 * the frame stays within the screen's available area.
 */
#include "plugins/window_manager/window_manager_plugin.h"

#include "plugins/window_manager/window_fit.h"

#include "sardel/plugin_channel.h"

#include <QDynamicPropertyChangeEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Holds the ready-to-show calls until the view has drawn its first frame, so
// the app cannot show the window while it would still show nothing.
class FirstFrameWaiter final : public QObject
{
public:
    // The filter sees property changes on the view. With no view, drawn() is true and nothing is
    // ever held.
    explicit FirstFrameWaiter(QWidget *view)
        : m_view(view)
    {
        if (view)
            view->installEventFilter(this);
    }

    // A null or deleted view counts as drawn, so later waits answer at once.
    bool drawn() const { return !m_view || m_view->property(kSardelFirstFrameProperty).toBool(); }

    void wait(sardel::MethodResult result)
    {
        if (drawn()) {
            result.success();
            return;
        }
        // Each call gets its own heap entry; several waiting callers are answered together.
        m_waiting.push_back(std::make_unique<sardel::MethodResult>(std::move(result)));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == kSardelFirstFrameProperty
            && drawn()) {
            // The list is moved out before answering, so the member is empty again and a success
            // that leads to a new wait cannot touch the vector being walked.
            auto waiting = std::move(m_waiting);
            for (auto &result : waiting)
                result->success();
        }
        // The event is never consumed; the view still receives it.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_view;
    std::vector<std::unique_ptr<sardel::MethodResult>> m_waiting;
};

class WindowManager
{
public:
    // m_firstFrame is declared after m_view, so it is built with the view already set.
    explicit WindowManager(SardelPluginRegistrarRef registrar)
        : m_view(static_cast<QWidget *>(SardelViewGetNativeWindow(SardelPluginRegistrarGetView(registrar))))
        , m_channel(SardelPluginRegistrarGetMessenger(registrar), "korvo/window_manager",
                    [this](const std::string &method, const sardel::Json &args, sardel::MethodResult result) {
                        handle(method, args, std::move(result));
                    })
        , m_firstFrame(m_view)
    {
    }

private:
    QWidget *window() const { return m_view ? m_view->window() : nullptr; }

    static QRect availableArea(QWidget *w)
    {
        // A window not yet on a screen uses the primary one. With no screen at all, the empty
        // rectangle makes callers skip fitting.
        QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }

    // The decoration the window manager drew around the window (none before it is mapped).
    static QMargins frameMargins(QWidget *w)
    {
        // Example: frame at 100,70 and client at 104,100 give left 4 and top 30.
        const QRect frame = w->frameGeometry();
        const QRect client = w->geometry();
        return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                        frame.bottom() - client.bottom());
    }

    qreal ratio() const
    {
        QWidget *w = window();
        return w ? w->devicePixelRatioF() : 1.0;
    }

    void handle(const std::string &method, const sardel::Json &args, sardel::MethodResult result)
    {
        QWidget *w = window();
        // Every method, even ensureInitialized, fails with no_window once the view or its window
        // is gone.
        if (!w) {
            result.error("no_window", "the main window does not exist");
            return;
        }
        if (method == "ensureInitialized") {
            result.success();
        } else if (method == "waitUntilReadyToShow") {
            m_firstFrame.wait(std::move(result));
        } else if (method == "isFullScreen") {
            result.success(w->isFullScreen());
        } else if (method == "setFullScreen") {
            // A missing value, or args that are not an object, means leaving full screen.
            const bool value = args.is_object() && args.value("value", false);
            if (value)
                w->showFullScreen();
            else if (w->isFullScreen())
                w->setWindowState(w->windowState() & ~Qt::WindowFullScreen);
            result.success();
        } else if (method == "isMaximized") {
            result.success(w->isMaximized());
        } else if (method == "maximize") {
            // Flags are added or cleared bit by bit, so other state bits stay as they are.
            w->setWindowState(w->windowState() | Qt::WindowMaximized);
            result.success();
        } else if (method == "unmaximize") {
            w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
            result.success();
        } else if (method == "isMinimized") {
            result.success(w->isMinimized());
        } else if (method == "minimize") {
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
            result.success();
        } else if (method == "restore") {
            // Only the minimized flag is cleared; a window that is also maximized stays maximized.
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            result.success();
        } else if (method == "center") {
            // Centred, and no larger than the screen can show: a window larger
            // than its screen would put its edges, with their controls, off it.
            if (const QRect area = availableArea(w); !area.isEmpty())
                w->setGeometry(korvo::window_fit::centred(w->size(), area, frameMargins(w)));
            result.success();
        } else if (method == "setMinimumSize") {
            if (!args.is_object() || !args.contains("width") || !args.contains("height") || !args["width"].is_number()
                || !args["height"].is_number()) {
                result.error("bad_arguments", "width and height are needed");
                return;
            }
            // Sizes arrive in device pixels.
            const qreal r = ratio();
            // Example: width 1600 at ratio 1.25 becomes 1280 logical pixels; lround rounds halves
            // away from zero.
            QSize minimum(int(std::lround(args["width"].get<double>() / r)),
                          int(std::lround(args["height"].get<double>() / r)));
            // A minimum the screen cannot hold would push the window off it; the
            // content scrolls in a window smaller than it was laid out for.
            const QRect area = availableArea(w);
            const QMargins frame = frameMargins(w);
            if (!area.isEmpty())
                minimum = korvo::window_fit::fittedSize(minimum, area, frame);
            // The minimum is set before the window is checked against it, so the check sees the
            // fitted minimum.
            w->setMinimumSize(minimum);
            if (w->width() < minimum.width() || w->height() < minimum.height()) {
                // Grown around its centre, so a window centred just before stays centred.
                const QSize grown = w->size().expandedTo(minimum);
                QRect client(QPoint(), grown);
                client.moveCenter(w->geometry().center());
                // Without a usable area, the grown rectangle is used as it is.
                w->setGeometry(area.isEmpty() ? client : korvo::window_fit::keptInside(client, area, frame));
            }
            result.success();
        } else if (method == "getMinimumSize") {
            const qreal r = ratio();
            // The logical minimum times the ratio, rounded: 1280 at ratio 1.25 gives 1600.
            result.success({{"width", std::lround(w->minimumWidth() * r)}, {"height", std::lround(w->minimumHeight() * r)}});
        } else if (method == "getBounds") {
            const QRect g = w->geometry();
            // The client rectangle in logical pixels, without the window frame.
            result.success({{"x", g.x()}, {"y", g.y()}, {"width", g.width()}, {"height", g.height()}});
        } else if (method == "getDevicePixelRatio") {
            result.success(ratio());
        } else if (method == "isVisible") {
            result.success(w->isVisible());
        } else if (method == "isFocused") {
            result.success(w->isActiveWindow());
        } else if (method == "show") {
            w->show();
            result.success();
        } else if (method == "focus") {
            // Raised and activated first, then keyboard focus moves into the view itself rather
            // than staying on the window.
            w->raise();
            w->activateWindow();
            if (m_view)
                m_view->setFocus(Qt::ActiveWindowFocusReason);
            result.success();
        } else {
            result.notImplemented();
        }
    }

    QPointer<QWidget> m_view;
    sardel::PlatformChannel m_channel;
    FirstFrameWaiter m_firstFrame;
};

} // namespace

extern "C" void WindowManagerPluginRegisterWithRegistrar(SardelPluginRegistrarRef registrar)
{
    // Ownership passes to the engine, which keeps the channel, the waiter and the captured this
    // pointer alive together.
    sardel::ownByEngine(registrar, std::make_unique<WindowManager>(registrar));
}
