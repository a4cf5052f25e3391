#pragma once
// Helpers shared by the test executables.

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QByteArray>
#include <filesystem>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <ostream>
#include <string>

// Readable failure output for Qt text.
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);

namespace korvo::test {

// The temporary home folder the test main points HOME and the XDG folders at.
std::filesystem::path homeDir();
// The source tree (for fixtures) and the runnable tree of the build.
std::filesystem::path sourceDir();
std::filesystem::path runtreeDir();
std::filesystem::path fixturePath(const std::string &relative);

// Runs the Qt event loop until `done` holds or `timeoutMs` passes; true when it holds.
// A wait that holds returns at once, so the limit only bounds a failing test; it
// is long enough for a machine running the whole suite under the sanitizers at
// full parallelism, where a first request or a module's first load can take seconds.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 15000);

// Runs the event loop until `task` completes and gives its result, or throws
// what it threw. (QCoro::waitFor waits forever when the task throws.)
// Takes a QCoro task or a sardel step.
template <class Awaitable, class T = typename Awaitable::value_type>
T await(Awaitable task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, char, T>> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                result.emplace(co_await task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Awaits a task and tells what it gave, through `show`, or "throws" for a
// failure, so table rows can expect either.
template <class Awaitable, class Show, class T = typename Awaitable::value_type>
std::string outcomeOf(Awaitable task, Show show)
{
    try {
        if constexpr (std::is_void_v<T>) {
            await(std::move(task));
            return show();
        } else {
            return show(await(std::move(task)));
        }
    } catch (const std::exception &) {
        return "throws";
    }
}

// Writes a deployment file for tests and makes the program read it.
std::filesystem::path writeDeploymentFile(const std::string &json);

} // namespace korvo::test
