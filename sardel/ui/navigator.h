#pragma once
// The screen stack: push, replace, replace-all and back with a result. Modal
// dialogs sit on the same stack above the screen that opened them.
//
// The stack owns the keyboard focus of what it shows: a screen or dialog that
// opens takes its first field or control, a dialog keeps the focus and the
// keys to itself (Tab goes round inside it, Escape closes it wherever the
// focus is), and the focus goes back where it was when an entry closes. Tab
// follows the build order of the screen on top. The keyboard's back keys
// (Alt+Left) press the back arrow the screen shows and never do more; the
// back key and the mouse's back button do the same, and on a screen with no
// arrow they go on to whoever else listens (the frame's leave-twice notice).

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sardel/ui/snackbar.h"
#include "sardel/ui/step.h"

class QKeyEvent;
class QStackedLayout;

namespace sardel {

// One entry of the stack; completes once with the value its screen closed with.
class Route final : public QObject
{
    Q_OBJECT
public:
    explicit Route(QWidget *content, bool dialog, QObject *parent = nullptr);
    ~Route() override;
    QWidget *content() const { return m_content; }
    bool isDialog() const { return m_dialog; }
    bool isCompleted() const { return m_completed; }
    QVariant value() const { return m_value; }
    void complete(const QVariant &value);
    // The value the screen closes with (an invalid QVariant when it was removed).
    QCoro::Task<QVariant> result();

Q_SIGNALS:
    void completed(const QVariant &value);

private:
    friend class Navigator;
    struct Waiting;
    void resumeWaiting();

    std::vector<Waiting *> m_waiting;
    QPointer<QWidget> m_content;
    bool m_dialog;
    bool m_dismissible = true;
    bool m_completed = false;
    QVariant m_value;
    // Where the focus was when this entry opened, to give it back when it
    // closes: the control, and its name under the entry below in case a
    // rebuild replaced it meanwhile.
    QPointer<QWidget> m_focusBefore;
    QPointer<QWidget> m_focusBeforeRoot;
    QString m_focusBeforeKey;
};

class Navigator final : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator that holds `context`, or the app's root navigator.
    static Navigator *of(QWidget *context);
    static Navigator *root();
    static void setRoot(Navigator *navigator);

    // Screens opened by name: code that must not depend on a screen (the app
    // state, the shared controls) asks for it by its route, and the code that
    // holds the screen says how to make it. A name registered twice keeps the
    // later maker.
    using RouteMaker = std::function<QWidget *()>;
    static void setRoute(std::string_view name, RouteMaker maker);
    // A new screen of the route `name`, or null when no maker is registered.
    static QWidget *makeRoute(std::string_view name);

    // A screen marked to stand alone (the app's frame) is only ever the whole
    // stack: pushing it, or putting it in place of another, removes every other
    // entry, so no second one can stand above a first that nobody can reach.
    static void markStandsAlone(QWidget *screen);
    static bool standsAlone(const QWidget *screen);

    Route *push(QWidget *screen);
    // Puts `screen` in place of the top screen, which completes without a value.
    Route *replace(QWidget *screen);
    // Puts `screen` on top and removes every entry below it.
    Route *pushAndRemoveAll(QWidget *screen);
    // Opens a modal dialog over the current screen. `dismissible` lets a click on
    // the barrier close it.
    Route *showDialog(QWidget *dialog, bool dismissible = true);
    // replace and pushAndRemoveAll with a screen of the route `name`; null, and
    // the stack as it was, when no maker is registered.
    Route *replaceNamed(std::string_view name);
    Route *pushNamedAndRemoveAll(std::string_view name);

    // Closes the top entry with `result`; false when only one screen is left.
    bool pop(const QVariant &result = {});
    // The back step: closes a showing snackbar first, otherwise the top entry.
    bool goBack(const QVariant &result = {});
    // Closes the top entry if it is a dialog.
    bool closeDialog(const QVariant &result = {});
    // The back keys' step: closes a dismissible dialog, else presses the back
    // arrow of the screen on top; false when neither is there.
    bool backStep();

    // Flows that finish late act on the screen that started them, never on
    // whatever happens to be on top: these find, replace and close one screen
    // (or dialog) wherever it stands, and do nothing once it has left the stack.
    // The entry whose content is `widget` or holds it; null when none does.
    Route *routeOf(const QWidget *widget) const;
    // Puts `screen` where `old` stands; null (and `screen` deleted) when `old`
    // is on no entry of this stack.
    Route *replaceScreen(const QWidget *old, QWidget *screen);
    // Closes the entry of `widget`; false when it is on none.
    bool closeScreen(const QWidget *widget, const QVariant &result = {});
    // The stack that holds `widget`, or null.
    static Navigator *holding(const QWidget *widget);

    int depth() const { return int(m_routes.size()); }
    // Whether the screen that holds `context` has an entry below it to go back
    // to; false for the first screen and for a widget on no screen of this stack.
    bool canGoBackFrom(const QWidget *context) const;
    QWidget *currentScreen() const;
    Route *topRoute() const { return m_routes.empty() ? nullptr : m_routes.back(); }
    bool hasDialog() const { return topRoute() && topRoute()->isDialog(); }

    void setSnackbarLayer(SnackbarLayer *layer) { m_snackbars = layer; }

    // Lays `cover` (a busy cover of the current screen) over the screens and
    // under every dialog, now and as screens and dialogs come and go, sized to
    // the navigator. The caller keeps it and deletes it when it is done.
    void addCover(QWidget *cover);

Q_SIGNALS:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Puts `screen` on top, whatever it is.
    Route *stackScreen(QWidget *screen);
    // A new entry, which remembers where the focus was to give it back.
    Route *addRoute(QWidget *content, bool dialog);
    void remove(Route *route, const QVariant &result);
    // Whether key and mouse events sent to `watched` are this stack's to rule on.
    bool rules(QObject *watched) const;
    bool keyPress(QWidget *receiver, QKeyEvent *event);
    // The first field or control of the top entry, now and again once the
    // loop has turned (a screen may build its content on its first show).
    void giveFirstFocus(Route *route);
    void giveFocusBack(Route *closed);
    // Keeps the focus inside the top dialog.
    void holdFocus(QWidget *now);
    void layoutDialogs();
    // Stacks the current screen, its covers over it, and the dialogs in their
    // order above them; a screen pushed after a dialog stays above that dialog.
    void restack();

    QStackedLayout *m_stack;
    std::vector<Route *> m_routes;
    std::vector<QPointer<QWidget>> m_covers;
    QPointer<SnackbarLayer> m_snackbars;
};

// A step bound to a screen goes on while the screen stays on its stack: a
// screen closed by the back step goes only later, and a late answer must not
// find it still there. The screen (or the screen holding it) must stand on a
// stack when the step binds: std::logic_error otherwise.
Binding bindToScreen(const QWidget *screen);

} // namespace sardel
