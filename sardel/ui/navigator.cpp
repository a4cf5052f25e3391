#include "sardel/ui/navigator.h"

#include "sardel/ui/snackbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <coroutine>
#include <utility>

namespace sardel {

namespace {

QPointer<Navigator> s_root;

// Dims the screen under a dialog and centres the dialog.
class DialogBarrier final : public QWidget
{
public:
    DialogBarrier(QWidget *dialog, bool dismissible, Navigator *navigator)
        : QWidget(navigator)
        , m_dialog(dialog)
        , m_dismissible(dismissible)
        , m_navigator(navigator)
    {
        setAttribute(Qt::WA_StyledBackground, false);
        auto *layout = new QVBoxLayout(this);
        layout->addStretch();
        layout->addWidget(dialog, 0, Qt::AlignHCenter);
        layout->addStretch();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (m_dismissible && m_dialog && !m_dialog->geometry().contains(event->position().toPoint()) && m_navigator)
            m_navigator->closeDialog();
    }
    // Escape does what a click beside a dismissible dialog does.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_dismissible && event->key() == Qt::Key_Escape && m_navigator) {
            m_navigator->closeDialog();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QPointer<QWidget> m_dialog;
    bool m_dismissible;
    QPointer<Navigator> m_navigator;
};

} // namespace

// Suspends a result() until the route resumes it with its value.
struct Route::Waiting
{
    Route *route;
    std::coroutine_handle<> handle;
    QVariant value;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        handle = awaiting;
        route->m_waiting.push_back(this);
    }
    QVariant await_resume() { return std::move(value); }
};

Route::Route(QWidget *content, bool dialog, QObject *parent)
    : QObject(parent)
    , m_content(content)
    , m_dialog(dialog)
{
}

Route::~Route()
{
    // A waiter whose wake-up has not come yet (the event loop did not run before
    // the route went) gets the value now instead of staying suspended for good.
    resumeWaiting();
}

void Route::complete(const QVariant &value)
{
    if (m_completed)
        return;
    m_completed = true;
    m_value = value;
    Q_EMIT completed(value);
    // Waiters go on from the event loop, once the step that closed the screen is done.
    if (!m_waiting.empty())
        QMetaObject::invokeMethod(this, &Route::resumeWaiting, Qt::QueuedConnection);
}

void Route::resumeWaiting()
{
    // A resumed waiter may delete this route: it is not touched after the first resume.
    const std::vector<Waiting *> waiting = std::exchange(m_waiting, {});
    for (Waiting *waiter : waiting)
        waiter->value = m_value;
    for (Waiting *waiter : waiting)
        waiter->handle.resume();
}

QCoro::Task<QVariant> Route::result()
{
    if (m_completed)
        co_return m_value;
    // Fires once: a route completes a single time.
    co_return co_await Waiting{this, {}, {}};
}

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator()
{
    // Anyone still waiting on a screen learns it is gone, here, while the screens
    // are all still there: the routes go with this navigator, before any queued
    // wake-up could arrive.
    auto routes = m_routes;
    m_routes.clear();
    for (Route *route : routes)
        route->complete(QVariant());
    const QList<Route *> children = findChildren<Route *>(Qt::FindDirectChildrenOnly);
    const QList<QPointer<Route>> guarded(children.cbegin(), children.cend());
    for (const QPointer<Route> &route : guarded)
        if (route)
            route->resumeWaiting();
}

Navigator *Navigator::root()
{
    return s_root;
}

void Navigator::setRoot(Navigator *navigator)
{
    s_root = navigator;
}

Navigator *Navigator::of(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    return s_root;
}

QWidget *Navigator::currentScreen() const
{
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it)
        if (!(*it)->isDialog())
            return (*it)->content();
    return nullptr;
}

bool Navigator::canGoBackFrom(const QWidget *context) const
{
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        const QWidget *content = m_routes[i]->content();
        if (content && (content == context || content->isAncestorOf(context)))
            return i > 0;
    }
    return false;
}

Route *Navigator::push(QWidget *screen)
{
    auto *route = new Route(screen, false, this);
    m_routes.push_back(route);
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    screen->setFocus(Qt::OtherFocusReason);
    Q_EMIT stackChanged();
    return route;
}

Route *Navigator::replace(QWidget *screen)
{
    Route *old = nullptr;
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it)
        if (!(*it)->isDialog()) {
            old = *it;
            break;
        }
    Route *route = push(screen);
    if (old)
        remove(old, QVariant());
    return route;
}

Route *Navigator::pushAndRemoveAll(QWidget *screen)
{
    const auto below = m_routes;
    Route *route = push(screen);
    for (Route *old : below)
        remove(old, QVariant());
    return route;
}

Route *Navigator::showDialog(QWidget *dialog, bool dismissible)
{
    auto *barrier = new DialogBarrier(dialog, dismissible, this);
    auto *route = new Route(barrier, true, this);
    m_routes.push_back(route);
    barrier->setGeometry(rect());
    barrier->show();
    barrier->raise();
    dialog->setFocus(Qt::PopupFocusReason);
    Q_EMIT stackChanged();
    return route;
}

bool Navigator::pop(const QVariant &result)
{
    if (m_routes.empty())
        return false;
    Route *top = m_routes.back();
    if (!top->isDialog() && m_routes.size() == 1)
        return false;
    remove(top, result);
    return true;
}

bool Navigator::goBack(const QVariant &result)
{
    if (m_snackbars && m_snackbars->isShowing()) {
        m_snackbars->closeCurrent();
        return true;
    }
    return pop(result);
}

bool Navigator::closeDialog(const QVariant &result)
{
    if (!hasDialog())
        return false;
    remove(m_routes.back(), result);
    return true;
}

void Navigator::remove(Route *route, const QVariant &result)
{
    const auto it = std::find(m_routes.begin(), m_routes.end(), route);
    if (it == m_routes.end())
        return;
    m_routes.erase(it);
    if (QWidget *content = route->content()) {
        if (!route->isDialog())
            m_stack->removeWidget(content);
        content->hide();
        content->deleteLater();
    }
    if (QWidget *current = currentScreen())
        m_stack->setCurrentWidget(current);
    route->complete(result);
    route->deleteLater();
    Q_EMIT stackChanged();
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutDialogs();
}

void Navigator::layoutDialogs()
{
    for (Route *route : m_routes)
        if (route->isDialog() && route->content())
            route->content()->setGeometry(rect());
}

} // namespace sardel
