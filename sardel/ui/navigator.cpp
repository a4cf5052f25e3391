#include "sardel/ui/navigator.h"

#include "sardel/ui/focus.h"
#include "sardel/ui/snackbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>

#include <algorithm>
#include <coroutine>
#include <stdexcept>
#include <utility>

namespace sardel {

namespace {

QPointer<Navigator> s_rootNavigator;
// The property that marks a screen that stands alone on its stack.
constexpr const char *kStandsAlone = "sardelStandsAlone";

std::map<std::string, Navigator::RouteMaker, std::less<>> &routeMakers()
{
    static std::map<std::string, Navigator::RouteMaker, std::less<>> makers;
    return makers;
}

// Dims the screen under a dialog and centres the dialog at the height its
// content needs at the width it gets.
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
        dialog->setParent(this);
        dialog->show();
    }

protected:
    bool event(QEvent *event) override
    {
        // A child without a layout around it asks its parent this way when its size hint changes.
        if (event->type() == QEvent::LayoutRequest)
            placeDialog();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        placeDialog();
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        placeDialog();
    }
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

private:
    // Placed by hand rather than by a centring layout, which would give a
    // dialog with wrapped text the height of its lines at another width.
    void placeDialog()
    {
        if (!m_dialog)
            return;
        const QRect room = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
        const QSize hint = m_dialog->sizeHint().expandedTo(m_dialog->minimumSize()).boundedTo(m_dialog->maximumSize());
        const int w = std::clamp(std::min(hint.width(), room.width()), 0, m_dialog->maximumWidth());
        int h = m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(w) : hint.height();
        h = std::max(h, m_dialog->minimumHeight());
        // Never taller than the window, whatever it holds.
        h = std::min(h, height());
        m_dialog->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

    static constexpr int kMargin = 24;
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
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { holdFocus(now); });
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
    return s_rootNavigator;
}

void Navigator::setRoot(Navigator *navigator)
{
    s_rootNavigator = navigator;
}

void Navigator::setRoute(std::string_view name, RouteMaker maker)
{
    routeMakers().insert_or_assign(std::string(name), std::move(maker));
}

QWidget *Navigator::makeRoute(std::string_view name)
{
    const auto &makers = routeMakers();
    const auto found = makers.find(name);
    return found != makers.end() && found->second ? found->second() : nullptr;
}

Route *Navigator::replaceNamed(std::string_view name)
{
    QWidget *screen = makeRoute(name);
    return screen ? replace(screen) : nullptr;
}

Route *Navigator::pushNamedAndRemoveAll(std::string_view name)
{
    QWidget *screen = makeRoute(name);
    return screen ? pushAndRemoveAll(screen) : nullptr;
}

Navigator *Navigator::of(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    return s_rootNavigator;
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

Route *Navigator::routeOf(const QWidget *widget) const
{
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        const QWidget *content = (*it)->content();
        if (content && widget && (content == widget || content->isAncestorOf(widget)))
            return *it;
    }
    return nullptr;
}

Navigator *Navigator::holding(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<const Navigator *>(w))
            if (navigator->routeOf(widget))
                return const_cast<Navigator *>(navigator);
    return nullptr;
}

Route *Navigator::replaceScreen(const QWidget *old, QWidget *screen)
{
    Route *oldRoute = routeOf(old);
    if (!oldRoute) {
        delete screen;
        return nullptr;
    }
    if (oldRoute == topRoute() || standsAlone(screen)) {
        Route *route = push(screen);
        remove(oldRoute, QVariant());
        return route;
    }
    // Below other entries: the new screen takes the old one's place in the order.
    auto *route = new Route(screen, false, this);
    const auto at = std::find(m_routes.begin(), m_routes.end(), oldRoute);
    m_routes.insert(at, route);
    m_stack->addWidget(screen);
    remove(oldRoute, QVariant());
    return route;
}

bool Navigator::closeScreen(const QWidget *widget, const QVariant &result)
{
    Route *route = routeOf(widget);
    if (!route)
        return false;
    remove(route, result);
    return true;
}

void Navigator::markStandsAlone(QWidget *screen)
{
    if (screen)
        screen->setProperty(kStandsAlone, true);
}

bool Navigator::standsAlone(const QWidget *screen)
{
    return screen && screen->property(kStandsAlone).toBool();
}

Route *Navigator::addRoute(QWidget *content, bool dialog)
{
    auto *route = new Route(content, dialog, this);
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        route->m_focusBefore = focused;
        if (Route *below = routeOf(focused)) {
            route->m_focusBeforeRoot = below->content();
            route->m_focusBeforeKey = focus::keyOf(focused, below->content());
        }
    }
    m_routes.push_back(route);
    return route;
}

Route *Navigator::push(QWidget *screen)
{
    if (standsAlone(screen) && !m_routes.empty())
        return pushAndRemoveAll(screen);
    return stackScreen(screen);
}

Route *Navigator::stackScreen(QWidget *screen)
{
    Route *route = addRoute(screen, false);
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    restack();
    giveFirstFocus(route);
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
    Route *route = stackScreen(screen);
    for (Route *old : below)
        remove(old, QVariant());
    return route;
}

Route *Navigator::showDialog(QWidget *dialog, bool dismissible)
{
    auto *barrier = new DialogBarrier(dialog, dismissible, this);
    Route *route = addRoute(barrier, true);
    route->m_dismissible = dismissible;
    barrier->setGeometry(rect());
    barrier->show();
    restack();
    giveFirstFocus(route);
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
    const bool wasTop = route == m_routes.back();
    m_routes.erase(it);
    QWidget *content = route->content();
    if (content && !route->isDialog())
        m_stack->removeWidget(content);
    if (QWidget *current = currentScreen())
        m_stack->setCurrentWidget(current);
    restack();
    // Before the closed entry hides: hiding a focused widget would hand the
    // focus on as a Tab does, and a field that gets it so selects its text.
    if (wasTop)
        giveFocusBack(route);
    if (content) {
        content->hide();
        content->deleteLater();
    }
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
    for (const QPointer<QWidget> &cover : m_covers)
        if (cover)
            cover->setGeometry(rect());
}

