#pragma once
// One-shot timers through a replaceable clock, so tests run pauses and
// snackbar durations without waiting for them.

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace sardel {

class Clock
{
public:
    virtual ~Clock() = default;
    // Runs `callback` once after `ms` milliseconds unless `context` is gone by then.
    virtual void singleShot(int ms, QObject *context, std::function<void()> callback) = 0;

    static Clock &current();
    // Null restores the real clock. The clock is not owned.
    static void setCurrent(Clock *clock);
};

// Completes after `ms` milliseconds of the current clock.
QCoro::Task<> delay(int ms);

// A clock that moves only when told: for tests.
class ManualClock final : public Clock
{
public:
    void singleShot(int ms, QObject *context, std::function<void()> callback) override;
    // Moves time on by `ms`, firing every timer that falls due, in order.
    void advance(int ms);
    qint64 now() const { return m_now; }
    int pending() const { return int(m_timers.size()); }

private:
    struct Timer
    {
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> callback;
    };
    qint64 m_now = 0;
    qint64 m_sequence = 0;
    std::multimap<std::pair<qint64, qint64>, Timer> m_timers;
};

} // namespace sardel
