/*
 * Drives a number from a start value to an end value on Qt's animation clock. On each tick,
 * elapsed time becomes progress, which is reversed on odd loops when going back and forth, then
 * eased and passed to the callback. Both factories make the animation a child of its owner and
 * start it at once. A one-shot run deletes itself when it stops.
 */
#include "sardel/ui/animation.h"

#include <algorithm>
#include <utility>

namespace sardel {

Animation::Animation(QObject *owner, double from, double to, int cycleMs, const QEasingCurve &easing, OnValue onValue)
    : QAbstractAnimation(owner)
    , m_from(from)
    , m_to(to)
    , m_cycleMs(std::max(cycleMs, 0))
    , m_easing(easing)
    , m_onValue(std::move(onValue))
    , m_value(from)
{
}

Animation *Animation::once(QObject *owner, double from, double to, int ms, const QEasingCurve &easing, OnValue onValue,
                           std::function<void()> onFinished)
{
    if (!owner)
        return nullptr;
    auto *animation = new Animation(owner, from, to, ms, easing, std::move(onValue));
    animation->setLoopCount(1);
    // Emitted only when the run reaches its end: not on an early stop, not on deletion.
    if (onFinished)
        connect(animation, &QAbstractAnimation::finished, animation, std::move(onFinished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

Animation *Animation::repeating(QObject *owner, double from, double to, int cycleMs, bool backAndForth, OnValue onValue,
                                const QEasingCurve &easing)
{
    if (!owner)
        return nullptr;
    // Kept to at least one millisecond, unlike once(), so every cycle of the endless loop has a
    // length.
    auto *animation = new Animation(owner, from, to, std::max(cycleMs, 1), easing, std::move(onValue));
    animation->m_backAndForth = backAndForth;
    animation->setLoopCount(-1);
    animation->start();
    return animation;
}

bool Animation::goingBack() const
{
    // Loops count from zero, so with backAndForth the loops 1, 3, 5 and so on run backward.
    return m_backAndForth && currentLoop() % 2 == 1;
}

void Animation::updateCurrentTime(int currentTime)
{
    // Example: 250 ms into a 1000 ms cycle from 0 to 360 gives progress 0.25; going back it
    // becomes 0.75, so a linear curve yields 270.
    double progress = m_cycleMs > 0 ? double(currentTime) / m_cycleMs : 1.0;
    if (goingBack())
        progress = 1.0 - progress;
    m_value = m_from + (m_to - m_from) * m_easing.valueForProgress(std::clamp(progress, 0.0, 1.0));
    if (m_onValue)
        m_onValue(m_value);
}

} // namespace sardel
