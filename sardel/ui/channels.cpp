/*
 * Connects awaited method calls and event streams to the messenger. A method call suspends its
 * coroutine in CallAwaiter and sends a JSON request. It is resumed by the reply callback on a
 * later loop turn, or by endPendingPlatformCalls at quit, where an empty reply becomes a
 * PlatformException. Event subscribers share one app handler per "<name>/events" channel: the
 * first subscriber sends "listen", and the last to cancel sends "cancel" and removes the handler.
 */
#include "sardel/ui/channels.h"

#include "sardel/ui/app_host.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <map>
#include <memory>
#include <vector>

namespace sardel {

namespace {

// Shared by the awaiter, the reply callback and the waiting list. done means a reply (possibly
// empty) is known, waiting means the coroutine really suspended, and resumed prevents a second
// resume.
struct CallState
{
    bool done = false;
    bool waiting = false;
    bool resumed = false;
    std::string reply;
    std::coroutine_handle<> handle;
};

// Calls still waiting for their answer. When the app quits they are answered
// with nothing (a PlatformException), so no waiting coroutine outlives the run.
std::vector<std::weak_ptr<CallState>> &waitingCalls()
{
    static auto *calls = new std::vector<std::weak_ptr<CallState>>();
    return *calls;
}
// Once set, every new call completes at once with an empty reply instead of being sent.
bool s_callsEnded = false;

void resumeOnce(const std::shared_ptr<CallState> &state)
{
    if (state->resumed)
        return;
    state->resumed = true;
    state->handle.resume();
}

void watchQuit()
{
    static bool watching = false;
    // Connects only once, and only when an application object exists.
    if (watching || !QCoreApplication::instance())
        return;
    watching = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     [] { endPendingPlatformCalls(); });
}

struct CallAwaiter
{
    SardelMessengerRef messenger;
    std::string channel;
    std::string message;
    std::shared_ptr<CallState> state = std::make_shared<CallState>();

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        state->handle = handle;
        // After the quit no request is sent; the coroutine continues at once, and the empty reply
        // makes await_resume throw missing_plugin.
        if (s_callsEnded) {
            state->done = true;
            return false;
        }
        // A heap copy of the shared state travels as user data to the reply callback, which
        // deletes it, keeping the state alive until the reply comes.
        auto *keep = new std::shared_ptr<CallState>(state);
        SardelMessengerSendToPlatform(
            messenger, channel.c_str(), reinterpret_cast<const uint8_t *>(message.data()), message.size(),
            [](const uint8_t *reply, size_t size, void *userData) {
                auto *holder = static_cast<std::shared_ptr<CallState> *>(userData);
                auto st = *holder;
                delete holder;
                st->done = true;
                st->reply.assign(reinterpret_cast<const char *>(reply ? reply : reinterpret_cast<const uint8_t *>("")), size);
                // A reply that comes before the coroutine has suspended only stores the result;
                // await_suspend then sees done and does not suspend.
                if (st->waiting && !st->resumed) {
                    // Resume on a later turn: the plug-in may still be inside its handler.
                    QMetaObject::invokeMethod(QCoreApplication::instance(), [st] { resumeOnce(st); },
                                              Qt::QueuedConnection);
                }
            },
            keep);
        // The reply came back synchronously inside the send: continue without suspending.
        if (state->done)
            return false;
        state->waiting = true;
        watchQuit();
        auto &calls = waitingCalls();
        // Entries whose calls have already finished are pruned on each new wait, so the list does
        // not grow.
        std::erase_if(calls, [](const std::weak_ptr<CallState> &call) { return call.expired(); });
        calls.push_back(state);
        return true;
    }

    Json await_resume() const
    {
        // An empty reply, from a channel with no handler or from the quit, throws missing_plugin.
        if (state->reply.empty())
            throw PlatformException("missing_plugin", "no handler for channel " + channel);
        const Json answer = Json::parse(state->reply, nullptr, false);
        if (answer.is_discarded() || !answer.is_object())
            throw PlatformException("bad_reply", "malformed reply on channel " + channel);
        // Example: {"error":{"code":"denied"}} throws code "denied" with message "platform error";
        // an answer without "result" yields null Json.
        if (answer.contains("error")) {
            const Json &error = answer["error"];
            const std::string code = error.is_object() && error.contains("code") && error["code"].is_string()
                                         ? error["code"].get<std::string>() : "error";
            const std::string text = error.is_object() && error.contains("message") && error["message"].is_string()
                                         ? error["message"].get<std::string>() : "platform error";
            throw PlatformException(code, text);
        }
        return answer.value("result", Json());
    }
};

// One app handler per stream channel, shared by every subscriber.
struct StreamHub
{
    // Keyed by subscription id; the pair holds the event callback and the error callback.
    std::map<int, std::pair<EventChannel::OnEvent, EventChannel::OnError>> subscribers;
    int next = 0;
};

