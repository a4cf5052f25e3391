#pragma once
// One-shot timers and the wall time through a replaceable clock, so tests run
// pauses and snackbar durations without waiting for them and fix the date and
// time the program stamps on what it saves and logs.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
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
