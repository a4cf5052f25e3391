#pragma once
// What the benches that run against the loopback stand-ins share.

#include "tests/support/standin.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <functional>

namespace korvo::bench {

// Runs the event loop until `done` holds; false when `timeoutMs` passes first.
// Outside a running event loop deferred deletes wait for one: closed screens
// go now, as they do in the program's own loop.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// A 200 answer carrying `body` as JSON.
inline test::Answer json(const nlohmann::ordered_json &body)
{
    test::Answer answer;
    answer.body = QByteArray::fromStdString(body.dump());
    return answer;
}

} // namespace korvo::bench
