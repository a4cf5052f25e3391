#include "sardel/ui/clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <coroutine>

namespace sardel {

namespace {

class RealClock final : public Clock
{
public:
    void singleShot(int ms, QObject *context, std::function<void()> callback) override
    {
        QTimer::singleShot(ms, context ? context : QCoreApplication::instance(), std::move(callback));
    }
};

Clock *s_clock = nullptr;

struct DelayAwaiter
{
    int ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        Clock::current().singleShot(ms, QCoreApplication::instance(), [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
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

QCoro::Task<> delay(int ms)
{
    co_await DelayAwaiter{ms};
}

void ManualClock::singleShot(int ms, QObject *context, std::function<void()> callback)
{
    m_timers.emplace(std::make_pair(m_now + std::max(ms, 0), m_sequence++),
                     Timer{QPointer<QObject>(context), context != nullptr, std::move(callback)});
}

void ManualClock::advance(int ms)
{
    const qint64 end = m_now + ms;
    while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
        auto node = m_timers.extract(m_timers.begin());
        m_now = node.key().first;
        const Timer &timer = node.mapped();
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
    return *m_wallSet + std::chrono::milliseconds(m_now - m_wallSetAt);
}

void ManualClock::setDateTime(const QDateTime &when)
{
    m_wallSet = std::chrono::system_clock::time_point(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
    m_wallSetAt = m_now;
}

} // namespace sardel
