#include "sardel/ui/app_host.h"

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

QWidget *s_view = nullptr;
} // namespace

void AppHost::init(const SardelAppContext *context)
{
    setEngine(context, context ? context->messenger : nullptr,
              context && context->assets_path ? QString::fromUtf8(context->assets_path) : QString());
    s_view = context ? static_cast<QWidget *>(context->view) : nullptr;
    // The engine and its messenger go with the view: nothing may reach them after.
    if (s_view)
        QObject::connect(s_view, &QObject::destroyed, s_view, [] {
            forgetEngine();
            s_view = nullptr;
        });
}

void AppHost::initForTests(SardelMessengerRef messenger, QWidget *view, const QString &assetsPath)
{
    setEngine(nullptr, messenger, assetsPath);
    s_view = view;
}

QWidget *AppHost::view()
{
    return s_view;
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

} // namespace sardel
