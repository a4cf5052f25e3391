/*
 * Routes messages by channel name between the platform side and the app, each side keeping its own
 * table of handlers. A send to the platform calls its handler at once and hands it a reply handle
 * that SardelMessengerSendResponse later answers and frees. A send to the app is copied and queued
 * on the application object, then dropped if the engine has gone or no app handler exists by the
 * time it runs.
 */
#include "sardel/messenger_internal.h"

#include <QCoreApplication>
#include <QMetaObject>

extern "C" {

void SardelMessengerSetPlatformHandler(SardelMessengerRef messenger, const char *channel,
                                       SardelMessageCallback callback, void *user_data)
{
    if (!messenger || !channel)
        return;
    // A null callback removes the channel's handler. A new one replaces any earlier handler of the
    // same name.
    if (callback)
        messenger->platformHandlers[channel] = {callback, user_data};
    else
        messenger->platformHandlers.erase(channel);
}

void SardelMessengerSetAppHandler(SardelMessengerRef messenger, const char *channel, SardelMessageCallback callback,
                                  void *user_data)
{
    if (!messenger || !channel)
        return;
    if (callback)
        messenger->appHandlers[channel] = {callback, user_data};
    else
        messenger->appHandlers.erase(channel);
}

void SardelMessengerSendToPlatform(SardelMessengerRef messenger, const char *channel, const uint8_t *message,
                                   size_t size, SardelReplyCallback reply, void *user_data)
{
    if (!messenger || !channel)
        return;
    const auto it = messenger->platformHandlers.find(channel);
    if (it == messenger->platformHandlers.end()) {
        // With no handler the reply callback still runs once, with an empty message (null, 0).
        if (reply)
            reply(nullptr, 0, user_data);
        return;
    }
    // The handle lives until the handler answers; SendResponse frees it.
    auto *handle = new SardelReplyHandle{reply, user_data};
    // The handler runs inside this call, before SardelMessengerSendToPlatform returns.
    it->second.callback(messenger, channel, message, size, handle, it->second.userData);
}

void SardelMessengerSendToApp(SardelMessengerRef messenger, const char *channel, const uint8_t *message, size_t size)
{
    if (!messenger || !channel)
        return;
    // Events reach the app on a later turn of the loop, as they would from another
    // source, so a plug-in may send from inside one of the app's calls.
    std::string name(channel);
    // Name and body are copied because the caller's buffers need not outlive this call.
    std::string body(reinterpret_cast<const char *>(message), size);
    // A weak pointer does not keep the flag alive, so the engine's reset of `alive` makes it
    // expire.
    std::weak_ptr<bool> alive = messenger->alive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [messenger, alive, name = std::move(name), body = std::move(body)]() {
            if (alive.expired())
                return;
            // The handler is looked up at delivery, so one set or removed after the send is the
            // one that counts.
            const auto it = messenger->appHandlers.find(name);
            if (it == messenger->appHandlers.end())
                return;
            it->second.callback(messenger, name.c_str(), reinterpret_cast<const uint8_t *>(body.data()), body.size(),
                                nullptr, it->second.userData);
        },
        Qt::QueuedConnection);
}

void SardelMessengerSendResponse(SardelMessengerRef, SardelReplyHandleRef reply, const uint8_t *message, size_t size)
{
    if (!reply)
        return;
    // The handle is freed after its callback, so each handle is answered once.
    if (reply->callback)
        reply->callback(message, size, reply->userData);
    delete reply;
}

} // extern "C"
