// Steps bound to what they belong to: they resume only while it holds, and an
// abandoned step runs no further line.

#include "sardel/ui/step.h"
#include "sardel/ui/clock.h"

#include "tests/support/test_support.h"

#include <QCoroTask>
#include <QObject>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An answer the test hands out when it chooses.
class Held
{
public:
    // Suspends only until release; each waiting handle is stored, and the released value becomes
    // the result of the co_await.
    struct Awaiter
    {
        Held *held;
        bool await_ready() const noexcept { return held->m_released; }
        void await_suspend(std::coroutine_handle<> waiting) { held->m_waiting.push_back(waiting); }
        int await_resume() const { return held->m_value; }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

    void release(int value = 0)
    {
        m_value = value;
        m_released = true;
        // The list is taken out before any handle is resumed, so a later release finds it empty
        // and resumes nothing twice.
        for (auto waiting : std::exchange(m_waiting, {}))
            waiting.resume();
    }

private:
    bool m_released = false;
    int m_value = 0;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// Wraps the Held in a QCoro task, so the bound step awaits a task and not the Held itself.
QCoro::Task<int> heldTask(Held &held)
{
    co_return co_await held;
}

struct Trace
{
    std::vector<std::string> lines;
};

// Counts its destruction: the abandoned step's locals must still be destroyed.
struct Local
{
    int *destroyed;
    // The tests expect exactly one destruction in each case, so the step's frame is freed whether
    // it finished or was abandoned.
    ~Local() { ++*destroyed; }
};

sardel::Step<> bound(QObject *owner, Held &held, Trace &trace, int &destroyed)
{
    // Binds the step to the owner: once the owner is destroyed, the step is expected to stop at
    // its next resumption without running another line.
    co_await sardel::bindTo(owner);
    Local local{&destroyed};
    trace.lines.push_back("before");
    const int value = co_await heldTask(held);
    trace.lines.push_back("after " + std::to_string(value));
}

TEST(Step, ResumesWhileItsOwnerLivesAndIsAbandonedOnceItHasGone)
{
    for (const bool ownerGoes : {false, true}) {
        SCOPED_TRACE(ownerGoes ? "owner gone" : "owner kept");
        auto owner = std::make_unique<QObject>();
        Held held;
        Trace trace;
        int destroyed = 0;
        // The step runs up to its co_await on heldTask right away, so "before" is already traced
        // and the step is not ready.
        sardel::Step<> step = bound(owner.get(), held, trace, destroyed);
        EXPECT_FALSE(step.isReady());
        if (ownerGoes)
            owner.reset();
        // Release with 7: if the owner lives, the step traces "after 7"; if it has gone, only
        // "before" stays and the step is abandoned.
        held.release(7);
        EXPECT_TRUE(step.isReady());
        EXPECT_EQ(step.wasAbandoned(), ownerGoes);
        EXPECT_EQ(destroyed, 1);
        const std::vector<std::string> expected =
            ownerGoes ? std::vector<std::string>{"before"} : std::vector<std::string>{"before", "after 7"};
        EXPECT_EQ(trace.lines, expected);
    }
}

sardel::Step<int> whileHolds(const bool &current, Held &held)
{
    // The predicate is read when the step resumes, so setting current to false before the release
    // abandons it even though it was true at the start.
    co_await sardel::bindWhile([&current] { return current; });
    const int first = co_await held;
    co_return first + 1;
}

QCoro::Task<std::string> awaitFromTask(sardel::Step<int> step)
{
    try {
        // A finished step yields 41 + 1 = 42; an abandoned one reaches a QCoro task awaiting it as
        // a thrown sardel::Abandoned.
        co_return std::to_string(co_await step);
    } catch (const sardel::Abandoned &) {
        co_return "abandoned";
    }
}

TEST(Step, AnAwaiterGetsTheValueOrLearnsTheStepWasAbandoned)
{
    for (const bool stillCurrent : {true, false}) {
        bool current = true;
        Held held;
        QCoro::Task<std::string> awaiting = awaitFromTask(whileHolds(current, held));
        current = stillCurrent;
        held.release(41);
        EXPECT_EQ(korvo::test::await(std::move(awaiting)), stillCurrent ? "42" : "abandoned");
    }
}

sardel::Step<int> child(const bool &current, Held &held)
{
    co_await sardel::bindWhile([&current] { return current; });
    co_return co_await held;
}

sardel::Step<> parent(const bool &current, Held &held, Trace &trace)
{
    // The parent has no binding of its own; the test expects the child's abandonment to end the
    // parent too, leaving no trace line.
    const int value = co_await child(current, held);
    trace.lines.push_back("parent went on with " + std::to_string(value));
}

TEST(Step, AStepAwaitingAnAbandonedStepEndsWithIt)
{
    bool current = true;
    Held held;
    Trace trace;
    sardel::Step<> step = parent(current, held, trace);
    current = false;
    held.release(1);
    EXPECT_TRUE(step.isReady());
    EXPECT_TRUE(step.wasAbandoned());
    EXPECT_TRUE(trace.lines.empty());
}

sardel::Step<int> failing(Held &held)
{
    co_await held;
    // Thrown after the resumption, so the failure is stored in the step and expected to reach the
    // task that awaits it as the same runtime_error.
    throw std::runtime_error("no answer");
}

TEST(Step, AFailureReachesTheAwaiterAndAStepThatFinishesAtOnceNeedsNoEventLoop)
{
    Held held;
    auto step = failing(held);
    held.release();
    EXPECT_THROW(korvo::test::await([](sardel::Step<int> s) -> QCoro::Task<int> { co_return co_await s; }(std::move(step))),
                 std::runtime_error);

    bool current = true;
    Held ready;
    // Released before the step starts, so await_ready is true and whileHolds runs to co_return 4 +
    // 1 = 5 without suspending; the step is ready before any event loop runs.
    ready.release(4);
    auto quick = whileHolds(current, ready);
    EXPECT_TRUE(quick.isReady());
    EXPECT_EQ(korvo::test::await([](sardel::Step<int> s) -> QCoro::Task<int> { co_return co_await s; }(std::move(quick))), 5);
}

} // namespace

// Bound to owner and pausing ms on the clock with context as the timer's context; Trace and Local
// come from the anonymous namespace above.
sardel::Step<> paused(QObject *owner, QObject *context, int ms, Trace &trace, int &destroyed)
{
    co_await sardel::bindTo(owner);
    Local local{&destroyed};
    co_await sardel::delay(ms, context);
    trace.lines.push_back("after the pause");
}

// A pause waits on the current clock and then passes the step's bindings; a
// pause whose timer never fires (its context or its clock went first) ends
// the step there, its frame freed, instead of leaving it waiting for ever.
TEST(Step, APauseEndsOnTheClockOrAbandonsItsStep)
{
    enum class Then { Waits, OwnerGoes, ContextGoes, ClockGoes };
    const struct
    {
        const char *name;
        Then then;
        bool goesOn;
    } cases[] = {
        {"the pause runs out", Then::Waits, true},
        {"the owner goes first", Then::OwnerGoes, false},
        {"the timer's context goes first", Then::ContextGoes, false},
        {"the clock goes first", Then::ClockGoes, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_unique<sardel::ManualClock>();
        // Each case installs a fresh manual clock as current and clears it at the end, so no case
        // sees the clock of another.
        sardel::Clock::setCurrent(clock.get());
        auto owner = std::make_unique<QObject>();
        auto context = std::make_unique<QObject>();
        Trace trace;
        int destroyed = 0;
        sardel::Step<> step = paused(owner.get(), context.get(), 300, trace, destroyed);
        // 299 of the 300 ms leave the step waiting; the final advance of 1 reaches exactly 300.
        clock->advance(299);
        EXPECT_FALSE(step.isReady());
        switch (c.then) {
        case Then::Waits:
            break;
        case Then::OwnerGoes:
            owner.reset();
            break;
        case Then::ContextGoes:
            context.reset();
            break;
        case Then::ClockGoes:
            // The current clock is cleared before the clock is destroyed, so it is not left
            // pointing at a freed one.
            sardel::Clock::setCurrent(nullptr);
            clock.reset();
            break;
        }
        // In the clock case nothing can fire; the step is expected to be ready and abandoned
        // already.
        if (clock)
            clock->advance(1);
        EXPECT_TRUE(step.isReady());
        EXPECT_EQ(step.wasAbandoned(), !c.goesOn);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(trace.lines, c.goesOn ? std::vector<std::string>{"after the pause"} : std::vector<std::string>{});
        sardel::Clock::setCurrent(nullptr);
    }
}
