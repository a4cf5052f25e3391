/*
 * Lets timed waits run on real or scripted time. Clock::current() returns the installed clock, or
 * else a QTimer-backed one. Pause suspends a coroutine until that clock fires its timer.
 * ManualClock keeps a time-ordered queue of timers that advance() fires. A Pause whose timer is
 * dropped unfired still resumes the coroutine, and await_resume then throws Abandoned.
 */
#include "sardel/ui/clock.h"

#include "sardel/ui/step.h"

#include <QCoreApplication>
#include <QTimer>

#include <coroutine>
#include <utility>

namespace sardel {

namespace {

class RealClock final : public Clock
{
public:
    void singleShot(int ms, QObject *context, std::function<void()> callback) override
    {
        // Without a context the timer lives on the application object.
        QTimer::singleShot(ms, context ? context : QCoreApplication::instance(), std::move(callback));
    }
};

Clock *s_clock = nullptr;

// Wakes the paused coroutine once: when its timer fires, or when the timer
// is dropped unfired (the last copy of its callback goes), so the waiting
// frame is never left behind.
class Wake
{
public:
    Wake(std::coroutine_handle<> waiting, std::shared_ptr<bool> fired)
        : m_waiting(waiting)
        , m_fired(std::move(fired))
    {
    }
    Wake(const Wake &) = delete;
    Wake &operator=(const Wake &) = delete;
    // When the last copy of the callback goes without firing, the coroutine resumes with fired
    // still false, so await_resume throws Abandoned.
    ~Wake()
    {
        if (m_waiting)
            std::exchange(m_waiting, {}).resume();
    }
    void fire()
    {
        if (!m_waiting)
            return;
        *m_fired = true;
        std::exchange(m_waiting, {}).resume();
    }

private:
    std::coroutine_handle<> m_waiting;
    std::shared_ptr<bool> m_fired;
};

} // namespace

Clock &Clock::current()
{
    static RealClock real;
    return s_clock ? *s_clock : real;
}

void Clock::setCurrent(Clock *clock)
{
    s_clock = clock;
}

QDateTime Clock::currentDateTime()
{
    const auto since = current().wallTime().time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

Pause::Pause(int ms, QObject *context)
    : m_ms(ms)
    , m_hasContext(context != nullptr)
    , m_context(context)
{
}

bool Pause::await_suspend(std::coroutine_handle<> waiting)
{
    // The given context is already destroyed: the coroutine does not suspend, and await_resume
    // decides by a fired flag that no timer has set.
    if (m_hasContext && !m_context)
        return false; // gone already: nothing to wait for
    auto wake = std::make_shared<Wake>(waiting, m_fired);
    QObject *context = m_context ? m_context.data() : QCoreApplication::instance();
    Clock::current().singleShot(m_ms, context, [wake] { wake->fire(); });
    return true;
}

void Pause::await_resume() const
{
    if (!*m_fired)
        throw Abandoned{};
}

Pause delay(int ms, QObject *context)
{
    return Pause(ms, context);
}

void ManualClock::singleShot(int ms, QObject *context, std::function<void()> callback)
{
    // Keyed by due time plus a growing sequence number, so timers due at the same moment fire in
    // the order they were set; negative delays count as zero.
    m_timers.emplace(std::make_pair(m_now + std::max(ms, 0), m_sequence++),
                     Timer{QPointer<QObject>(context), context != nullptr, std::move(callback)});
}

void ManualClock::advance(int ms)
{
    const qint64 end = m_now + ms;
    while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
        // Taken off the queue before its callback runs. Example: at now 0 with timers at 100 and
        // 300, advance(200) fires the first with now 100, keeps the second, and ends with now 200.
        auto node = m_timers.extract(m_timers.begin());
        m_now = node.key().first;
        const Timer &timer = node.mapped();
        // A timer whose context was destroyed is dropped unfired.
        if (timer.hasContext && !timer.context)
            continue;
        timer.callback();
    }
    m_now = end;
}

} // namespace sardel

namespace sardel {

std::chrono::system_clock::time_point ManualClock::wallTime() const
{
    if (!m_wallSet)
        return Clock::wallTime();
    // Wall time moves with the manual clock: set at now 500, it reads one second later after
    // advance(1000).
    return *m_wallSet + std::chrono::milliseconds(m_now - m_wallSetAt);
}

void ManualClock::setDateTime(const QDateTime &when)
{
    m_wallSet = std::chrono::system_clock::time_point(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
    m_wallSetAt = m_now;
}

} // namespace sardel
