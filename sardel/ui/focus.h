#pragma once
// The keyboard focus rules every screen shares. The Tab order is the order in
// which a screen was built: its layouts' order, which a right-to-left layout
// mirrors on screen, so the order reads the way the language does. A screen
// or dialog that opens takes its first field (else its first control), and a
// control that a rebuild replaced is found again by its name.
//
// `KeyboardFocus` draws the one focus mark every control shares while the
// user works by keyboard, and lets Enter press a focused button as Space does.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace sardel::focus {

// Marks a screen's back arrow: the back keys press it.
inline constexpr char kBackControl[] = "sardelBackControl";

// Whether the user types into `widget` (an editable line, text or number field).
bool isTextField(const QWidget *widget);
// The controls of `scope` that Tab stops at, in build order; hidden, disabled
// and untabbable ones left out.
QList<QWidget *> tabOrder(QWidget *scope);
// The first text field of `scope`, else its first control; null when none.
QWidget *firstControl(QWidget *scope);
// Puts the focus on `control` and scrolls every area that holds it until it is in view.
void focusControl(QWidget *control, Qt::FocusReason reason);
// Moves the focus to the next (or previous) stop of `scope`, round from the
// last to the first; false when `scope` has no stop.
bool moveFocus(QWidget *scope, bool forward);
// Names `control` so that its rebuilt copy under `root` is found again: its
// class, object name and text, and its rank among the controls under `root`
// that share them.
QString keyOf(const QWidget *control, const QWidget *root);
// The control under `root` that `key` names; null when none.
QWidget *findByKey(QWidget *root, const QString &key);

// The focus mark and the Enter key on buttons, for the whole program.
class KeyboardFocus final : public QObject
{
    Q_OBJECT
public:
    explicit KeyboardFocus(QObject *parent = nullptr);
    ~KeyboardFocus() override;
    // The control that shows the mark now; null while the mouse was used last
    // or the focus is in a text field (its cursor is its mark).
    QWidget *marked() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *focused);

    QPointer<QWidget> m_mark;
    bool m_keyboard = false;
    bool m_painting = false;
};

} // namespace sardel::focus
