// Animations live and die with their owner and never call back after it; a
// back-and-forth animation turns round every cycle. Time is set directly, so
// nothing here depends on Qt's animation timer.

#include "sardel/ui/animation.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

using namespace sardel;
using korvo::test::waitUntil;

namespace {

// Posted deleteLater requests run only when their events are delivered, so sending the
// DeferredDelete events by hand lets a test check a QPointer right after an animation ends or
// stops, with no event loop running.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(Animations, OnceRunsToItsEndAndGoes)
{
    QWidget owner;
    std::vector<double> values;
    int finished = 0;
    // Animating from 10 to 20 over 400 ms with a linear curve, the value callback fires once at
    // start with 10; at 100 ms it gets 10 + (20 - 10) * 100 / 400 = 12.5.
    QPointer<Animation> animation = Animation::once(
        &owner, 10, 20, 400, QEasingCurve::Linear, [&](double v) { values.push_back(v); }, [&] { ++finished; });
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    ASSERT_FALSE(values.empty());
    EXPECT_DOUBLE_EQ(values.back(), 10);
    animation->setCurrentTime(100);
    EXPECT_DOUBLE_EQ(values.back(), 12.5);
    EXPECT_EQ(finished, 0);
    // Reaching the full duration delivers the end value, calls the finish callback once, and
    // schedules the animation's deletion, which the deferred-delete pass below carries out.
    animation->setCurrentTime(400);
    EXPECT_DOUBLE_EQ(values.back(), 20);
    EXPECT_EQ(finished, 1);
    runDeferredDeletes();
    EXPECT_TRUE(animation.isNull());
}

TEST(Animations, StoppedEarlyItDoesNotReportAnEnd)
{
    QWidget owner;
    int finished = 0;
    // An empty value callback is accepted here; only the finish callback is watched.
    QPointer<Animation> animation = Animation::once(&owner, 0, 1, 400, QEasingCurve::OutCubic, {}, [&] { ++finished; });
    animation->setCurrentTime(200);
    // Stopping halfway still deletes the animation but skips the finish callback.
    animation->stop();
    runDeferredDeletes();
    EXPECT_TRUE(animation.isNull());
    EXPECT_EQ(finished, 0);
}

TEST(Animations, NothingCallsBackOnceTheOwnerIsGone)
{
    auto owner = std::make_unique<QWidget>();
    int calls = 0;
    int finished = 0;
    // Both animations are children of the owner, so destroying it destroys them, as the QPointer
    // checks below confirm.
    QPointer<Animation> once = Animation::once(owner.get(), 0, 1, 50, QEasingCurve::Linear, [&](double) { ++calls; },
                                               [&] { ++finished; });
    QPointer<Animation> loop = Animation::repeating(owner.get(), 0, 1, 50, true, [&](double) { ++calls; });
    // Let the timer drive them for a moment.
    waitUntil([&] { return calls > 4; }, 1000);
    owner.reset();
    EXPECT_TRUE(once.isNull());
    EXPECT_TRUE(loop.isNull());
    const int before = calls;
    const int finishedBefore = finished;
    // The condition is never true, so this only runs events for 150 ms; a timer still firing would
    // change either count.
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(calls, before);
    EXPECT_EQ(finished, finishedBefore);
}

TEST(Animations, RepeatingCyclesRestartOrTurnRound)
{
    QWidget owner;
    struct Case
    {
        const char *name;
        bool backAndForth;
        int cycleMs;
        int at;
        double expected;
        bool goingBack;
    };
    // Values run from 0 to 100. Back and forth at 1250 ms is 250 ms into the return leg, 100 - 25
    // = 75; a 15 s loop at 16500 ms is 1500 ms into a fresh cycle, 1500 / 15000 * 100 = 10.
    const Case cases[] = {
        // A 1 s movement back and forth.
        {"first cycle", true, 1000, 250, 25, false},
        {"second cycle runs back", true, 1000, 1250, 75, true},
        {"third cycle runs forward again", true, 1000, 2250, 25, false},
        // A 15 s loop starting over.
        {"loop, first cycle", false, 15000, 7500, 50, false},
        {"loop, next cycle starts over", false, 15000, 15000 + 1500, 10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double last = -1;
        QPointer<Animation> animation = Animation::repeating(&owner, 0, 100, c.cycleMs, c.backAndForth, [&](double v) { last = v; });
        // A loop count of -1 makes a Qt animation repeat without end.
        EXPECT_EQ(animation->loopCount(), -1);
        animation->setCurrentTime(c.at);
        EXPECT_NEAR(last, c.expected, 1e-9);
        EXPECT_NEAR(animation->value(), c.expected, 1e-9);
        EXPECT_EQ(animation->goingBack(), c.goingBack);
        // A screen stops it; it stays for a later start.
        animation->stop();
        runDeferredDeletes();
        // Unlike a one-shot animation, a stopped repeating one is not deleted, so the test deletes
        // it itself.
        ASSERT_FALSE(animation.isNull());
        EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
        delete animation;
    }
}
