/*
 * Wraps the engine's C messenger for plug-ins. PlatformChannel registers itself as the platform
 * handler of one channel name, parses each call as JSON, and passes the method, args and a
 * MethodResult to the plug-in's handler. MethodResult holds the reply handle and sends one JSON
 * answer, then clears the handle so nothing more goes out. PlatformEventStream runs its own
 * PlatformChannel on the events channel to track listen and cancel, and posts to the app only
 * while listening. ownByEngine ties a plug-in's state to the engine's destruction handlers.
 */
#pragma once
// Platform side of a named channel, for plug-ins. Calls arrive as
// {"method": name, "args": value}; answers are {"result": value} or
// {"error": {"code": text, "message": text}}. Event streams send
// {"event": value} or {"error": {...}} on the channel "<name>/events" after the
// app has called "listen" there, until it calls "cancel".

#include "sardel/sardel_engine.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace sardel {

using Json = nlohmann::json;

class MethodResult
{
public:
    MethodResult(SardelMessengerRef messenger, SardelReplyHandleRef handle)
        : m_messenger(messenger)
        , m_handle(handle)
    {
    }
    MethodResult(MethodResult &&other) noexcept
        : m_messenger(other.m_messenger)
        , m_handle(other.m_handle)
    {
        // Clearing the source's handle stops the moved-from object's destructor from sending a
        // second answer, so only the new object can reply.
        other.m_handle = nullptr;
    }
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;
    MethodResult &operator=(MethodResult &&) = delete;
    // Every call is answered once; one dropped unanswered answers "no result".
    ~MethodResult()
    {
        if (m_handle)
            send(Json{{"result", nullptr}});
    }

    void success(const Json &value = nullptr) { send(Json{{"result", value}}); }
    void error(const std::string &code, const std::string &message) { send(Json{{"error", {{"code", code}, {"message", message}}}}); }
    void notImplemented() { error("not_implemented", "method not implemented"); }

private:
    void send(const Json &answer)
    {
        // A second success or error after the first answer, or any call on a moved-from result,
        // returns here and sends nothing.
        if (!m_handle)
            return;
        // Dumps with no indentation. The replace handler puts U+FFFD in place of invalid UTF-8
        // instead of throwing, so a bad string in the value does not stop the answer.
        const std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
        SardelMessengerSendResponse(m_messenger, m_handle, reinterpret_cast<const uint8_t *>(text.data()), text.size());
        m_handle = nullptr;
    }

    SardelMessengerRef m_messenger;
    SardelReplyHandleRef m_handle;
};

using MethodHandler = std::function<void(const std::string &method, const Json &args, MethodResult result)>;

class PlatformChannel
{
public:
    PlatformChannel(SardelMessengerRef messenger, std::string name, MethodHandler handler)
        : m_messenger(messenger)
        , m_name(std::move(name))
        , m_handler(std::move(handler))
    {
        // This object's address goes to the messenger as user data, which is why copying is
        // deleted. The destructor registers null so the messenger stops calling a destroyed
        // channel.
        SardelMessengerSetPlatformHandler(m_messenger, m_name.c_str(), &PlatformChannel::onMessage, this);
    }
    ~PlatformChannel() { SardelMessengerSetPlatformHandler(m_messenger, m_name.c_str(), nullptr, nullptr); }
    PlatformChannel(const PlatformChannel &) = delete;
    PlatformChannel &operator=(const PlatformChannel &) = delete;

    const std::string &name() const { return m_name; }
    SardelMessengerRef messenger() const { return m_messenger; }

private:
    static void onMessage(SardelMessengerRef messenger, const char *, const uint8_t *message, size_t size,
                          SardelReplyHandleRef reply, void *userData)
    {
        auto *self = static_cast<PlatformChannel *>(userData);
        MethodResult result(messenger, reply);
        // The false argument turns off exceptions: malformed text gives a discarded value, which
        // the next check catches.
        const Json call = Json::parse(std::string(reinterpret_cast<const char *>(message), size), nullptr, false);
        // A call such as {"method": 3}, a JSON array, or text that is not JSON is answered with
        // bad_call, and the handler never sees it.
        if (call.is_discarded() || !call.is_object() || !call.contains("method") || !call["method"].is_string()) {
            result.error("bad_call", "malformed method call");
            return;
        }
        // Missing args arrive as null. The result is moved in, so the local copy sends nothing. If
        // the handler drops it unanswered, its destructor answers with a null result.
        self->m_handler(call["method"].get<std::string>(), call.value("args", Json()), std::move(result));
    }

    SardelMessengerRef m_messenger;
    std::string m_name;
    MethodHandler m_handler;
};

// An event stream: "<name>/events" with listen and cancel.
class PlatformEventStream
{
public:
    using ListenHook = std::function<void(bool listening)>;

    // The lambda captures this and reads m_hook and m_listening only when a call arrives, which is
    // after construction has finished.
    PlatformEventStream(SardelMessengerRef messenger, std::string name, ListenHook hook = {})
        : m_channel(messenger, name + "/events",
                    [this](const std::string &method, const Json &, MethodResult result) {
                        if (method == "listen") {
                            m_listening = true;
                            if (m_hook)
                                m_hook(true);
                            result.success();
                        } else if (method == "cancel") {
                            m_listening = false;
                            if (m_hook)
                                m_hook(false);
                            result.success();
                        } else {
                            result.notImplemented();
                        }
                    })
        , m_hook(std::move(hook))
    {
    }

    bool listening() const { return m_listening; }

    void send(const Json &event) { post(Json{{"event", event}}); }
    void sendError(const std::string &code, const std::string &message)
    {
        post(Json{{"error", {{"code", code}, {"message", message}}}});
    }

private:
    void post(const Json &message)
    {
        // Events sent before listen or after cancel are dropped, not queued.
        if (!m_listening)
            return;
        const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        SardelMessengerSendToApp(m_channel.messenger(), m_channel.name().c_str(),
                                 reinterpret_cast<const uint8_t *>(text.data()), text.size());
    }

    PlatformChannel m_channel;
    ListenHook m_hook;
    bool m_listening = false;
};

// Hands `state` to the engine behind `registrar`: it is deleted when the engine goes.
template<typename T>
T *ownByEngine(SardelPluginRegistrarRef registrar, std::unique_ptr<T> state)
{
    // From here the engine's destruction handler is the only deleter. The raw pointer stays valid
    // until the engine goes, and the caller must not delete it.
    T *raw = state.release();
    SardelPluginRegistrarAddDestructionHandler(registrar, [](void *p) { delete static_cast<T *>(p); }, raw);
    return raw;
}

} // namespace sardel
