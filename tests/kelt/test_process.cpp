// Boxes across processes: a writer killed with SIGKILL loses nothing it wrote,
// and a box open in one process cannot be opened by another.

#include "tests/kelt/kelt_test_util.h"

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelt_test;
using kelt::Key;
using kelt::Value;

namespace {

constexpr int kHotKeys = 300;

std::string hotKey(std::int64_t i)
{
    return "k" + std::to_string(i % kHotKeys);
}

// The child's write loop: every iteration adds to "log" and replaces a key of
// "state" (which compacts every 61 replacements or so), then reports i.
[[noreturn]] void writeLoop(const fs::path &folder, int progressFd)
{
    try {
        kelt::setLogHandler([](std::string_view) {});
        kelt::Store store(folder);
        auto log = store.openBox("log");
        auto state = store.openBox("state");
        for (std::int64_t i = 0;; ++i) {
            log->add(Value(i));
            state->put(hotKey(i), Value(i));
            if (::write(progressFd, &i, sizeof i) != sizeof i)
                ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

bool readExactly(int fd, void *into, std::size_t n)
{
    auto *p = static_cast<char *>(into);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= std::size_t(r);
    }
    return true;
}

} // namespace

TEST(KeltProcess, KilledWriterLosesNothingWritten)
{
    TempDir dir;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        writeLoop(dir.path(), pipeFds[1]);
    }
    ::close(pipeFds[1]);

    // Let it run through many compactions, then kill it in the middle of its loop.
    std::int64_t reported = -1;
    while (reported < 30000) {
        std::int64_t i;
        ASSERT_TRUE(readExactly(pipeFds[0], &i, sizeof i)) << "the child stopped early";
        ASSERT_EQ(i, reported + 1);
        reported = i;
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    // What it reported after our last read was written before the kill too.
    std::int64_t i;
    while (readExactly(pipeFds[0], &i, sizeof i))
        reported = i;
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    LogCapture capture;
    kelt::Store store(dir.path());
    auto log = store.openBox("log");
    auto state = store.openBox("state");
    // Every add up to the last one reported is there; the one after it may be.
    ASSERT_GE(log->size(), std::size_t(reported + 1));
    ASSERT_LE(log->size(), std::size_t(reported + 2));
    for (std::int64_t k = 0; k <= reported; ++k)
        ASSERT_EQ(log->get(Key(std::uint32_t(k))).asInt(), k) << k;
    const bool nextLanded = log->size() == std::size_t(reported + 2);
    // Every key of "state" holds its last value written (the unreported next
    // put may have landed only when its add did).
    ASSERT_EQ(state->size(), std::size_t(kHotKeys));
    for (int k = 0; k < kHotKeys; ++k) {
        std::int64_t expected = reported - ((reported - k) % kHotKeys + kHotKeys) % kHotKeys;
        const std::int64_t got = state->get("k" + std::to_string(k)).asInt();
        if (nextLanded && (reported + 1) % kHotKeys == k && got == reported + 1)
            expected = reported + 1;
        ASSERT_EQ(got, expected) << "k" << k;
    }
    // The box goes on from where the file ends.
    const auto next = log->add(Value("after"));
    EXPECT_EQ(next, std::uint32_t(log->size() - 1));
}

TEST(KeltProcess, ASecondProcessGetsAClearErrorAndChangesNothing)
{
    TempDir dir;
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            kelt::Store store(dir.path());
            auto box = store.openBox("shared");
            box->put("owner", Value("child"));
            char c = 'r';
            if (::write(ready[1], &c, 1) != 1)
                ::_exit(3);
            // Hold the box until told to stop.
            if (::read(done[0], &c, 1) != 1)
                ::_exit(4);
            box->put("owner", Value("child again"));
            ::_exit(0);
        } catch (...) {
            ::_exit(2);
        }
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    // A compaction file of the owner must not be touched by the second opener.
    writeFile(dir / "shared.keltc", Bytes{1, 2, 3});
    const Bytes data = readFile(dir / "shared.kelt");
    kelt::Store store(dir.path());
    try {
        store.openBox("shared");
        ADD_FAILURE() << "opened a box that another process holds";
    } catch (const kelt::LockedError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open box \"shared\": it is already open in another process ("
                                             + (dir / "shared.lock").string() + " is locked).");
    }
    EXPECT_FALSE(store.isBoxOpen("shared"));
    EXPECT_TRUE(fs::exists(dir / "shared.keltc"));
    EXPECT_EQ(readFile(dir / "shared.kelt"), data);

    // Once the owner has closed it (by exiting), the box opens here.
    c = 'd';
    ASSERT_EQ(::write(done[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto box = store.openBox("shared");
    EXPECT_EQ(box->get("owner"), Value("child again"));
    EXPECT_FALSE(fs::exists(dir / "shared.keltc"));
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
}
