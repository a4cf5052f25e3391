#pragma once
// A step: a coroutine that belongs to something that can go away while it
// waits (a screen, a lookup the user has replaced, a session that ended).
//
//     sardel::Step<> Screen::save()
//     {
//         co_await sardel::bindToScreen(this);            // ends if the screen leaves
//         co_await sardel::bindWhile([this] { return m_current; }); // ... or this turns false
//         const bool done = co_await m_app.save();        // resumes only while both hold
//         m_label->setText(...);
//     }
//
// Every co_await after a binding asks, when its answer comes, whether all the
// step's bindings still hold. When one does not, the step is abandoned there:
// its frame is destroyed without running another line of it (its locals are
// destroyed as usual), so nothing after the await can act for a screen, lookup
// or session that is no longer current.
//
// A step starts at once and runs without anyone waiting for it. It can also be
// awaited (from a step or from a QCoro task), once: the awaiter resumes when the
// step ends and gets its value, its exception, or sardel::Abandoned when the
// step was abandoned. An exception that leaves a step nobody awaits is logged
// instead of vanishing.

#include <QDebug>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace sardel {

// What awaiting an abandoned step throws. It is no std::exception, so the
// catch-all-failures handlers of the awaiting code do not take it for one.
struct Abandoned
{
};

// One condition a step keeps to (see bindTo, bindWhile).
struct Binding
{
    std::function<bool()> holds;
};

// The step goes on only while `owner` lives.
inline Binding bindTo(const QObject *owner)
{
    return Binding{[guard = QPointer<const QObject>(owner)] { return !guard.isNull(); }};
}

// The step goes on only while `holds` answers true.
inline Binding bindWhile(std::function<bool()> holds)
{
    return Binding{std::move(holds)};
}

template <typename T = void>
class Step;

