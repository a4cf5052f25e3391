/*
 * Keeps one process-wide, mutex-guarded queue of notice keys. post adds a key and calls the
 * listener, and take empties the queue.
 */
#include "utils/user_notices.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace korvo::usernotices {

namespace {

struct Queue
{
    std::mutex mutex;
    std::vector<std::string> waiting;
    std::function<void()> listener;
};

Queue &queue()
{
    static Queue q;
    return q;
}

} // namespace

void post(const std::string &key)
{
    std::function<void()> listener;
    {
        Queue &q = queue();
        const std::lock_guard lock(q.mutex);
        // A key still waiting is ignored without calling the listener. Once taken, it can be
        // posted again.
        if (std::find(q.waiting.begin(), q.waiting.end(), key) != q.waiting.end())
            return;
        q.waiting.push_back(key);
        listener = q.listener;
    }
    // The copy taken under the lock is called after the lock is released, so the listener may call
    // take() without deadlocking.
    if (listener)
        listener();
}

std::vector<std::string> take()
{
    Queue &q = queue();
    const std::lock_guard lock(q.mutex);
    return std::exchange(q.waiting, {});
}

void setListener(std::function<void()> listener)
{
    Queue &q = queue();
    const std::lock_guard lock(q.mutex);
    q.listener = std::move(listener);
}

namespace testing {

void reset()
{
    Queue &q = queue();
    const std::lock_guard lock(q.mutex);
    q.waiting.clear();
    q.listener = nullptr;
}

} // namespace testing

} // namespace korvo::usernotices
