#include "sardel/ui/focus.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTextEdit>

#include <functional>

namespace sardel::focus {

namespace {

void appendLayout(const QLayout *layout, const QWidget *owner, QList<QWidget *> &out, QSet<QWidget *> &seen)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (!item)
            continue;
        if (QWidget *w = item->widget()) {
            if (w->parentWidget() == owner && !seen.contains(w)) {
                seen.insert(w);
                out.append(w);
            }
        } else if (const QLayout *inner = item->layout()) {
            appendLayout(inner, owner, out, seen);
        }
    }
}

// The children of `w` in the order its layouts place them, then those it
// places by hand in the order they were made.
QList<QWidget *> childrenInBuildOrder(const QWidget *w)
{
    QList<QWidget *> out;
    QSet<QWidget *> seen;
    if (const QLayout *layout = w->layout())
        appendLayout(layout, w, out, seen);
    for (QObject *object : w->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && !seen.contains(child))
            out.append(child);
    }
    return out;
}

// Every widget under `root` that is not hidden, depth first in build order.
// A widget just placed in a layout is hidden only until the layout shows it:
// only one hidden on purpose is left out.
void walk(QWidget *root, const std::function<void(QWidget *)> &visit)
{
    for (QWidget *child : childrenInBuildOrder(root)) {
        if (child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        visit(child);
        walk(child, visit);
    }
}

bool isStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->focusProxy();
}

QString identityOf(const QWidget *w)
{
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        text = button->text();
    // A name that tells the state (show or hide) must not lose the control.
    if (text.isEmpty() && w->objectName().isEmpty())
        text = w->accessibleName();
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('|') + w->objectName() + QLatin1Char('|')
           + text;
}

// Scrolls each area holding `control` until it shows it.
void reveal(QWidget *control)
{
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() && area->widget()->isAncestorOf(control))
            area->ensureWidgetVisible(control, 8, 8);
}

// Text fields show their cursor, lists and text pages their own selection.
bool drawsOwnMark(const QWidget *w)
{
    return isTextField(w) || qobject_cast<const QAbstractScrollArea *>(w);
}

constexpr qreal kMarkWidth = 2;
constexpr qreal kMarkRadius = 6;

} // namespace

bool isTextField(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}

QList<QWidget *> tabOrder(QWidget *scope)
{
    QList<QWidget *> stops;
    if (!scope)
        return stops;
    walk(scope, [&stops](QWidget *w) {
        if (isStop(w))
            stops.append(w);
    });
    return stops;
}

QWidget *firstControl(QWidget *scope)
{
    const QList<QWidget *> stops = tabOrder(scope);
    for (QWidget *w : stops)
        if (isTextField(w))
            return w;
    return stops.isEmpty() ? nullptr : stops.first();
}

void focusControl(QWidget *control, Qt::FocusReason reason)
{
    if (!control)
        return;
    control->setFocus(reason);
    reveal(control);
}

bool moveFocus(QWidget *scope, bool forward)
{
    const QList<QWidget *> stops = tabOrder(scope);
    if (stops.isEmpty())
        return false;
    QWidget *focused = QApplication::focusWidget();
    // A focused part of a stop (a combo box's line) counts as the stop.
    qsizetype at = -1;
    for (QWidget *w = focused; w && at < 0 && w != scope; w = w->parentWidget())
        at = stops.indexOf(w);
    qsizetype next = 0;
    if (at < 0)
        next = forward ? 0 : stops.size() - 1;
    else
        next = (at + (forward ? 1 : stops.size() - 1)) % stops.size();
    focusControl(stops[next], forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QString keyOf(const QWidget *control, const QWidget *root)
{
    if (!control || !root)
        return {};
    const QString identity = identityOf(control);
    int rank = -1;
    int seen = 0;
    walk(const_cast<QWidget *>(root), [&](QWidget *w) {
        if (rank >= 0 || identityOf(w) != identity)
            return;
        if (w == control)
            rank = seen;
        ++seen;
    });
    return rank < 0 ? QString() : identity + QLatin1Char('#') + QString::number(rank);
}

QWidget *findByKey(QWidget *root, const QString &key)
{
    if (!root || key.isEmpty())
        return nullptr;
    const qsizetype hash = key.lastIndexOf(QLatin1Char('#'));
    const QString identity = key.left(hash);
    const int rank = key.mid(hash + 1).toInt();
    QWidget *found = nullptr;
    int seen = 0;
    walk(root, [&](QWidget *w) {
        if (found || identityOf(w) != identity)
            return;
        if (seen++ == rank)
            found = w;
    });
    return found;
}

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

KeyboardFocus::~KeyboardFocus()
{
    if (m_mark)
        m_mark->update();
}

QWidget *KeyboardFocus::marked() const
{
    return m_mark;
}

void KeyboardFocus::follow(QWidget *focused)
{
    QWidget *wanted = m_keyboard && focused && !drawsOwnMark(focused) ? focused : nullptr;
    if (wanted == m_mark)
        return;
    if (m_mark)
        m_mark->update();
    m_mark = wanted;
    if (m_mark)
        m_mark->update();
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!m_keyboard) {
            m_keyboard = true;
            follow(QApplication::focusWidget());
        }
        // Enter presses a focused button as Space does; a push button that
        // answers Enter on its own is left to it.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && button && button->hasFocus() && button->isEnabled()
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            auto *push = qobject_cast<QPushButton *>(button);
            if (!push || !(push->autoDefault() || push->isDefault())) {
                if (!key->isAutoRepeat())
                    button->click();
                return true;
            }
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        if (m_keyboard) {
            m_keyboard = false;
            follow(QApplication::focusWidget());
        }
        return false;
    case QEvent::Paint: {
        if (watched != m_mark || m_painting)
            return false;
        // The control paints itself first, then the mark goes over it: an
        // outer ring in the link colour for light ground and an inner white
        // one for the brand-coloured buttons and bars.
        m_painting = true;
        QCoreApplication::sendEvent(watched, event);
        m_painting = false;
        auto *w = static_cast<QWidget *>(watched);
        QPainter painter(w);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const QRectF outer = QRectF(w->rect()).adjusted(kMarkWidth / 2, kMarkWidth / 2, -kMarkWidth / 2, -kMarkWidth / 2);
        painter.setPen(QPen(QApplication::palette().color(QPalette::Link), kMarkWidth));
        painter.drawRoundedRect(outer, kMarkRadius, kMarkRadius);
        painter.setPen(QPen(Qt::white, kMarkWidth));
        painter.drawRoundedRect(outer.adjusted(kMarkWidth, kMarkWidth, -kMarkWidth, -kMarkWidth), kMarkRadius - 1,
                                kMarkRadius - 1);
        return true;
    }
    default:
        return false;
    }
}

} // namespace sardel::focus
