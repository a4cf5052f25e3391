#include "plugins/window_manager/window_manager_plugin.h"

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
    explicit FirstFrameWaiter(QWidget *view)
        : m_view(view)
    {
        if (view)
            view->installEventFilter(this);
    }

    bool drawn() const { return !m_view || m_view->property(kSardelFirstFrameProperty).toBool(); }

    void wait(sardel::MethodResult result)
    {
        if (drawn()) {
            result.success();
            return;
        }
        m_waiting.push_back(std::make_unique<sardel::MethodResult>(std::move(result)));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == kSardelFirstFrameProperty
            && drawn()) {
            auto waiting = std::move(m_waiting);
            for (auto &result : waiting)
                result->success();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_view;
    std::vector<std::unique_ptr<sardel::MethodResult>> m_waiting;
};

class WindowManager
{
public:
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

    qreal ratio() const
    {
        QWidget *w = window();
        return w ? w->devicePixelRatioF() : 1.0;
    }

    void handle(const std::string &method, const sardel::Json &args, sardel::MethodResult result)
    {
        QWidget *w = window();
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
            const bool value = args.is_object() && args.value("value", false);
            if (value)
                w->showFullScreen();
            else if (w->isFullScreen())
                w->setWindowState(w->windowState() & ~Qt::WindowFullScreen);
            result.success();
        } else if (method == "isMaximized") {
            result.success(w->isMaximized());
        } else if (method == "maximize") {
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
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            result.success();
        } else if (method == "center") {
            QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
            if (screen) {
                QRect frame = w->frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                w->move(frame.topLeft());
            }
            result.success();
        } else if (method == "setMinimumSize") {
            if (!args.is_object() || !args.contains("width") || !args.contains("height") || !args["width"].is_number()
                || !args["height"].is_number()) {
                result.error("bad_arguments", "width and height are needed");
                return;
            }
            // Sizes arrive in device pixels.
            const qreal r = ratio();
            const int width = int(std::lround(args["width"].get<double>() / r));
            const int height = int(std::lround(args["height"].get<double>() / r));
            w->setMinimumSize(width, height);
            if (w->width() < width || w->height() < height) {
                // Grown around its centre, so a window centred just before stays centred.
                const QPoint centre = w->frameGeometry().center();
                w->resize(std::max(w->width(), width), std::max(w->height(), height));
                QRect frame = w->frameGeometry();
                frame.moveCenter(centre);
                w->move(frame.topLeft());
            }
            result.success();
        } else if (method == "getMinimumSize") {
            const qreal r = ratio();
            result.success({{"width", std::lround(w->minimumWidth() * r)}, {"height", std::lround(w->minimumHeight() * r)}});
        } else if (method == "getBounds") {
            const QRect g = w->geometry();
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
    sardel::ownByEngine(registrar, std::make_unique<WindowManager>(registrar));
}