void Navigator::addCover(QWidget *cover)
{
    if (!cover)
        return;
    std::erase_if(m_covers, [](const QPointer<QWidget> &known) { return known.isNull(); });
    if (cover->parentWidget() != this)
        cover->setParent(this);
    cover->setGeometry(rect());
    m_covers.emplace_back(cover);
    restack();
}

void Navigator::restack()
{
    QWidget *current = currentScreen();
    for (Route *route : m_routes) {
        QWidget *content = route->content();
        if (!content)
            continue;
        if (route->isDialog()) {
            content->raise();
        } else if (content == current) {
            content->raise();
            for (const QPointer<QWidget> &cover : m_covers)
                if (cover)
                    cover->raise();
        }
    }
}

bool Navigator::backStep()
{
    if (hasDialog()) {
        if (!topRoute()->m_dismissible)
            return false;
        closeDialog();
        return true;
    }
    QWidget *screen = currentScreen();
    if (!screen)
        return false;
    for (auto *button : screen->findChildren<QAbstractButton *>())
        if (button->property(focus::kBackControl).toBool() && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    return false;
}

bool Navigator::rules(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !isVisible())
        return false;
    if (widget == window())
        return root() == this || !root() || root()->window() != window();
    if (!isAncestorOf(widget))
        return false;
    // A stack inside one of this stack's screens rules its own.
    for (QWidget *w = widget->parentWidget(); w && w != this; w = w->parentWidget())
        if (qobject_cast<Navigator *>(w))
            return false;
    return true;
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return rules(watched) && keyPress(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        // What stands under a dialog hears no keys.
        if (!hasDialog() || !rules(watched))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        QWidget *dialog = topRoute()->content();
        return widget != window() && dialog && widget != dialog && !dialog->isAncestorOf(widget);
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::BackButton && rules(watched))
            return backStep();
        return false;
    default:
        return false;
    }
}

bool Navigator::keyPress(QWidget *receiver, QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    QWidget *dialog = hasDialog() ? topRoute()->content() : nullptr;
    auto *widget = QApplication::focusWidget();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        // A text box that takes Tab as a character keeps it.
        if (auto *text = qobject_cast<QTextEdit *>(widget); text && !text->tabChangesFocus() && !text->isReadOnly())
            return false;
        if (auto *text = qobject_cast<QPlainTextEdit *>(widget); text && !text->tabChangesFocus() && !text->isReadOnly())
            return false;
        QWidget *scope = dialog ? dialog : currentScreen();
        focus::moveFocus(scope, key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return true;
    }
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && dialog) {
        if (topRoute()->m_dismissible)
            closeDialog();
        return true;
    }
    const bool keyboardBack = modifiers != Qt::NoModifier && event->matches(QKeySequence::Back);
    if (keyboardBack || key == Qt::Key_Back) {
        if (event->isAutoRepeat())
            return true;
        // The keyboard's back sequence means "back" on every screen, so on the
        // first one it does nothing rather than lead out of the program.
        return backStep() || keyboardBack || dialog;
    }
    // Keys meant for what a dialog covers go nowhere.
    return dialog && receiver != window() && receiver != dialog && !dialog->isAncestorOf(receiver);
}

void Navigator::giveFirstFocus(Route *route)
{
    auto focusFirst = [this, guard = QPointer<Route>(route)](bool again) {
        if (!guard || guard != topRoute() || !guard->content())
            return;
        QWidget *content = guard->content();
        // Once the loop has turned, a control the user or the screen chose meanwhile keeps it.
        QWidget *focused = QApplication::focusWidget();
        if (again && focused && focused != content && content->isAncestorOf(focused))
            return;
        if (QWidget *first = focus::firstControl(content))
            focus::focusControl(first, Qt::OtherFocusReason);
        else
            content->setFocus(Qt::OtherFocusReason);
    };
    focusFirst(false);
    QTimer::singleShot(0, route, [focusFirst] { focusFirst(true); });
}

void Navigator::giveFocusBack(Route *closed)
{
    Route *top = topRoute();
    if (!top || !top->content())
        return;
    QWidget *content = top->content();
    QWidget *back = closed->m_focusBefore;
    if (!back || !content->isAncestorOf(back) || !back->isVisible() || !back->isEnabled())
        back = closed->m_focusBeforeRoot == content ? focus::findByKey(content, closed->m_focusBeforeKey) : nullptr;
    if (back)
        focus::focusControl(back, Qt::OtherFocusReason);
    else
        giveFirstFocus(top);
}

void Navigator::holdFocus(QWidget *now)
{
    if (!now || !hasDialog() || !isAncestorOf(now))
        return;
    QWidget *dialog = topRoute()->content();
    if (!dialog || dialog == now || dialog->isAncestorOf(now))
        return;
    if (QWidget *first = focus::firstControl(dialog))
        focus::focusControl(first, Qt::OtherFocusReason);
    else
        dialog->setFocus(Qt::OtherFocusReason);
}

Binding bindToScreen(const QWidget *screen)
{
    // A screen on no stack yet could never leave one: bound to its lifetime
    // alone, the step would act for a screen the user has long left.
    if (!Navigator::holding(screen))
        throw std::logic_error("a step bound to a screen that stands on no stack");
    return Binding{[guard = QPointer<const QWidget>(screen)] { return guard && Navigator::holding(guard) != nullptr; }};
}

} // namespace sardel
