#pragma once
// One-shot timers and the wall time through a replaceable clock, so tests run
// pauses and snackbar durations without waiting for them and fix the date and
// time the program stamps on what it saves and logs.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace sardel {

class Clock
{
public:
    virtual ~Clock() = default;
    // Runs `callback` once after `ms` milliseconds unless `context` is gone by then.
    virtual void singleShot(int ms, QObject *context, std::function<void()> callback) = 0;
    // The wall time, to the microsecond.
    virtual std::chrono::system_clock::time_point wallTime() const { return std::chrono::system_clock::now(); }

    // The current clock's wall time as a local date and time (milliseconds).
    static QDateTime currentDateTime();

    static Clock &current();
    // Null restores the real clock. The clock is not owned.
    static void setCurrent(Clock *clock);
};

// A step's pause: completes after `ms` milliseconds of the current clock, and
// passes the step's bindings like any other await, so a step that waits out a
// pause goes on only while what it is bound to holds. A pause whose timer goes
// unfired (its `context` or its clock went first) throws sardel::Abandoned
// into the step instead of leaving its frame waiting for ever.
class Pause
{
public:
    Pause(int ms, QObject *context);
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const;

private:
    int m_ms;
    bool m_hasContext;
    QPointer<QObject> m_context;
    std::shared_ptr<bool> m_fired = std::make_shared<bool>(false);
};

Pause delay(int ms, QObject *context = nullptr);

// A clock that moves only when told: for tests.
class ManualClock final : public Clock
{
public:
    void singleShot(int ms, QObject *context, std::function<void()> callback) override;
    // Moves time on by `ms`, firing every timer that falls due, in order.
    void advance(int ms);
    qint64 now() const { return m_now; }
    // The real wall time until set; once set, it moves on with advance().
    std::chrono::system_clock::time_point wallTime() const override;
    void setDateTime(const QDateTime &when);
    int pending() const { return int(m_timers.size()); }

private:
    struct Timer
    {
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> callback;
    };
    qint64 m_now = 0;
    // The wall time that was set, and the reading of now() when it was.
    std::optional<std::chrono::system_clock::time_point> m_wallSet;
    qint64 m_wallSetAt = 0;
    qint64 m_sequence = 0;
    std::multimap<std::pair<qint64, qint64>, Timer> m_timers;
};

} // namespace sardel
