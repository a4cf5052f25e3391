#include "sardel/ui/app_host.h"

#include <QDir>
#include <QDynamicPropertyChangeEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace sardel {

namespace {

bool firstFrameDrawn(const QWidget *view)
{
    return view->property(kSardelFirstFrameProperty).toBool();
}

// Watches the view for its first frame and runs the waiting step once.
class FirstFrameWatch final : public QObject
{
public:
    FirstFrameWatch(QWidget *view, QObject *context, std::function<void()> step)
        : QObject(context)
        , m_view(view)
        , m_step(std::move(step))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == kSardelFirstFrameProperty
            && firstFrameDrawn(m_view)) {
            m_view->removeEventFilter(this);
            // After the frame's own work: the step may show windows or start requests.
            QTimer::singleShot(0, parent(), std::move(m_step));
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_view;
    std::function<void()> m_step;
};

const SardelAppContext *s_context = nullptr;
SardelMessengerRef s_messenger = nullptr;
QWidget *s_view = nullptr;
QString s_assets;
} // namespace

void AppHost::init(const SardelAppContext *context)
{
    s_context = context;
    s_messenger = context ? context->messenger : nullptr;
    s_view = context ? static_cast<QWidget *>(context->view) : nullptr;
    s_assets = context && context->assets_path ? QString::fromUtf8(context->assets_path) : QString();
    // The engine and its messenger go with the view: nothing may reach them after.
    if (s_view)
        QObject::connect(s_view, &QObject::destroyed, s_view, [] {
            s_messenger = nullptr;
            s_view = nullptr;
            s_context = nullptr;
        });
}

void AppHost::initForTests(SardelMessengerRef messenger, QWidget *view, const QString &assetsPath)
{
    s_context = nullptr;
    s_messenger = messenger;
    s_view = view;
    s_assets = assetsPath;
}

SardelMessengerRef AppHost::messenger()
{
    return s_messenger;
}

QWidget *AppHost::view()
{
    return s_view;
}

QString AppHost::assetsPath()
{
    return s_assets;
}

QString AppHost::assetPath(const QString &name)
{
    return QDir(s_assets).filePath(name);
}

void AppHost::afterFirstFrame(QObject *context, std::function<void()> step)
{
    if (!context || !step)
        return;
    if (!s_view || firstFrameDrawn(s_view)) {
        QTimer::singleShot(0, context, std::move(step));
        return;
    }
    new FirstFrameWatch(s_view, context, std::move(step));
}

void AppHost::contentReady()
{
    if (s_context)
        SardelAppContentReady(s_context);
}

} // namespace sardel
