#pragma once
// Animations owned by a widget: a one-shot run and a repeating one (restarting
// or going back and forth). An animation is the owner's child, so it stops and
// goes with the owner and nothing calls back once the owner is gone. The
// values are numbers between `from` and `to`; a screen turns them into
// positions, sizes or opacity in its callback.

#include <QAbstractAnimation>
#include <QEasingCurve>

#include <functional>

namespace sardel {

class Animation final : public QAbstractAnimation
{
    Q_OBJECT
public:
    using OnValue = std::function<void(double value)>;

    // Runs once from `from` to `to` over `ms`, started at once. `onFinished`
    // comes after the last value, not when the run is stopped early or its
    // owner goes. The animation deletes itself when it ends or is stopped:
    // hold it in a QPointer.
    static Animation *once(QObject *owner, double from, double to, int ms, const QEasingCurve &easing, OnValue onValue,
                           std::function<void()> onFinished = {});
    // Runs from `from` to `to` every `cycleMs` until stopped or its owner goes,
    // started at once; with `backAndForth` every other cycle runs back from `to`
    // to `from`. stop() keeps it for a later start().
    static Animation *repeating(QObject *owner, double from, double to, int cycleMs, bool backAndForth, OnValue onValue,
                                const QEasingCurve &easing = QEasingCurve::Linear);

    int duration() const override { return m_cycleMs; }
    double value() const { return m_value; }
    // True while a back-and-forth animation runs from `to` back to `from`.
    bool goingBack() const;

protected:
    void updateCurrentTime(int currentTime) override;

private:
    Animation(QObject *owner, double from, double to, int cycleMs, const QEasingCurve &easing, OnValue onValue);

    double m_from;
    double m_to;
    int m_cycleMs;
    QEasingCurve m_easing;
    OnValue m_onValue;
    bool m_backAndForth = false;
    double m_value;
};

} // namespace sardel
