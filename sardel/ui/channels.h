#pragma once
// The app's side of the messenger: method calls that are awaited and event
// streams that are listened to.

#include "sardel/sardel_engine.h"

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace sardel {

using Json = nlohmann::json;

// A call that the platform answered with an error, or that nothing handles.
class PlatformException : public std::runtime_error
{
public:
    PlatformException(std::string code, const std::string &message)
        : std::runtime_error(message)
        , m_code(std::move(code))
    {
    }
    const std::string &code() const { return m_code; }

private:
    std::string m_code;
};

class MethodChannel
{
public:
    explicit MethodChannel(std::string name, SardelMessengerRef messenger = nullptr);
    // The answer's result; throws PlatformException. Never resumes inside the
    // plug-in's own call.
    QCoro::Task<Json> invoke(std::string method, Json args = nullptr) const;
    // Build JSON arguments in a local first: GCC 12 rejects a JSON initializer
    // list written inside a co_await expression ("array used as initializer").
    const std::string &name() const { return m_name; }

private:
    std::string m_name;
    SardelMessengerRef m_messenger;
};

class EventSubscription
{
public:
    EventSubscription() = default;
    explicit EventSubscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    EventSubscription(EventSubscription &&other) noexcept
        : m_cancel(std::move(other.m_cancel))
    {
        other.m_cancel = nullptr;
    }
    EventSubscription &operator=(EventSubscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::move(other.m_cancel);
            other.m_cancel = nullptr;
        }
        return *this;
    }
    ~EventSubscription() { cancel(); }
    void cancel()
    {
        if (m_cancel) {
            auto cancel = std::move(m_cancel);
            m_cancel = nullptr;
            cancel();
        }
    }
    bool active() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

class EventChannel
{
public:
    using OnEvent = std::function<void(const Json &event)>;
    using OnError = std::function<void(const std::string &code, const std::string &message)>;

    explicit EventChannel(std::string name, SardelMessengerRef messenger = nullptr);
    // Events of "<name>/events" until the subscription is cancelled or dropped.
    EventSubscription listen(OnEvent onEvent, OnError onError = {}) const;

private:
    std::string m_name;
    SardelMessengerRef m_messenger;
};

// Answers every platform call still waiting with nothing (a PlatformException)
// and every later one at once: the app is quitting. Runs by itself when the
// application quits.
void endPendingPlatformCalls();

} // namespace sardel