namespace detail {

// What the step shares with the object that stands for it: the frame goes at
// the step's end (or abandonment) whatever became of that object.
template <typename T>
struct StepState
{
    bool done = false;
    bool abandoned = false;
    bool observed = false; // someone awaits, or awaited, the outcome
    std::exception_ptr error;
    std::coroutine_handle<> continuation;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

// A coroutine that a step's awaited operation resumes in its place: it decides
// whether the step goes on or is abandoned.
struct Resumer
{
    struct promise_type
    {
        Resumer get_return_object() noexcept { return Resumer{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

template <typename Promise>
Resumer resumeIfBound(std::coroutine_handle<Promise> step)
{
    if (step.promise().bindingsHold())
        step.resume();
    else
        Promise::abandon(step);
    co_return;
}

template <typename A>
decltype(auto) awaiterOf(A &&awaitable)
{
    if constexpr (requires { std::forward<A>(awaitable).operator co_await(); })
        return std::forward<A>(awaitable).operator co_await();
    else if constexpr (requires { operator co_await(std::forward<A>(awaitable)); })
        return operator co_await(std::forward<A>(awaitable));
    else
        return std::forward<A>(awaitable);
}

// Wraps an awaited operation of a step so that its answer first passes the
// step's bindings.
template <typename Promise, typename Inner>
struct BoundAwaiter
{
    Inner inner;

    bool await_ready() { return inner.await_ready(); }

    auto await_suspend(std::coroutine_handle<Promise> step)
    {
        const std::coroutine_handle<> resumer = resumeIfBound(step).handle;
        using Result = decltype(inner.await_suspend(resumer));
        if constexpr (std::is_void_v<Result>) {
            inner.await_suspend(resumer);
        } else if constexpr (std::is_same_v<Result, bool>) {
            if (inner.await_suspend(resumer))
                return true;
            resumer.destroy(); // the answer is there already: nothing waited
            return false;
        } else {
            return inner.await_suspend(resumer);
        }
    }

    decltype(auto) await_resume() { return inner.await_resume(); }
};

template <typename T, typename Derived>
class StepPromiseBase
{
public:
    using State = StepState<T>;

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter
    {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept
        {
            std::shared_ptr<State> state = self.promise().m_state;
            self.destroy();
            return finish(*state);
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void unhandled_exception()
    {
        try {
            throw;
        } catch (const Abandoned &) {
            // An awaited step was abandoned: so is this one.
            m_state->abandoned = true;
        } catch (...) {
            m_state->error = std::current_exception();
            if (!m_state->observed && m_state.use_count() == 1)
                logError(m_state->error);
        }
    }

    struct Bind
    {
        bool await_ready() noexcept { return true; }
        void await_suspend(std::coroutine_handle<>) noexcept {}
        void await_resume() noexcept {}
    };
    Bind await_transform(Binding binding)
    {
        m_bindings.push_back(std::move(binding.holds));
        return {};
    }

    template <typename A>
        requires(!std::is_same_v<std::remove_cvref_t<A>, Binding>)
    auto await_transform(A &&awaitable)
    {
        using Inner = std::remove_cvref_t<decltype(awaiterOf(std::forward<A>(awaitable)))>;
        return BoundAwaiter<Derived, Inner>{awaiterOf(std::forward<A>(awaitable))};
    }

    bool bindingsHold() const
    {
        for (const auto &holds : m_bindings)
            if (!holds())
                return false;
        return true;
    }

    template <typename Promise>
    static void abandon(std::coroutine_handle<Promise> step)
    {
        std::shared_ptr<State> state = step.promise().m_state;
        state->abandoned = true;
        step.destroy();
        if (const std::coroutine_handle<> next = finish(*state); next != std::noop_coroutine())
            next.resume();
    }

    static void logError(const std::exception_ptr &error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &failure) {
            qWarning("A step failed: %s", failure.what());
        } catch (...) {
            qWarning("A step failed");
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();

private:
    static std::coroutine_handle<> finish(State &state)
    {
        state.done = true;
        if (std::coroutine_handle<> next = std::exchange(state.continuation, {}))
            return next;
        return std::noop_coroutine();
    }

    std::vector<std::function<bool()>> m_bindings;
};

template <typename T>
class StepPromise : public StepPromiseBase<T, StepPromise<T>>
{
public:
    Step<T> get_return_object();
    template <typename U>
    void return_value(U &&value)
    {
        this->m_state->value.emplace(std::forward<U>(value));
    }
};

template <>
class StepPromise<void> : public StepPromiseBase<void, StepPromise<void>>
{
public:
    Step<void> get_return_object();
    void return_void() noexcept {}
};

} // namespace detail

template <typename T>
class Step
{
public:
    using promise_type = detail::StepPromise<T>;
    using value_type = T;

    Step() = default;
    Step(Step &&) noexcept = default;
    Step &operator=(Step &&) noexcept = default;
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;
    ~Step()
    {
        // A failure nobody will now look at.
        if (m_state && m_state->error && !m_state->observed)
            detail::StepPromise<T>::logError(m_state->error);
    }

    bool isReady() const { return !m_state || m_state->done; }
    bool wasAbandoned() const { return m_state && m_state->abandoned; }

    auto operator co_await() const noexcept
    {
        struct Awaiter
        {
            std::shared_ptr<detail::StepState<T>> state;
            bool await_ready() const noexcept { return !state || state->done; }
            void await_suspend(std::coroutine_handle<> awaiting) noexcept { state->continuation = awaiting; }
            T await_resume()
            {
                if (!state || state->abandoned)
                    throw Abandoned{};
                if (state->error)
                    std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>)
                    return std::move(*state->value);
            }
        };
        if (m_state)
            m_state->observed = true;
        return Awaiter{m_state};
    }

private:
    friend class detail::StepPromise<T>;
    explicit Step(std::shared_ptr<detail::StepState<T>> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<detail::StepState<T>> m_state;
};

namespace detail {

template <typename T>
Step<T> StepPromise<T>::get_return_object()
{
    return Step<T>(this->m_state);
}

inline Step<void> StepPromise<void>::get_return_object()
{
    return Step<void>(this->m_state);
}

} // namespace detail

} // namespace sardel
