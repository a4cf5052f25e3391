#pragma once
// What the program finds wrong outside any screen (what it keeps on this
// computer, the files it reads at the start), to be told to the user in the
// window rather than on the console alone. Any part posts the translation key
// of its text; the window tells it as soon as it is up, once however often it
// was posted meanwhile. Who finds the same thing again and again (every
// write) posts it once.

#include <functional>
#include <string>
#include <vector>

namespace korvo::usernotices {

// Queues `key`, unless it waits already.
void post(const std::string &key);
// The keys queued since the last call, in the order they were posted.
std::vector<std::string> take();
// Called after each post() from now on (none: the keys wait for take()).
void setListener(std::function<void()> listener);

namespace testing {
// Forgets what was posted and the listener.
void reset();
} // namespace testing

} // namespace korvo::usernotices