std::map<std::string, StreamHub> &hubs()
{
    // Never destroyed: subscriptions kept in other statics for the whole run
    // cancel themselves at exit, in whatever order the statics go.
    static auto *all = new std::map<std::string, StreamHub>();
    return *all;
}

// Installed as the single app handler of each hub channel. It takes only JSON objects carrying an
// "event" or an "error" member.
void onStreamMessage(SardelMessengerRef, const char *channel, const uint8_t *message, size_t size, SardelReplyHandleRef,
                     void *)
{
    auto it = hubs().find(channel);
    if (it == hubs().end())
        return;
    const Json parsed = Json::parse(std::string(reinterpret_cast<const char *>(message), size), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return;
    // Copy: a subscriber may cancel itself from its callback.
    const auto subscribers = it->second.subscribers;
    for (const auto &[id, callbacks] : subscribers) {
        // Checked again for each subscriber, because an earlier callback may have cancelled it or
        // erased the whole hub.
        if (!hubs().count(channel) || !hubs()[channel].subscribers.count(id))
            continue;
        if (parsed.contains("event")) {
            if (callbacks.first)
                callbacks.first(parsed["event"]);
        } else if (parsed.contains("error") && callbacks.second) {
            const Json &error = parsed["error"];
            // A missing code falls back to "error" and a missing message to empty text.
            callbacks.second(error.value("code", std::string("error")), error.value("message", std::string()));
        }
    }
}

void sendControl(SardelMessengerRef messenger, const std::string &channel, const char *method)
{
    const std::string message = Json{{"method", method}, {"args", nullptr}}.dump();
    SardelMessengerSendToPlatform(messenger, channel.c_str(), reinterpret_cast<const uint8_t *>(message.data()),
                                  message.size(), nullptr, nullptr);
}

} // namespace

void endPendingPlatformCalls()
{
    s_callsEnded = true;
    // Taken as a snapshot, so coroutines resumed below cannot change the list being walked.
    auto calls = std::move(waitingCalls());
    waitingCalls().clear();
    for (const auto &weak : calls) {
        const std::shared_ptr<CallState> state = weak.lock();
        if (!state || state->resumed)
            continue;
        // A call whose reply already came keeps it, and its queued resume later finds it resumed.
        // The others get the empty reply that await_resume turns into missing_plugin.
        if (!state->done) {
            state->done = true;
            state->reply.clear();
        }
        resumeOnce(state);
    }
}

MethodChannel::MethodChannel(std::string name, SardelMessengerRef messenger)
    : m_name(std::move(name))
    , m_messenger(messenger)
{
}

QCoro::Task<Json> MethodChannel::invoke(std::string method, Json args) const
{
    // An explicit messenger wins; otherwise the host's current one is read at call time.
    SardelMessengerRef messenger = m_messenger ? m_messenger : AppHost::messenger();
    if (!messenger)
        throw PlatformException("missing_plugin", "no messenger for channel " + m_name);
    // Serialised with invalid UTF-8 replaced rather than thrown on.
    CallAwaiter awaiter{messenger, m_name,
                        Json{{"method", std::move(method)}, {"args", std::move(args)}}.dump(-1, ' ', false,
                                                                                            Json::error_handler_t::replace)};
    co_return co_await awaiter;
}

EventChannel::EventChannel(std::string name, SardelMessengerRef messenger)
    : m_name(std::move(name))
    , m_messenger(messenger)
{
}

EventSubscription EventChannel::listen(OnEvent onEvent, OnError onError) const
{
    SardelMessengerRef messenger = m_messenger ? m_messenger : AppHost::messenger();
    if (!messenger)
        return {};
    const std::string channel = m_name + "/events";
    auto &hub = hubs()[channel];
    // Ids only grow while a hub exists, so a cancelled id is not reused within that hub.
    const int id = hub.next++;
    // Only the first subscriber installs the handler and sends listen; later ones join the same
    // hub.
    const bool first = hub.subscribers.empty();
    hub.subscribers[id] = {std::move(onEvent), std::move(onError)};
    if (first) {
        SardelMessengerSetAppHandler(messenger, channel.c_str(), &onStreamMessage, nullptr);
        sendControl(messenger, channel, "listen");
    }
    // A subscription made through the host remembers this, so cancelling after the host has
    // changed or forgotten its messenger does nothing.
    const bool viaHost = !m_messenger;
    return EventSubscription([messenger, channel, id, viaHost] {
        // The engine may be gone by now (subscriptions kept for the whole run).
        if (viaHost && AppHost::messenger() != messenger)
            return;
        auto it = hubs().find(channel);
        if (it == hubs().end())
            return;
        it->second.subscribers.erase(id);
        if (it->second.subscribers.empty()) {
            // Erased before cancel is sent, so a later listen starts a fresh hub and sends listen
            // again.
            hubs().erase(it);
            sendControl(messenger, channel, "cancel");
            SardelMessengerSetAppHandler(messenger, channel.c_str(), nullptr, nullptr);
        }
    });
}

} // namespace sardel
